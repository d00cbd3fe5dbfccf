/*
 * Checks the helpers below the component: paths, text pieces, hexadecimal, dates, key scrambling,
 * XML fragments, line breaks, and file and INI access. Much of it consists of tables whose rows go
 * through a single call, so a new rule usually means a new row. The tests that write files use a
 * folder of their own under the system's temporary directory and remove it at the end. Checks of
 * file permissions are compiled only outside Windows.
 */
#include "DUZeDFeUtil.h"

#include "ArquivosDeTeste.h"
#include "CaminhosDoPrograma.h"
#include "DUZeDFeException.h"
#include "Plataforma.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

TEST(ComBarraFinal, TrimsAndAppendsThePlatformDelimiterOnce) {
    // A blank path stays empty instead of becoming the root folder. Only the platform's own
    // delimiter counts as a closing one, so the other platform's slash is kept and the delimiter
    // is added after it.
    struct Case {
        std::string caminho, esperado;
    } casos[] = {
        {"", ""},
        {"   ", ""},
        {"pasta", "pasta" + D},
        {" pasta\t", "pasta" + D},
        {"pasta" + D, "pasta" + D},
#ifdef _WIN32
        {"pasta/", "pasta/\\"},
#else
        {"pasta\\", "pasta\\/"},
#endif
    };
    for (const auto& c : casos) {
        EXPECT_EQ(ComBarraFinal(c.caminho), c.esperado) << c.caminho;
    }
}

TEST(PastaDoPrograma, IsTheExecutablesFolderWithDelimiter) {
    Plataforma::DefinirCaminhoDoExecutavel(D + "opt" + D + "app" + D + "VirodizedOzureZ");
    EXPECT_EQ(PastaDoPrograma(), D + "opt" + D + "app" + D);
    // The settings file takes the executable's folder and name, with .ini added.
    EXPECT_EQ(Plataforma::ArquivoDeConfiguracoesDoPrograma(),
              D + "opt" + D + "app" + D + "VirodizedOzureZ.ini");
    // Clears the path for the tests that follow. The folder is still known afterwards, so the
    // empty value is not used as a path itself.
    Plataforma::DefinirCaminhoDoExecutavel("");
    EXPECT_FALSE(PastaDoPrograma().empty());
}

TEST(TextPieces, PositionsDigitsAndZeros) {
    // Positions count from 1, and 0 means not found: the last "ab" in "abab" starts at the third
    // character. Matches may overlap, which is why "aa" in "aaa" is found at 2.
    EXPECT_EQ(UltimaPosicao("ab", "abab"), 3U);
    EXPECT_EQ(UltimaPosicao("aa", "aaa"), 2U);
    EXPECT_EQ(UltimaPosicao("x", "abab"), 0U);
    EXPECT_EQ(NumeroComZeros(7, 3), "007");
    // The width is exact: longer numbers lose their leading digits, 12345 becoming "345". The sign
    // is padded like any character, so -5 becomes "0-5".
    EXPECT_EQ(NumeroComZeros(12345, 3), "345");
    EXPECT_EQ(NumeroComZeros(-5, 3), "0-5");
    EXPECT_EQ(SomenteDigitos("12.345.678/0001-90"), "12345678000190");
    EXPECT_EQ(RemoverTrecho("<-><->", "a<-><->b<-><->"), "ab");
    // The piece is matched with its letter case, so only the capital X goes.
    EXPECT_EQ(RemoverTrecho("X", "xXx"), "xx");
    EXPECT_TRUE(TextoVazio(""));
    EXPECT_FALSE(TextoVazio(" "));
    // The explicit length keeps the leading NUL in the string, since the plain constructor would
    // stop at it. Trimming removes NUL, CR and LF as well as blanks, but leaves the blank inside.
    EXPECT_EQ(Aparar(std::string("\0 a b\r\n", 7)), "a b");
}

TEST(Hexadecimal, EncodesUpperCaseAndDecodesLeniently) {
    EXPECT_EQ(BinarioParaHex(std::string("\x00\x1f\xab", 3)), "001FAB");
    // Outer blanks are removed before the digits are paired; otherwise the two in front of "41"
    // would form a pair of their own. Both letter cases are digits: 6a is "j" and 6B is "k".
    struct Case {
        std::string hex, bytes;
    } casos[] = {
        {"", ""},       {"  41 ", "A"}, {"414", "A"}, // a trailing odd digit is dropped
        {"4G42", " B"},                               // a pair that is not hexadecimal gives a space
        {"6a6B", "jk"},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(HexParaBinario(c.hex), c.bytes) << c.hex;
    }
}

TEST(Datas, FormatsWithBrazilianSeparatorsAndReadsCompactForm) {
    const DataHora dh{2016, 5, 2, 14, 3, 5, 7};
    // An empty mask gives the Brazilian form. Minutes are "nn" and "mm" is the month, except
    // straight after the hour: "hh:mm" gives 14:03, not 14:05. Capital mask letters work alike,
    // and "zzz" pads the 7 milliseconds to "007".
    struct Case {
        std::string mascara, esperado;
    } casos[] = {
        {"", "02/05/2016 14:03:05"},
        {"yyyy-mm-dd hh:nn:ss", "2016-05-02 14:03:05"},
        {"yyyymmddhhnnss", "20160502140305"},
        {"hhnnsszzz", "140305007"},
        {"hh:mm", "14:03"},
        {"DD/MM/YYYY", "02/05/2016"},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(FormatarDataHoraBr(c.mascara, dh), c.esperado) << c.mascara;
    }
    EXPECT_EQ(FormatarDataBr("", dh), "02/05/2016");

    EXPECT_EQ(LerDataHoraCompacta("20500101120000"), (DataHora{2050, 1, 1, 12, 0, 0, 0}));
    // Blanks around the text are trimmed and only fourteen digits are read, so the trailing 999
    // does not become milliseconds.
    EXPECT_EQ(LerDataHoraCompacta(" 20240229235959999 "), (DataHora{2024, 2, 29, 23, 59, 59, 0}));
    EXPECT_TRUE(LerDataHoraCompacta("20161302000000").vazia()); // month 13
    EXPECT_TRUE(LerDataHoraCompacta("20230229000000").vazia()); // not a leap year
    EXPECT_TRUE(LerDataHoraCompacta("abc").vazia());
    // A signed field is a number: minus one is no hour, not hour 0.
    EXPECT_TRUE(LerDataHoraCompacta("20160502-10000").vazia());
    EXPECT_TRUE(LerDataHoraCompacta("2016050212-100").vazia());
    // The hour field is "+1", which reads as 1; the remaining "0000" gives the minutes and
    // seconds.
    EXPECT_EQ(LerDataHoraCompacta("20160502+10000"), (DataHora{2016, 5, 2, 1, 0, 0, 0}));
}

TEST(EmbaralharComChave, IsItsOwnInverseAndKeepsBytesEqualToTheKey) {
    const std::string chave = "Rq8#mZ2";
    // The last text starts with the key itself. Plain XOR would turn those bytes into NUL; here
    // they stay as they are in both passes, so the second call still restores the text.
    for (const std::string texto : {"", "senha", "uma senha bem mais longa que a chave", "Rq8#mZ2Rq"}) {
        EXPECT_EQ(EmbaralharComChave(EmbaralharComChave(texto, chave), chave), texto) << texto;
    }
    // A byte equal to the key's byte at its position stays as it is.
    EXPECT_EQ(EmbaralharComChave("Rx", chave), std::string("R") + static_cast<char>('x' ^ 'q'));
    // The key runs cyclically from its first character.
    EXPECT_EQ(EmbaralharComChave(std::string(8, 'a'), "ab")[2], static_cast<char>('a'));
    // Index 3 meets the key's second character, as 3 modulo 2 is 1, and is changed. Index 2 meets
    // "a" again and is kept.
    EXPECT_EQ(EmbaralharComChave(std::string(8, 'a'), "ab")[3], static_cast<char>('a' ^ 'b'));
    // An empty key is refused only when there is something to scramble; an empty text comes back
    // empty without an error.
    EXPECT_THROW(EmbaralharComChave("x", ""), EDUZeDFeException);
    EXPECT_EQ(EmbaralharComChave("", ""), "");
}

TEST(XmlFragments, DeclarationTest) {
    EXPECT_TRUE(DeclaraUtf8("<?xml version=\"1.0\" ENCODING=\"UTF-8\"?><a/>"));
    EXPECT_FALSE(DeclaraUtf8("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>"));
    // A text that already declares UTF-8 comes back unchanged, so a second call adds no second
    // declaration.
    EXPECT_EQ(ComDeclaracaoUtf8("<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>");
    EXPECT_EQ(ComDeclaracaoUtf8("<?xml version=\"1.0\"?><a/>"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><?xml version=\"1.0\"?><a/>");
}

TEST(XmlFragments, ContentBetweenTags) {
    // The element is found whatever its letter case, namespace prefix or attributes. The content
    // comes back as it stands, with inner tags kept and entities not decoded, and a missing
    // element gives an empty text.
    struct Case {
        std::string texto, elemento, esperado;
    } casos[] = {
        {"<a><b x=\"1\">conteudo</b></a>", "b", "conteudo"},
        {"<a><B>Caixa</B></a>", "b", "Caixa"},
        {"<a></a>", "b", ""},
        {"<ns2:EnviarResponse xmlns:ns2=\"x\">r</ns2:EnviarResponse>", "EnviarResponse", "r"},
        {"<NS2:enviarresponse>r</NS2:enviarresponse>", "EnviarResponse", "r"},
        {"<EnviarResponse xmlns=\"t\"><EnviarResult>&lt;x/&gt;</EnviarResult></EnviarResponse>",
         "EnviarResponse", "<EnviarResult>&lt;x/&gt;</EnviarResult>"},
        {"<bb>longer</bb>", "b", "longer"},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(ConteudoEntreTags(c.texto, c.elemento), c.esperado) << c.texto;
    }
}

TEST(XmlFragments, EntityTranslation) {
    const std::string texto = "a & b < c > d \" e ' f";
    const std::string escapado = TraduzirEntidadesXml(texto, false);
    // The ampersand has to be escaped before the others, or the one in "&lt;" would be escaped
    // again. The apostrophe comes out in its numeric form, which the decoding below has to accept.
    EXPECT_EQ(escapado, "a &amp; b &lt; c &gt; d &quot; e &#39; f");
    EXPECT_EQ(TraduzirEntidadesXml(escapado, true), texto);
    // Decoding knows entities by their exact spelling: "&apos;" is translated, while "&AMP;" and
    // "&#60;" stay. Named Portuguese letters become their two-byte UTF-8 form.
    struct Case {
        std::string entrada, esperado;
    } decodificar[] = {
        {"&amp;lt;", "<"}, // "&amp;" first, so a doubly escaped sequence decodes twice
        {"&AMP; &#60; &apos;", "&AMP; &#60; '"},
        {"Redu&ccedil;&atilde;o", "Redu\xC3\xA7\xC3\xA3o"},
    };
    for (const auto& c : decodificar) {
        EXPECT_EQ(TraduzirEntidadesXml(c.entrada, true), c.esperado) << c.entrada;
    }
    // With the last argument false the input is read as Windows-1252 and comes out as UTF-8. Byte
    // 80 shows which table is used: it is the euro sign there, but a control character in
    // ISO-8859-1.
    EXPECT_EQ(TraduzirEntidadesXml("Redu\xE7\xE3o \x80", true, false), "Redu\xC3\xA7\xC3\xA3o \xE2\x82\xAC");
}

TEST(LineBreaks, LoneCrAndLfBecomeCrLf) {
    // Only CR followed by LF is a pair. "\n\r" is therefore two breaks, and "\r\r\n" is a lone CR
    // and a pair. The explicit lengths in the last row carry a NUL through: one LF grows to CR LF,
    // 10 bytes to 11.
    const struct {
        std::string entrada;
        std::string esperado;
    } casos[] = {
        {"a\nb\rc\r\nd\n\r", "a\r\nb\r\nc\r\nd\r\n\r\n"},
        {"", ""},
        {"sem quebras", "sem quebras"},
        {"\r", "\r\n"},
        {"\n\n", "\r\n\r\n"},
        {"\r\r\n", "\r\n\r\n"},
        {"fim\r\n", "fim\r\n"},
        {"a\r\nb\r\nc\r", "a\r\nb\r\nc\r\n"}, // a lone CR after pairs, at the very end
        {"a\r\nb\nc\r\n", "a\r\nb\r\nc\r\n"}, // a lone LF among pairs
        {std::string("nulo\0\nmeio", 10), std::string("nulo\0\r\nmeio", 11)},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(NormalizarQuebrasCrLf(caso.entrada), caso.esperado) << caso.entrada;
    }
}

TEST(TextPieces, ContainsInAnyLetterCaseAsTheLowerCaseCopyWouldSay) {
    // The piece has to be given in lower case, because only the text is folded. In "<<signaturE"
    // the match that begins at the first "<" fails and the search must resume at the second.
    const struct {
        const char* texto;
        const char* trecho;
    } casos[] = {
        {"<a><Signature/></a>", "<signature"}, {"<a><SIGNATURE/></a>", "<signature"},
        {"<a><Sign/></a>", "<signature"},      {"x</ReducaoZ>", "</reducaoz>"},
        {"x</REDUCAOZ", "</reducaoz>"},        {"", "<signature"},
        {"<<signaturE", "<signature"},         {"Á</estoque>", "</estoque>"},
    };
    for (const auto& caso : casos) {
        // The expected answer is computed by lowering a copy and searching it, so the faster or
        // slower way of the helper cannot differ from it unnoticed.
        EXPECT_EQ(ContemEmQualquerCaixa(caso.texto, caso.trecho),
                  Minusculas(caso.texto).find(caso.trecho) != std::string::npos)
            << caso.texto;
    }
}

TEST(Arquivos, ReadWholeFilesOfAnySize) {
    const auto pasta = std::filesystem::temp_directory_path() / "dfe_helpers_leitura";
    std::filesystem::create_directories(pasta);
    // An odd size, so that reading in blocks ends with a part-filled one. The NUL in front and the
    // line feed at the end would expose a reader that treats the content as text.
    std::string grande(3 * 1024 * 1024 + 7, 'x');
    grande[0] = '\0';
    grande.back() = '\n';
    for (const std::string& conteudo : {std::string(), std::string("a"), grande}) {
        const std::string arquivo = (pasta / "l.xml").string();
        Plataforma::GravarArquivoAtomico(arquivo, conteudo);
        EXPECT_EQ(Plataforma::LerArquivo(arquivo), conteudo);
    }
#ifndef _WIN32
    // A file that tells no size is read to its end too.
    EXPECT_FALSE(Plataforma::LerArquivo("/proc/self/status").empty());
#endif
    std::filesystem::remove_all(pasta);
}

TEST(Arquivos, AtomicWriteReplacesAndKeepsOwnerOnlyMode) {
    const auto pasta = std::filesystem::temp_directory_path() / "dfe_helpers_test";
    std::filesystem::create_directories(pasta);
    const std::string arquivo = (pasta / "a.ini").string();
    Plataforma::GravarArquivoAtomico(arquivo, "um", true);
    // The third argument asks for the owner-only mode. The mode is checked after this second
    // write, since a file put in place of another does not inherit its permissions.
    Plataforma::GravarArquivoAtomico(arquivo, "dois", true);
    EXPECT_EQ(Plataforma::LerArquivo(arquivo), "dois");
#ifndef _WIN32
    const auto permissoes = std::filesystem::status(arquivo).permissions();
    EXPECT_EQ(permissoes & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
#endif
    // One entry in the folder: no working file is left beside the target.
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(pasta), std::filesystem::directory_iterator()), 1);
    // A missing folder is an error; the write does not create it.
    EXPECT_THROW(Plataforma::GravarArquivoAtomico((pasta / "falta" / "x").string(), "x"), EDUZeDFeException);
    // The third argument appends and the fourth adds CR LF. The first call replaces "dois" with
    // "abc" and a line break, the second puts "d" after it without one.
    GravarTexto(arquivo, "abc", false, true);
    GravarTexto(arquivo, "d", true, false);
    EXPECT_EQ(Plataforma::LerArquivo(arquivo), "abc\r\nd");
    // The system's reason comes with the error.
    try {
        GravarTexto((pasta / "falta" / "x").string(), "x");
        ADD_FAILURE() << "no error";
    } catch (const EDUZeDFeException& e) {
        EXPECT_EQ(std::string(e.what()), "N\xC3\xA3o foi poss\xC3\xADvel criar o arquivo \"" +
                                             (pasta / "falta" / "x").string() +
                                             "\". No such file or directory");
    }
    std::filesystem::remove_all(pasta);
}
} // namespace

#include "ArquivoIni.h"

namespace {
TEST(ArquivoIni, ReadsDefaultsWritesAtOnceAndIgnoresCase) {
    const auto pasta = std::filesystem::temp_directory_path() / "dfe_ini_test";
    // A file left by an interrupted run would answer the first read and spoil the check that
    // reading creates nothing.
    std::filesystem::remove_all(pasta);
    std::filesystem::create_directories(pasta);
    const std::string arquivo = (pasta / "x.ini").string();
    {
        ArquivoIni ini(arquivo);
        EXPECT_EQ(ini.LerTexto("CONFIG", "Tipo", "CAPICOM"), "CAPICOM");
        // A missing key gives the caller's default and leaves the disk untouched.
        EXPECT_FALSE(std::filesystem::exists(arquivo));
        ini.GravarTexto("CONFIG", "Tipo", "OPENSSL");
        ini.GravarTexto("Proxy", "Porta", "12ab");
    }
    // A second object, opened after the first is gone, so the values must come from the file and
    // not from memory.
    ArquivoIni ini(arquivo);
    EXPECT_EQ(ini.LerTexto("config", "TIPO", ""), "OPENSSL");
    // "12ab" is not a number as a whole, so the default is returned and not 12.
    EXPECT_EQ(ini.LerInteiro("Proxy", "Porta", 0), 0);
    EXPECT_FALSE(ini.ExisteChave("Proxy", "Host"));
    const std::string texto = Plataforma::LerArquivo(arquivo);
    EXPECT_NE(texto.find("[CONFIG]"), std::string::npos);
    // The breaks on both sides pin the line exactly: no blanks around the equals sign, and LF
    // alone before and after.
    EXPECT_NE(texto.find("\nTipo=OPENSSL\n"), std::string::npos)
        << "lines as the Windows INI functions write them";
    std::filesystem::remove_all(pasta);
}

TEST(ArquivoIni, AnOlderFileReadableByOthersIsClosedToThemWhenRead) {
    const auto pasta = std::filesystem::temp_directory_path() / "dfe_ini_modo_test";
    std::filesystem::remove_all(pasta);
    std::filesystem::create_directories(pasta);
    const std::string arquivo = (pasta / "x.ini").string();
    Plataforma::GravarArquivoAtomico(arquivo, "[CONFIG]\nTipo=OPENSSL\n");
    // Opens the file to the group and to others, the state that reading has to correct.
    std::filesystem::permissions(
        arquivo, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                     std::filesystem::perms::group_read | std::filesystem::perms::others_read);
    const ArquivoIni ini(arquivo);
    EXPECT_EQ(ini.LerTexto("CONFIG", "Tipo", ""), "OPENSSL");
#ifndef _WIN32
    // The mask keeps the nine access bits alone; mode 0644 must have become 0600.
    EXPECT_EQ(std::filesystem::status(arquivo).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
#endif
    std::filesystem::remove_all(pasta);
}
} // namespace
