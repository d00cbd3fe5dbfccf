#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <memory>

// Owners for the C handles of the service.
template <auto Free> struct FreeWith {
    template <class T> void operator()(T* p) const noexcept {
        if (p) {
            Free(p);
        }
    }
};
using XmlDoc = std::unique_ptr<xmlDoc, FreeWith<xmlFreeDoc>>;
using XmlParserCtxt = std::unique_ptr<xmlParserCtxt, FreeWith<xmlFreeParserCtxt>>;
