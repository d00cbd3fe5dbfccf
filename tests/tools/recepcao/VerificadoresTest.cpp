// The service's two signature checks side by side: the xmlsec1 program and the xmlsec library in
// the service's process must accept and refuse the same documents, signed by the program's own
// signer with the test PKI and then spoiled in the ways a document arrives spoiled.
#include "ApoioTransporte.h"
#include "ArquivosDeTeste.h"
#include "DUZeDFeSSL.h"
#include "HttpCliente.h"
#include "PastaTemporaria.h"
#include "RecepcaoLocal.h"
#include "VerificadorAssinatura.h"
#include "VerificadorBiblioteca.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Each call uses a fresh TDFeSSL, so no certificate or password carries over from one case to the
// next.
std::string Assinar(const std::string& pfx, const std::string& dado, const std::string& raiz) {
    TDFeSSL ssl;
    ssl.SetSSLLib(TSSLLib::libOpenSSL);
    ssl.SetArquivoPFX(Pki(pfx));
    ssl.SetSenha(SenhaPki);
    return ssl.Assinar(LerArquivoTeste(DadoDeTeste(dado)), raiz, "Mensagem");
}

// Replaces the first occurrence only. A missing text throws, because a document left unchanged
// would still verify and the case would no longer test what its name says.
std::string Trocar(std::string texto, const std::string& de, const std::string& para) {
    const auto onde = texto.find(de);
    if (onde == std::string::npos) {
        throw std::runtime_error("não encontrado: " + de);
    }
    return texto.replace(onde, de.size(), para);
}

// The text between <tag> (or <tag ...>) and </tag>, replaced.
std::string TrocarConteudo(std::string texto, const std::string& tag, const std::string& novo) {
    // Searches for "<" plus the name without ">", so a tag with attributes is found too. In
    // "<CRZ>12</CRZ>" abre is 5 and fecha is 7, and the two characters between them are replaced.
    // The tag must be present.
    const auto abre = texto.find('>', texto.find("<" + tag)) + 1;
    const auto fecha = texto.find("</" + tag + ">", abre);
    return texto.replace(abre, fecha - abre, novo);
}

// Gives the base64 of the first certificate in the PEM as one line, ready to stand inside
// X509Certificate.
std::string CorpoDoPem(const std::string& pem) {
    std::string corpo;
    const auto inicio = pem.find('\n', pem.find("-----BEGIN CERTIFICATE-----")) + 1;
    const auto fim = pem.find("-----END CERTIFICATE-----");
    for (const char c : pem.substr(inicio, fim - inicio)) {
        if (c != '\n' && c != '\r') {
            corpo += c;
        }
    }
    return corpo;
}

// One document and the verdict that both checks must reach on it; caso names it in failure
// messages and in lookups.
struct Documento {
    const char* caso;
    std::string texto;
    bool valido;
};

// Every case; signing starts the signer's xmlsec before any check starts the service's.
const std::vector<Documento>& Documentos() {
    // Built on the first call and shared by the tests after that, so the signing is done once per
    // run. The list is constant, which lets several threads read it together.
    static const std::vector<Documento> documentos = [] {
        const std::string reducaoZ = Assinar("ecnpj.pfx", "reducaoz-linha-unica.xml", "ReducaoZ");
        const std::string estoque = Assinar("ecnpj.pfx", "estoque-linha-unica.xml", "Estoque");
        // Takes the whole element; the 6 is the length of "</CRZ>", which find leaves out.
        const std::string crz =
            reducaoZ.substr(reducaoZ.find("<CRZ>"), reducaoZ.find("</CRZ>") - reducaoZ.find("<CRZ>") + 6);
        // Drops the 5 characters of "<CRZ>" and the 6 of "</CRZ>": "<CRZ>12</CRZ>" has 13, so 13 -
        // 11 leaves the 2 of "12".
        const std::string valorCrz = crz.substr(5, crz.size() - 11);
        // Static because the external entity case names a file in this folder, and the checks run
        // long after the lambda has returned.
        static const PastaTemporaria pasta;
        GravarArquivoTeste(pasta.Em("crz.txt"), valorCrz);
        // An XML declaration may stand only at the very start of a document, so it has to go
        // before a DOCTYPE is put in front.
        const std::string semDeclaracao =
            reducaoZ.rfind("<?xml", 0) == 0 ? reducaoZ.substr(reducaoZ.find("?>") + 2) : reducaoZ;
        // The order matters to the service test, which takes the first entry as its valid document
        // and index 3 as its altered one. Add new cases after those.
        return std::vector<Documento>{
            {"Reducao Z assinada", reducaoZ, true},
            {"Estoque assinado", estoque, true},
            {"Reducao Z indentada assinada", Assinar("ecnpj.pfx", "reducaoz-indentado.xml", "ReducaoZ"),
             true},
            {"conteúdo alterado", Trocar(reducaoZ, crz, "<CRZ>" + valorCrz + "9</CRZ>"), false},
            {"Estoque com conteúdo alterado", Trocar(estoque, "<Ie>123456789</Ie>", "<Ie>123456780</Ie>"),
             false},
            // The reference still matches; the signature value no longer covers SignedInfo.
            {"SignedInfo alterado", Trocar(reducaoZ, "<SignedInfo>", "<SignedInfo Id=\"si\">"), false},
            {"sem assinatura", LerArquivoTeste(DadoDeTeste("reducaoz-linha-unica.xml")), false},
            {"certificado de outra AC",
             Assinar("cliente-desconhecido.pfx", "reducaoz-linha-unica.xml", "ReducaoZ"), false},
            {"certificado vencido", Assinar("expirado.pfx", "reducaoz-linha-unica.xml", "ReducaoZ"), false},
            // A valid certificate of the same CA, but the signature was made with another key.
            {"chave que não é a do certificado",
             TrocarConteudo(reducaoZ, "X509Certificate", CorpoDoPem(LerArquivoTeste(Pki("vence10.pem")))),
             false},
            // A DTD that changes nothing of what is signed: the canonical form has no DTD.
            {"DTD interna vazia", "<!DOCTYPE ReducaoZ []>" + semDeclaracao, true},
            {"DTD com atributo padrão",
             "<!DOCTYPE ReducaoZ [<!ATTLIST ReducaoZ Extra CDATA \"sim\">]>" + semDeclaracao, true},
            // The entity holds the signed value; were it read and put in, the digest would match.
            {"DTD com entidade externa",
             "<!DOCTYPE ReducaoZ [<!ENTITY x SYSTEM \"file://" + pasta.Em("crz.txt") + "\">]>" +
                 Trocar(semDeclaracao, crz, "<CRZ>&x;</CRZ>"),
             false},
            {"DTD com entidade interna",
             "<!DOCTYPE ReducaoZ [<!ENTITY x \"" + valorCrz + "\">]>" +
                 Trocar(semDeclaracao, crz, "<CRZ>&x;</CRZ>"),
             false},
        };
    }();
    return documentos;
}

// The program reads its document from disk, so the text is written out first. The name keeps the
// files of one case apart from those of the others.
Verificacao PeloXmlsec1(const PastaTemporaria& pasta, const std::string& nome, const std::string& texto) {
    const std::string arquivo = pasta.Em(nome + ".xml");
    GravarArquivoTeste(arquivo, texto);
    return VerificarAssinatura("xmlsec1", arquivo, Pki("ca.pem"), pasta.Em(nome + "-xmlsec1.txt"));
}

} // namespace

// Each verdict is compared with the expected one, not just with the other verdict, so two checks
// that are wrong in the same way still fail.
TEST(Verificadores, OProgramaEABibliotecaAceitamERecusamOsMesmosDocumentos) {
    const PastaTemporaria pasta;
    int n = 0;
    for (const auto& d : Documentos()) {
        SCOPED_TRACE(d.caso);
        const std::string nome = "d" + std::to_string(++n);
        const Verificacao programa = PeloXmlsec1(pasta, nome, d.texto);
        // Gets the same text and the same CA as the program, so a different verdict can come only
        // from the check itself.
        const Verificacao biblioteca =
            VerificarAssinaturaNaBiblioteca(d.texto, Pki("ca.pem"), pasta.Em(nome + ".xml"));
        EXPECT_EQ(programa.valida, d.valido) << programa.saida;
        EXPECT_EQ(biblioteca.valida, d.valido) << biblioteca.saida;
        // The record starts as xmlsec1's output does.
        EXPECT_EQ(biblioteca.saida.rfind(d.valido ? "OK\n" : "FAIL\n", 0), 0U) << biblioteca.saida;
    }
}

TEST(Verificadores, RegistroDaBibliotecaDizPorQueRecusou) {
    const auto& docs = Documentos();
    // Runs the library's check on the case with that name and returns its record. An unknown name
    // throws, so a renamed case shows up as an error and not as a missing message.
    const auto doCaso = [&](const std::string& caso) {
        for (const auto& d : docs) {
            if (caso == d.caso) {
                return VerificarAssinaturaNaBiblioteca(d.texto, Pki("ca.pem"), "documento.xml").saida;
            }
        }
        throw std::runtime_error("caso desconhecido: " + caso);
    };
    // 1/1 means that the signature has one reference and that its digest matched.
    EXPECT_NE(doCaso("Reducao Z assinada").find("SignedInfo References (ok/all): 1/1\n"), std::string::npos);
    // The altered content and the expired certificate are both refused, so only the record can
    // show that each was refused for its own reason.
    EXPECT_NE(doCaso("conteúdo alterado").find("data and digest do not match"), std::string::npos);
    EXPECT_NE(doCaso("certificado vencido").find("expired"), std::string::npos);
    EXPECT_NE(doCaso("sem assinatura").find("Signature não encontrado"), std::string::npos);
    // libxml2's own word on the entity left in place, as xmlsec1 prints it.
    EXPECT_NE(doCaso("DTD com entidade interna").find("XML_ENTITY_REF_NODE"), std::string::npos);
}

TEST(Verificadores, BibliotecaVerificaEmVariasThreadsAoMesmoTempo) {
    // The service answers on several threads; each check must stay its own.
    const auto& docs = Documentos();
    std::vector<std::thread> threads;
    // One counter per thread: each thread writes only its own element, so no lock is needed.
    std::vector<int> erros(4, 0);
    for (std::size_t t = 0; t < erros.size(); ++t) {
        // t is copied because the loop goes on changing it; what is captured by reference outlives
        // the threads, which are joined below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                // Each thread starts one document further on, so different documents are checked
                // at the same moment. Twenty rounds over the 14 cases go through the whole list
                // and wrap: thread 3 runs from index 3 to 13, then from 0 to 8.
                const auto& d = docs[(t + static_cast<std::size_t>(i)) % docs.size()];
                if (VerificarAssinaturaNaBiblioteca(d.texto, Pki("ca.pem"), "documento.xml").valida !=
                    d.valido) {
                    ++erros[t];
                }
            }
        });
    }
    // The counters may be read only after every thread has ended.
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(erros, std::vector<int>(erros.size(), 0));
}

TEST(Verificadores, ServicoComABibliotecaResponde) {
    const std::string valido = Documentos().front().texto;
    // Index 3 is "conteúdo alterado", signed correctly and then changed.
    const std::string alterado = Documentos()[3].texto;
    const PastaTemporaria pasta;
    OpcoesRecepcao o;
    o.certificado = Pki("servidor.pem");
    o.chave = Pki("servidor-key.pem");
    o.caClientes = Pki("ca.pem");
    o.pasta = pasta.Em("recebidos");
    // Makes the service check with the library; the record names at the end of the test depend on
    // this choice.
    o.verificador = Verificador::Biblioteca;
    RecepcaoLocal servico(o);
    servico.Iniciar();
    // The service must answer 1 for the valid document and 2 for the altered one. The order also
    // decides which request number each one gets.
    for (const auto& [documento, situacao] : {std::pair{valido, "1"}, std::pair{alterado, "2"}}) {
        HttpCliente http;
        http.DefinirCertificadoCliente(LerArquivoTeste(Pki("ecnpj.pfx")), SenhaPki);
        http.DefinirArquivoCA(Pki("ca.pem"));
        http.DefinirTimeOut(20000);
        http.DefinirTipoConteudo("application/soap+xml; charset=utf-8");
        http.AdicionarCabecalho("SOAPAction: \"http://tempuri.org/Validar\"");
        // ASSERT, not EXPECT: without a reply there is nothing to decode below.
        ASSERT_TRUE(http.Executar("POST", servico.Url(), EnvelopeValidar(documento))) << http.TextoErro();
        // The result is an XML document escaped inside the envelope, so its entities have to be
        // decoded before its own elements can be found.
        const std::string resultado = DecodificarEntidades(ConteudoDe(http.CorpoResposta(), "ValidarResult"));
        EXPECT_EQ(ConteudoDe(resultado, "SituacaoProcessamentoCodigo"), situacao) << resultado;
    }
    // Record 1 belongs to the first request of the loop and record 2 to the second.
    EXPECT_EQ(LerArquivoTeste(servico.Arquivos().Caminho(1, "biblioteca.txt")).rfind("OK\n", 0), 0U);
    EXPECT_EQ(LerArquivoTeste(servico.Arquivos().Caminho(2, "biblioteca.txt")).rfind("FAIL\n", 0), 0U);
    // The absence of this record shows that the first request did not go through the xmlsec1
    // program as well.
    EXPECT_FALSE(std::filesystem::exists(servico.Arquivos().Caminho(1, "xmlsec1.txt")));
}
