// A document read from consecutive pieces is the document read whole: whatever a piece boundary
// or the parser's own reading splits (a UTF-8 character, an entity or character reference, a
// CDATA section, a comment, an attribute value, a text longer than one read), the tree is the
// one libxml2 builds from the whole text in memory.
#include "XmlSeguro.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A document whose every kind of content crosses many boundaries: the unit's odd length moves
// it against the parser's reads, and the long text and attribute outgrow them.
std::string DocumentoVariado() {
    std::string texto = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!DOCTYPE Estoque [<!ENTITY loja "
                        "\"Loja &#38;#38; Cia\">]>\r\n<Estoque Versao=\"2.0\"><Mensagem Id=\"m1\">";
    for (int i = 0; i < 400; ++i) {
        texto += "<Produto n=\"" + std::to_string(i) + "\" obs=\"linha1\r\nlinha2\tfim &amp; &#233;\">";
        texto += "<Descricao>AÇÚCAR € 𝄞 &loja; &#x1D11E; &lt;x&gt; a\r\nb\rc</Descricao>";
        texto += "<![CDATA[ <não é> tag ]]><!-- comentário ç --><?pi dado?>";
        texto +=
            "<Vazio/><Quantidade>" + std::string(static_cast<std::size_t>(i % 7), ' ') + "240</Quantidade>";
        texto += "</Produto>\r\n";
    }
    texto += "<Longo a=\"" + std::string(9000, 'x') + "\">" + std::string(20000, 'y') + "ç</Longo>";
    texto += "</Mensagem></Estoque>\r\n";
    return texto;
}

std::string Escrito(xmlDoc* doc) {
    xmlChar* bruto = nullptr;
    int tamanho = 0;
    xmlDocDumpMemory(doc, &bruto, &tamanho);
    std::string texto(reinterpret_cast<const char*>(bruto), static_cast<std::size_t>(tamanho));
    xmlFree(bruto);
    return texto;
}

std::string LidoDeUmaVez(const std::string& texto, int opcoes) {
    constexpr int seguras = XML_PARSE_NONET | XML_PARSE_NOENT | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    const XmlDoc doc(
        xmlReadMemory(texto.data(), static_cast<int>(texto.size()), nullptr, nullptr, seguras | opcoes));
    return doc ? Escrito(doc.get()) : std::string();
}

std::vector<std::string_view> CortadoEm(std::string_view texto, std::vector<std::size_t> cortes) {
    std::sort(cortes.begin(), cortes.end());
    std::vector<std::string_view> partes;
    std::size_t inicio = 0;
    for (const std::size_t corte : cortes) {
        partes.push_back(texto.substr(inicio, corte - inicio));
        inicio = corte;
    }
    partes.push_back(texto.substr(inicio));
    return partes;
}

} // namespace

TEST(LeituraEmPartes, QualquerCorteDaAMesmaArvoreQueOTextoInteiro) {
    const std::string texto = DocumentoVariado();
    ASSERT_GT(texto.size(), 100000U);
    std::mt19937 gerador(20261215);
    std::uniform_int_distribution<std::size_t> posicao(0, texto.size());

    struct Caso {
        const char* nome;
        std::vector<std::size_t> cortes;
    };
    std::vector<std::size_t> aleatorios;
    for (int i = 0; i < 200; ++i) {
        aleatorios.push_back(posicao(gerador));
    }
    std::vector<std::size_t> cadaByte; // one piece per byte for the head: every boundary there
    for (std::size_t i = 1; i < 600; ++i) {
        cadaByte.push_back(i);
    }
    std::vector<std::size_t> vazias{0, 0, 10, 10, texto.size(), texto.size()}; // empty pieces too
    const std::size_t utf8 = texto.find("𝄞") + 2;                              // inside a 4-byte character
    const std::size_t referencia = texto.find("&#x1D11E;") + 4;
    const std::size_t cdata = texto.find("<![CDATA[") + 5;
    const Caso casos[] = {
        {"inteiro", {}},
        {"aleatorio", aleatorios},
        {"byte a byte no inicio", cadaByte},
        {"partes vazias", vazias},
        {"pontos delicados", {utf8, referencia, cdata, texto.find("-->") + 1, texto.find("\r\nlinha2") + 1}},
    };
    for (const int opcoes : {0, static_cast<int>(XML_PARSE_COMPACT)}) {
        const std::string esperado = LidoDeUmaVez(texto, opcoes);
        ASSERT_FALSE(esperado.empty());
        for (const Caso& caso : casos) {
            SCOPED_TRACE(std::string(caso.nome) + (opcoes != 0 ? " compacto" : ""));
            const std::vector<std::string_view> partes = CortadoEm(texto, caso.cortes);
            const XmlDoc doc = LerXmlSeguro(partes, opcoes);
            ASSERT_TRUE(doc);
            EXPECT_EQ(Escrito(doc.get()), esperado);
        }
    }
}

TEST(LeituraEmPartes, TextoMalFormadoOuVazioNaoDaDocumento) {
    const std::string texto = DocumentoVariado();
    const std::string_view vista(texto);
    const std::vector<std::string_view> semOFim{vista.substr(0, vista.size() / 2)};
    const std::vector<std::string_view> nenhuma;
    const std::vector<std::string_view> brancas{"  ", "\r\n", ""};
    EXPECT_FALSE(LerXmlSeguro(semOFim));
    EXPECT_FALSE(LerXmlSeguro(nenhuma));
    EXPECT_FALSE(LerXmlSeguro(brancas));
}
