// A Bloco X file is read as lines joined again with CR LF, whatever its line breaks were; a text
// already in that form is kept as it came.
#include "DocumentoBlocoX.h"

#include <gtest/gtest.h>

TEST(DocumentoBlocoX, LinhasTerminadasEmCrLf) {
    struct Caso {
        const char* entrada;
        const char* esperado;
    };
    const Caso casos[] = {
        {"", ""},
        {"<a/>", "<a/>\r\n"},
        {"<a/>\r\n", "<a/>\r\n"},
        {"<a>\r\n<b/>\r\n</a>\r\n", "<a>\r\n<b/>\r\n</a>\r\n"},
        {"<a>\n<b/>\n</a>", "<a>\r\n<b/>\r\n</a>\r\n"},
        {"<a>\r<b/>\r</a>\r", "<a>\r\n<b/>\r\n</a>\r\n"},
        {"<a>\r\n<b/>\n</a>\r\n", "<a>\r\n<b/>\r\n</a>\r\n"},   // one LF among CR LF
        {"<a>\r\n<b/>\r\n</a>\r", "<a>\r\n<b/>\r\n</a>\r\n"},   // a CR alone at the very end
        {"<a>\r\n\n\r\r\n</a>", "<a>\r\n\r\n\r\n\r\n</a>\r\n"}, // empty lines of every kind
        {"\xEF\xBB\xBF<a/>\n", "<a/>\r\n"},                     // the byte order mark goes
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.entrada);
        EXPECT_EQ(LinhasComCrLf(caso.entrada), caso.esperado);
    }
}
