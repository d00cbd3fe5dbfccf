// The signed text of the sample documents, byte for byte. RSA PKCS#1 v1.5 with SHA-1 is
// deterministic, so with a fixed certificate the whole output is fixed: any change to the
// signing pipeline that alters a single byte of a normal document shows here.
//
// tests/data/assinatura-fixa/ holds that certificate (a test CA and a holder's PKCS#12 with
// the CA in its chain, password "senha-teste", valid until 2056; made with the openssl
// command line, belonging to nobody) and the expected outputs. With BLOCOX_REGRAVAR_REFERENCIAS=1
// in the environment the test writes the outputs instead of comparing them.
#include "ArquivosDeTeste.h"
#include "DUZeDFeSSL.h"
#include "DUZeDFeUtil.h"
#include "Excecoes.h"
#include "Juizes.h"
#include "PastaTemporaria.h"
#include "Processo.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

std::string Fixa(const std::string& nome) {
    return DadoDeTeste("assinatura-fixa/" + nome);
}

void UsarCertificadoFixo(TDFeSSL& ssl) {
    ssl.SetSSLLib(TSSLLib::libOpenSSL);
    ssl.SetArquivoPFX(Fixa("titular.pfx"));
    ssl.SetSenha(SenhaPki);
}

void ConferirComXmlsec1(const std::string& assinado) {
    const PastaTemporaria pasta;
    const std::string arquivo = pasta.Em("assinado.xml");
    GravarArquivoTeste(arquivo, assinado);
    const Resultado xmlsec1 = Executar({"xmlsec1", "--verify", "--trusted-pem", Fixa("ac.pem"), arquivo});
    EXPECT_EQ(xmlsec1.status, 0) << xmlsec1.saida;
}

// A copy of the text with room for folga more bytes, to be handed over to the signer.
std::string CopiaComFolga(const std::string& texto, std::size_t folga) {
    std::string copia;
    copia.reserve(texto.size() + folga);
    copia = texto;
    return copia;
}

struct CasoReferencia {
    const char* esperado; // file name of the expected output
    const char* arquivo;
    const char* raiz;
    const char* declaracao;
    bool crlf; // the file read as lines joined with CR LF, as the monitor reads it
};

const CasoReferencia CasosReferencia[] = {
    {"reducaoz-linha-unica.assinado.xml", "reducaoz-linha-unica.xml", "ReducaoZ", "", false},
    {"reducaoz-linha-unica-utf8.assinado.xml", "reducaoz-linha-unica.xml", "ReducaoZ",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>", false},
    {"reducaoz-indentado-crlf.assinado.xml", "reducaoz-indentado.xml", "ReducaoZ", "", true},
    {"reducaoz-indentado-decl.assinado.xml", "reducaoz-indentado.xml", "ReducaoZ",
     "<?xml version=\"1.0\"?>\n", false},
    {"estoque-linha-unica.assinado.xml", "estoque-linha-unica.xml", "Estoque", "", false},
    {"estoque-indentado-crlf.assinado.xml", "estoque-indentado.xml", "Estoque",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n", true},
};

} // namespace

TEST(ReferenciaAssinatura, DocumentosNormaisSaemIguaisByteAByte) {
    const bool regravar = std::getenv("BLOCOX_REGRAVAR_REFERENCIAS") != nullptr;
    TDFeSSL ssl;
    UsarCertificadoFixo(ssl);
    for (const CasoReferencia& caso : CasosReferencia) {
        SCOPED_TRACE(caso.esperado);
        std::string documento = LerArquivoTeste(DadoDeTeste(caso.arquivo));
        if (caso.crlf) {
            documento = NormalizarQuebrasCrLf(documento);
        }
        const std::string texto = caso.declaracao + documento;
        const std::string assinado = ssl.Assinar(texto, caso.raiz, "Mensagem");
        // A text handed over gives the same bytes, whether its room can take the signed text or not.
        for (const std::size_t folga : {std::size_t{0}, std::size_t{64 * 1024}}) {
            EXPECT_EQ(ssl.Assinar(CopiaComFolga(texto, folga), caso.raiz, "Mensagem"), assinado)
                << "folga " << folga;
        }
        ConferirComXmlsec1(assinado);

        if (regravar) {
            GravarArquivoTeste(Fixa(caso.esperado), assinado);
        } else {
            EXPECT_EQ(assinado, LerArquivoTeste(Fixa(caso.esperado)));
        }
    }
}

// A document larger than the parser's reads and than the room kept for the signature: the text
// handed over (with room to spare, with none) and the text lent give the same bytes, and xmlsec1
// accepts them.
TEST(ReferenciaAssinatura, DocumentoGrandeCedidoOuEmprestadoSaiIgual) {
    const std::string base = NormalizarQuebrasCrLf(LerArquivoTeste(DadoDeTeste("estoque-indentado.xml")));
    const std::size_t inicio = base.find("<Produto>");
    const std::size_t fim = base.find("</Produto>") + std::string("</Produto>").size();
    std::string documento = base.substr(0, inicio);
    while (documento.size() < 2U * 1024U * 1024U) {
        documento.append(base, inicio, fim - inicio);
    }
    documento.append(base, fim);

    TDFeSSL ssl;
    UsarCertificadoFixo(ssl);
    const std::string emprestado = ssl.Assinar(documento, "Estoque", "Mensagem");
    ConferirComXmlsec1(emprestado);
    for (const std::size_t folga : {std::size_t{0}, std::size_t{16 * 1024}}) {
        EXPECT_EQ(ssl.Assinar(CopiaComFolga(documento, folga), "Estoque", "Mensagem"), emprestado)
            << "folga " << folga;
    }
}
