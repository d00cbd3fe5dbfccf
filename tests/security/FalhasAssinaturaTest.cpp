// Every way signing fails, with the system's message, and a document that already carries a
// signature template.
#include "ArquivosDeTeste.h"
#include "DUZeDFeException.h"
#include "DUZeDFeSSL.h"
#include "Excecoes.h"
#include "Juizes.h"
#include "PastaTemporaria.h"
#include "Processo.h"

#include <functional>
#include <gtest/gtest.h>

namespace {} // namespace

TEST(FalhasAssinatura, TabelaDeMensagens) {
    // These are the bytes of the same file, for the case that gives the certificate through
    // DadosPFX instead of a path.
    const std::string pfx = LerArquivoTeste(Pki("ecnpj.pfx"));
    const std::string doc = "<ReducaoZ Versao=\"2.0\"><Mensagem><Ie>1</Ie></Mensagem></ReducaoZ>";
    // The Signature sits under the root, so the search for the node succeeds and the failure comes
    // later, from the signing itself, as it has no SignedInfo.
    const std::string assinaturaQuebrada =
        "<ReducaoZ><Mensagem/><Signature "
        "xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><Nada/></Signature></ReducaoZ>";

    struct Caso {
        const char* nome;
        std::function<void(TDFeSSL&)> configurar;
        std::string xml;
        // The element whose closing tag is looked for in the text. With doc and "Mensagem" the
        // text is cut after </Mensagem>, so ReducaoZ is never closed and the parser refuses it.
        std::string elemento;
        std::string mensagem;
    };
    // Gives a certificate that works, so that the cases using it can fail only because of their
    // document.
    const auto comArquivo = [](TDFeSSL& s) {
        s.SetArquivoPFX(Pki("ecnpj.pfx"));
        s.SetSenha(SenhaPki);
    };
    const Caso casos[] = {
        {"texto vazio", comArquivo, "", "ReducaoZ", "Não encontrei final do elemento: </ReducaoZ>"},
        {"sem a tag de fechamento", comArquivo, "<ReducaoZ><Mensagem/>", "ReducaoZ",
         "Não encontrei final do elemento: </ReducaoZ>"},
        {"Id sem aspas duplas", comArquivo, "<ReducaoZ><Mensagem Id='a'/></ReducaoZ>", "ReducaoZ",
         "Não encontrei inicio do URI: aspas inicial"},
        {"Id sem a aspa final", comArquivo, "<ReducaoZ><Mensagem Id=\"a/></ReducaoZ>", "ReducaoZ",
         "Não encontrei inicio do URI: aspas final"},
        {"sem certificado", [](TDFeSSL&) {}, doc, "ReducaoZ",
         "Certificado não informado.\r\nUtilize \"ArquivoPFX\" ou \"DadosPFX\""},
        {"arquivo com senha errada",
         [](TDFeSSL& s) {
             // The same wrong password gives different messages by source: with a path the failure
             // is that of reading the certificate, while with bytes in DadosPFX it is that of
             // reading the private key.
             s.SetArquivoPFX(Pki("ecnpj.pfx"));
             s.SetSenha("errada");
         },
         doc, "ReducaoZ", "Erro ao ler informações do Certificado.\r\nProvavelmente a senha está errada"},
        {"dados com senha errada",
         [&](TDFeSSL& s) {
             s.SetDadosPFX(pfx);
             s.SetSenha("errada");
         },
         doc, "ReducaoZ", "Erro: Falha ao ler a Chave Privada de DadosPFX"},
        {"dados que não são PKCS#12", [](TDFeSSL& s) { s.SetDadosPFX("lixo"); }, doc, "ReducaoZ",
         "Erro: Falha ao ler a Chave Privada de DadosPFX"},
        {"XML mal formado", comArquivo, "<ReducaoZ><Mensagem><a></Mensagem></ReducaoZ>", "ReducaoZ",
         "Erro: Falha ao interpretar o XML \"xmlParseDoc\""},
        // The template goes before the last </Mensagem> and what followed is dropped.
        {"elemento do documento que não é a raiz", comArquivo, doc, "Mensagem",
         "Erro: Falha ao interpretar o XML \"xmlParseDoc\""},
        // Counts as signed, so no template is added, but no Signature sits under the root.
        {"assinatura fora da raiz", comArquivo,
         "<ReducaoZ><Mensagem><Signature "
         "xmlns=\"http://www.w3.org/2000/09/xmldsig#\"/></Mensagem></ReducaoZ>",
         "ReducaoZ", "Erro: Falha ao localizar o nó de Assinatura"},
        {"assinatura existente sem SignedInfo", comArquivo, assinaturaQuebrada, "ReducaoZ",
         "Erro: Falha ao assinar o Documento"},
    };
    // A new facade for each row keeps a certificate loaded by one case from hiding the failure
    // expected in the next.
    for (const Caso& caso : casos) {
        TDFeSSL ssl;
        ssl.SetSSLLib(TSSLLib::libOpenSSL);
        caso.configurar(ssl);
        EXPECT_EQ(Mensagem([&] { ssl.Assinar(caso.xml, caso.elemento, "Mensagem"); }), caso.mensagem)
            << caso.nome;
    }
}

TEST(FalhasAssinatura, DocumentoComModeloJaInseridoNaoRecebeOutro) {
    TDFeSSL ssl;
    ssl.SetSSLLib(TSSLLib::libOpenSSL);
    ssl.SetArquivoPFX(Pki("ecnpj.pfx"));
    ssl.SetSenha(SenhaPki);
    // The template comes from the back-end itself, so it is the same kind that Assinar would
    // insert, still without a signature computed.
    const std::string modelo = ssl.SSLClass().MontarTemplateAssinatura("", true, "");
    // The template goes in as the last child of the root, after Mensagem. Placed inside Mensagem
    // it would not be found, as the table of messages shows.
    const std::string xml = "<Estoque Versao=\"2.0\"><Mensagem><Ie>1</Ie></Mensagem>" + modelo + "</Estoque>";
    const std::string assinado = ssl.Assinar(xml, "Estoque", "Mensagem");
    // First and last match being the same means there is no second signature. The space after the
    // name keeps SignatureValue and SignatureMethod from matching. A document with no signature
    // would pass this line too, but not the verification after it.
    EXPECT_EQ(assinado.find("<Signature "), assinado.rfind("<Signature "));
    EXPECT_EQ(VerificarComXmlsec1(assinado).status, 0);
}

TEST(FalhasAssinatura, DocumentoJaAssinadoEAssinadoDeNovoNoMesmoLugar) {
    // Without NoAssinatura the signature already present is the one signed again.
    TDFeSSL ssl;
    ssl.SetSSLLib(TSSLLib::libOpenSSL);
    ssl.SetArquivoPFX(Pki("ecnpj.pfx"));
    ssl.SetSenha(SenhaPki);
    const std::string primeiro =
        ssl.Assinar(LerArquivoTeste(DadoDeTeste("estoque-linha-unica.xml")), "Estoque", "Mensagem");
    // The input is the complete output of the first signing, with its digest and signature value
    // already filled in; these must be computed again without a second Signature being added.
    const std::string segundo = ssl.Assinar(primeiro, "Estoque", "Mensagem");
    EXPECT_EQ(segundo.find("<Signature "), segundo.rfind("<Signature "));
    EXPECT_EQ(VerificarComXmlsec1(segundo).status, 0);
    std::string mensagem;
    // The library's own validation has to agree with xmlsec1 on the result. The message it fills
    // in is printed if it does not.
    EXPECT_TRUE(ssl.SSLClass().ValidarAssinatura(segundo, mensagem, "Mensagem", "", "")) << mensagem;
}
