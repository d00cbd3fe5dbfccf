/*
 * Checks how the server's command line becomes options, queued faults and an optional permanent
 * fault. The valid cases start from a minimal list of mandatory options and add to it, then look
 * at the fields of the result. The refusals expect std::invalid_argument with the exact message,
 * so changing a text in the parser means changing it here too.
 */
#include "LinhaDeComando.h"

#include <gtest/gtest.h>

namespace {
// The four mandatory options and nothing else; the refusals below show that leaving out any one of
// them is an error.
const std::vector<std::string> Minimo{"--certificado", "s.pem",  "--chave", "k.pem",
                                      "--ca",          "ca.pem", "--pasta", "p"};

// Works on a copy, so Minimo stays as it is for the other tests. The extras come last, which lets
// a case end in an option that lacks its value.
std::vector<std::string> Mais(std::vector<std::string> extra) {
    auto a = Minimo;
    a.insert(a.end(), extra.begin(), extra.end());
    return a;
}
} // namespace

// --falha may be repeated: each one adds to falhas in the order given, so erro500 is first and
// atraso:20 second. --falha-permanente is kept apart and does not enter that list.
TEST(LinhaDeComando, OpcoesValidas) {
    const auto l =
        LerLinhaDeComando(Mais({"--porta", "8443", "--endereco", "localhost", "--xmlsec1", "/x/xmlsec1",
                                "--falha", "erro500", "--falha", "atraso:20", "--falha-permanente", "vazio",
                                "--detalhar", "--verificador", "biblioteca"}));
    EXPECT_EQ(l.opcoes.certificado, "s.pem");
    EXPECT_EQ(l.opcoes.chave, "k.pem");
    EXPECT_EQ(l.opcoes.caClientes, "ca.pem");
    EXPECT_EQ(l.opcoes.pasta, "p");
    EXPECT_EQ(l.opcoes.porta, 8443);
    EXPECT_EQ(l.opcoes.endereco, "localhost");
    EXPECT_EQ(l.opcoes.xmlsec1, "/x/xmlsec1");
    EXPECT_TRUE(l.opcoes.detalhar);
    EXPECT_EQ(l.opcoes.verificador, Verificador::Biblioteca);
    ASSERT_EQ(l.falhas.size(), 2U);
    EXPECT_EQ(l.falhas[0].tipo, TipoFalha::Erro500);
    EXPECT_EQ(l.falhas[1].milissegundos, 20);
    ASSERT_TRUE(l.permanente.has_value());
    EXPECT_EQ(l.permanente->tipo, TipoFalha::CorpoVazio);
}

// Port 0 asks the system for a free port, and the loopback address keeps the server out of reach
// of other machines unless --endereco says otherwise.
TEST(LinhaDeComando, PadroesEscutamEmLoopbackNumaPortaLivre) {
    const auto l = LerLinhaDeComando(Minimo);
    EXPECT_EQ(l.opcoes.endereco, "127.0.0.1");
    EXPECT_EQ(l.opcoes.porta, 0);
    EXPECT_EQ(l.opcoes.xmlsec1, "xmlsec1");
    EXPECT_EQ(l.opcoes.verificador, Verificador::Xmlsec1);
    EXPECT_EQ(LerLinhaDeComando(Mais({"--verificador", "xmlsec1"})).opcoes.verificador, Verificador::Xmlsec1);
    EXPECT_FALSE(l.permanente.has_value());
    EXPECT_TRUE(l.falhas.empty());
}

TEST(LinhaDeComando, Recusas) {
    struct Case {
        std::vector<std::string> argumentos;
        const char* motivo;
    };
    // The first four lists lack one mandatory option each. The others are complete, so only the
    // added option can be the cause: 70000 is above the highest port, 65535, and "12a" starts with
    // a number but does not end as one.
    const Case casos[] = {
        {{"--chave", "k", "--ca", "c", "--pasta", "p"}, "--certificado é obrigatório"},
        {{"--certificado", "s", "--ca", "c", "--pasta", "p"}, "--chave é obrigatório"},
        {{"--certificado", "s", "--chave", "k", "--pasta", "p"}, "--ca é obrigatório"},
        {{"--certificado", "s", "--chave", "k", "--ca", "c"}, "--pasta é obrigatório"},
        {Mais({"--porta", "70000"}), "porta inválida: 70000"},
        {Mais({"--porta", "12a"}), "porta inválida: 12a"},
        {Mais({"--porta"}), "--porta precisa de um valor"},
        {Mais({"--falha", "quebrar"}), "falha desconhecida: quebrar"},
        {Mais({"--verboso"}), "opção desconhecida: --verboso"},
        {Mais({"--verificador", "openssl"}), "verificador desconhecido: openssl (xmlsec1 ou biblioteca)"},
        {Mais({"--verificador"}), "--verificador precisa de um valor"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.motivo);
        try {
            (void)LerLinhaDeComando(c.argumentos);
            // Without this a command line that was wrongly accepted would pass the test unnoticed.
            // An exception of another type is not caught here and fails the test too.
            ADD_FAILURE() << "aceitou";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.motivo);
        }
    }
}

// Asking for help must work alone, so the mandatory options are not demanded when --ajuda is
// present.
TEST(LinhaDeComando, AjudaDispensaAsObrigatorias) {
    EXPECT_TRUE(LerLinhaDeComando({"--ajuda"}).ajuda);
}
