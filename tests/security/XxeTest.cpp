// External entities, external DTDs and XInclude never bring outside content in, and the
// parser never opens a connection. The internal subset's ID declaration keeps working (see
// the Id reference test).
#include "ArquivosDeTeste.h"
#include "DUZeDFeException.h"
#include "DUZeDFeSSL.h"
#include "DUZeDFeUtil.h"
#include "Excecoes.h"
#include "Juizes.h"
#include "PastaTemporaria.h"
#include "Processo.h"
#include "TokensDeTeste.h"
#include "XmlSeguro.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace apoio;

namespace {

// Feeds hostile XML to the reader, signer, verifier and schema validator, and checks that planted
// text does not surface in what they return and that a loopback port gets no connection. The
// shared probes come from one struct that writes the secret to disk, opens the listener and builds
// document bodies pointing at both, which two of the tests then loop over. The other tests build
// their own input: nested entities, signatures carrying outside references or transforms, and
// entities whose text is not read.
const std::string Segredo = "SEGREDO-NAO-PODE-VAZAR";

// A loopback listener that only counts whether anybody connected.
class Escuta {
public:
    // The zeroed address asks for port 0, so the kernel picks a free one and parallel runs do not
    // collide. Failure at any step throws, so no test can pass for want of a listener.
    Escuta() {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in endereco{};
        endereco.sin_family = AF_INET;
        endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t tamanho = sizeof endereco;
        // The order matters, and the first failure stops the chain: listen needs a bound socket,
        // and getsockname writes the chosen port into the same struct only after bind. Once
        // listening, the kernel completes and queues connections by itself, so nobody has to be
        // waiting in accept.
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&endereco), tamanho) != 0 || listen(fd, 8) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&endereco), &tamanho) != 0) {
            throw std::runtime_error("escuta falhou");
        }
        porta = ntohs(endereco.sin_port);
        // With an empty queue, a blocking accept would wait forever, and that is exactly the case
        // a passing test meets.
        fcntl(fd, F_SETFL, O_NONBLOCK);
    }
    ~Escuta() { close(fd); }
    Escuta(const Escuta&) = delete;
    Escuta& operator=(const Escuta&) = delete;
    // Takes one waiting connection off the queue and closes it, so a second call would report only
    // a further one.
    [[nodiscard]] bool AlguemConectou() const {
        const int c = accept(fd, nullptr, nullptr);
        if (c >= 0) {
            close(c);
            return true;
        }
        // Only an empty queue counts as nobody. Any other accept error reads as a connection, so a
        // broken listener fails the test instead of passing it.
        return errno != EAGAIN && errno != EWOULDBLOCK;
    }
    int porta = 0;

private:
    int fd = -1;
};

// Reads the text and dumps the resulting tree, so that a search covers what the parser put in it.
// A refused document gives an empty string, which cannot hold the secret, so callers accept
// refusal and harmless reading alike.
std::string Serializado(const std::string& xml) {
    const XmlDoc doc = LerXmlSeguro(xml);
    if (!doc) {
        return {};
    }
    xmlChar* bruto = nullptr;
    int tamanho = 0;
    // libxml2 allocates this buffer and leaves it to the caller to free, hence the immediate
    // handover to XmlTexto. The pointer stays null if the dump fails, and the result is then
    // empty.
    xmlDocDumpMemory(doc.get(), &bruto, &tamanho);
    const XmlTexto texto(bruto);
    return texto ? std::string(reinterpret_cast<const char*>(texto.get()), static_cast<std::size_t>(tamanho))
                 : "";
}

struct Sondas {
    PastaTemporaria pasta;
    Escuta escuta;
    // Members are built in declaration order and these two call pasta.Em, so pasta has to stay
    // above them.
    std::string arquivo = pasta.Em("segredo.txt");
    std::string dtd = pasta.Em("segredo.dtd");
    std::vector<std::pair<std::string, std::string>> lista; // name, body of a ReducaoZ probe

    Sondas() {
        // The secret must really be on disk: with no file there, a reader that did follow the path
        // would find nothing and the probes would pass for the wrong reason.
        GravarArquivoTeste(arquivo, Segredo);
        // Loading this DTD would make y stand for the secret, which would then appear wherever a
        // probe writes &y;.
        GravarArquivoTeste(dtd, "<!ENTITY y \"" + Segredo + "\">");
        const std::string url = "http://127.0.0.1:" + std::to_string(escuta.porta) + "/x";
        // File probes give themselves away through the secret in the output, http probes through
        // the listener, so tests need both checks. The XInclude probe has no DTD and would act
        // only if an inclusion pass ran over the tree. Bodies carry no XML declaration, because
        // the tests put one in front.
        lista = {
            {"entidade geral file://", "<!DOCTYPE ReducaoZ [<!ENTITY x SYSTEM \"file://" + arquivo +
                                           "\">]><ReducaoZ><Mensagem>&x;</Mensagem></ReducaoZ>"},
            {"entidade geral caminho", "<!DOCTYPE ReducaoZ [<!ENTITY x SYSTEM \"" + arquivo +
                                           "\">]><ReducaoZ><Mensagem>&x;</Mensagem></ReducaoZ>"},
            {"entidade geral http", "<!DOCTYPE ReducaoZ [<!ENTITY x SYSTEM \"" + url +
                                        "\">]><ReducaoZ><Mensagem>&x;</Mensagem></ReducaoZ>"},
            {"entidade de parâmetro", "<!DOCTYPE ReducaoZ [<!ENTITY % p SYSTEM \"" + dtd +
                                          "\"> %p;]><ReducaoZ><Mensagem>&y;</Mensagem></ReducaoZ>"},
            {"subconjunto externo",
             "<!DOCTYPE ReducaoZ SYSTEM \"" + dtd + "\"><ReducaoZ><Mensagem>&y;</Mensagem></ReducaoZ>"},
            {"subconjunto externo http",
             "<!DOCTYPE ReducaoZ SYSTEM \"" + url + "\"><ReducaoZ><Mensagem/></ReducaoZ>"},
            {"XInclude",
             "<ReducaoZ xmlns:xi=\"http://www.w3.org/2001/XInclude\"><Mensagem><xi:include href=\"" +
                 arquivo + "\" parse=\"text\"/></Mensagem></ReducaoZ>"},
        };
    }
};

} // namespace

TEST(Xxe, LeituraSeguraNaoTrazConteudoDeFora) {
    Sondas sondas;
    for (const auto& [nome, corpo] : sondas.lista) {
        // Seven bodies, each bare and behind a declaration, make 14 reads.
        for (const std::string& declaracao : {std::string(), std::string("<?xml version=\"1.0\"?>")}) {
            EXPECT_EQ(Serializado(declaracao + corpo).find(Segredo), std::string::npos) << nome;
        }
    }
    // One question after the loop is enough, since a connection made by an earlier probe would
    // still be queued.
    EXPECT_FALSE(sondas.escuta.AlguemConectou());
}

TEST(Xxe, BombaDeEntidadesRecusada) {
    std::string bomba = "<!DOCTYPE r [<!ENTITY a0 \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\">";
    // Each entity refers ten times to the one before it: a1 expands to 10 copies of a0, a2 to 100
    // and a12 to 10^12, all from a document of under a kilobyte.
    for (int i = 1; i <= 12; ++i) {
        std::string def = "<!ENTITY a" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j) {
            def += "&a" + std::to_string(i - 1) + ";";
        }
        bomba += def + "\">";
    }
    bomba += "]><r>&a12;</r>";
    // The refusal arrives as an empty document, not as an exception.
    EXPECT_FALSE(LerXmlSeguro(bomba));
}

TEST(Xxe, AssinarVerificarEValidarNaoLeemOConteudo) {
    Sondas sondas;
    TDFeSSL ssl;
    ssl.SetSSLLib(TSSLLib::libOpenSSL);
    ssl.SetArquivoPFX(Pki("ecnpj.pfx"));
    ssl.SetSenha(SenhaPki);
    for (const auto& [nome, corpo] : sondas.lista) {
        for (const std::string& declaracao : {std::string(), std::string("<?xml version=\"1.0\"?>")}) {
            const std::string xml = declaracao + corpo;
            try {
                // Signing may succeed or be refused. A signed result must lack the secret, and a
                // refusal must carry one of the two messages below, so that a wrong password or
                // key does not pass for one.
                EXPECT_EQ(ssl.Assinar(xml, "ReducaoZ", "Mensagem").find(Segredo), std::string::npos) << nome;
            } catch (const EDUZeDFeException& e) {
                // Refused when read: not well-formed, or an entity whose text is not read.
                const std::string mensagemErro = e.what();
                // The second message is compared only by its beginning, because the part in
                // brackets changes with the entity.
                EXPECT_TRUE(mensagemErro == "Erro: Falha ao interpretar o XML \"xmlParseDoc\"" ||
                            mensagemErro.starts_with(
                                "Erro: O documento usa uma entidade cujo texto não pode ser lido ("))
                    << nome << ": " << mensagemErro;
            }
            std::string mensagem;
            // No probe carries a signature, so verification has to fail for each. The message is
            // searched as well, since an error text could quote what was read.
            EXPECT_FALSE(ssl.SSLClass().ValidarAssinatura(xml, mensagem, "Mensagem", "", "")) << nome;
            EXPECT_EQ(mensagem.find(Segredo), std::string::npos) << nome;
            // The schema's verdict is not checked, only the message. It reuses the string from the
            // verification, which is why the search is repeated after each call.
            ssl.SSLClass().Validar(xml, DadoDeTeste("esquema-reducaoz-teste.xsd"), mensagem);
            EXPECT_EQ(mensagem.find(Segredo), std::string::npos) << nome;
        }
    }
    EXPECT_FALSE(sondas.escuta.AlguemConectou());
}

TEST(Xxe, AssinaturaTrazidaPeloDocumentoNaoBuscaNemExecuta) {
    // A signature that arrives with the document may name any reference and any transform;
    // only same-document references and the XMLDSig basics are honoured, when signing and when
    // verifying.
    const PastaTemporaria pasta;
    const std::string arquivo = pasta.Em("segredo.xml");
    GravarArquivoTeste(arquivo, "<s>" + Segredo + "</s>");
    TDFeSSL ssl;
    ssl.SetSSLLib(TSSLLib::libOpenSSL);
    ssl.SetArquivoPFX(Pki("ecnpj.pfx"));
    ssl.SetSenha(SenhaPki);
    const std::string modelo = ssl.SSLClass().MontarTemplateAssinatura("", true, "");
    // The stylesheet merely copies its input, so a refusal is due to the transform being there and
    // not to what it does.
    const std::string xslt =
        "<Transform Algorithm=\"http://www.w3.org/TR/1999/REC-xslt-19991116\"><xsl:stylesheet "
        "version=\"1.0\" "
        "xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"><xsl:template match=\"/\"><xsl:copy-of "
        "select=\".\"/></xsl:template></xsl:stylesheet></Transform>";

    struct Caso {
        const char* nome;
        std::string de;
        std::string para;
    };
    // The first case replaces everything from the opening Reference tag up to DigestMethod,
    // transforms included, with a tag pointing at the file. The second puts the stylesheet last
    // among the transforms by replacing their closing tag with the stylesheet plus that same tag.
    const Caso casos[] = {
        {"referência a arquivo",
         modelo.substr(modelo.find("<Reference"), modelo.find("<DigestMethod") - modelo.find("<Reference")),
         "<Reference URI=\"file://" + arquivo + "\">"},
        {"transformação XSLT", "</Transforms>", xslt + "</Transforms>"},
    };
    for (const Caso& caso : casos) {
        std::string hostil = modelo;
        // If the template no longer held the text to replace, replace would throw
        // std::out_of_range, so the test cannot go on with an unaltered signature.
        hostil.replace(hostil.find(caso.de), caso.de.size(), caso.para);
        const std::string xml = "<ReducaoZ><Mensagem><Ie>1</Ie></Mensagem>" + hostil + "</ReducaoZ>";
        try {
            const std::string assinado = ssl.Assinar(xml, "ReducaoZ", "Mensagem");
            // Records the failure without leaving the loop, so the verification half still runs
            // for this case.
            ADD_FAILURE() << caso.nome << " assinou: " << assinado;
        } catch (const EDUZeDFeException& e) {
            EXPECT_EQ(std::string(e.what()), "Erro: Falha ao assinar o Documento") << caso.nome;
        }

        // The same signature made by the command line, which honours both, is refused by ours.
        GravarArquivoTeste(pasta.Em("modelo.xml"), xml);
        const Resultado r =
            Executar({"xmlsec1", "--sign", "--pkcs12", Pki("ecnpj-oid.pfx"), "--pwd", SenhaPki, "--output",
                      pasta.Em("assinado.xml"), pasta.Em("modelo.xml")});
        // Both cases write to the same output name. Going on after a failed run could verify the
        // previous case's file, so the test stops here.
        ASSERT_EQ(r.status, 0) << caso.nome << r.saida;
        std::string mensagem;
        EXPECT_FALSE(ssl.SSLClass().ValidarAssinatura(LerArquivoTeste(pasta.Em("assinado.xml")), mensagem,
                                                      "Mensagem", "", ""))
            << caso.nome;
        // The blocox tests get "Assinatura é inválida" for an altered document; this other message
        // tells a refusal from a digest that does not match.
        EXPECT_EQ(mensagem, "Erro: Falha na verificação da Assinatura") << caso.nome;
    }
}

// An entity whose text is not read (external, or never declared where an external DTD would have
// to declare it) is refused by both signers with a message that names it: a signature over the
// document without it would not be a signature over what was written.
TEST(Xxe, EntidadeCujoTextoNaoELidoNaoEAssinadaSemEla) {
    const PastaTemporaria pasta;
    const std::string arquivo = pasta.Em("texto.txt");
    GravarArquivoTeste(arquivo, "123456789");
    const std::string dtd = pasta.Em("externo.dtd");
    GravarArquivoTeste(dtd, "<!ENTITY y \"123456789\">");
    const std::string corpo = "<ReducaoZ><Mensagem><Ie>&x;</Ie></Mensagem></ReducaoZ>";
    struct Caso {
        const char* nome;
        std::string xml;
        // What the message must show in brackets: the system identifier for an external entity,
        // the name for an undeclared one.
        std::string entidade;
    };
    // XML does not count an undeclared entity as a well-formedness error when an external DTD
    // might declare it, so parsing alone need not stop these documents. The parameter entity case
    // is refused although its body refers to no entity at all.
    const Caso casos[] = {
        {"entidade externa", "<!DOCTYPE ReducaoZ [<!ENTITY x SYSTEM \"" + arquivo + "\">]>" + corpo,
         "externa: " + arquivo},
        {"entidade externa por http",
         "<!DOCTYPE ReducaoZ [<!ENTITY x SYSTEM \"http://127.0.0.1:9/x\">]>" + corpo,
         "externa: http://127.0.0.1:9/x"},
        {"entidade de um DTD externo", "<!DOCTYPE ReducaoZ SYSTEM \"" + dtd + "\">" + corpo,
         "não declarada: x"},
        {"entidade de parâmetro externa",
         "<!DOCTYPE ReducaoZ [<!ENTITY % p SYSTEM \"" + dtd +
             "\"> %p;]><ReducaoZ><Mensagem><Ie>1</Ie></Mensagem></ReducaoZ>",
         "externa: " + dtd},
        {"entidade num atributo, DTD externo",
         "<!DOCTYPE ReducaoZ SYSTEM \"" + dtd +
             "\"><ReducaoZ><Mensagem><Ie a=\"&x;\">1</Ie></Mensagem></ReducaoZ>",
         "não declarada: x"},
    };
    TDFeSSL pfx;
    pfx.SetSSLLib(TSSLLib::libOpenSSL);
    pfx.SetArquivoPFX(Pki("ecnpj.pfx"));
    pfx.SetSenha(SenhaPki);
    TokensDeTeste::Instancia();
    TDFeSSL token;
    token.SetSSLLib(TSSLLib::libCapicom);
    token.SetModuloPKCS11(TokensDeTeste::ModuloSoftHsm());
    // openssl reads the serial from the PEM, so the choice of certificate does not lean on the
    // code under test.
    token.SetNumeroSerie(SerieSegundoOpenssl(Pki("ecnpj.pem")));
    token.SetSenha(TokensDeTeste::PinA);
    for (const Caso& caso : casos) {
        for (TDFeSSL* ssl : {&pfx, &token}) {
            SCOPED_TRACE(std::string(caso.nome) + (ssl == &pfx ? " (PFX)" : " (token)"));
            try {
                const std::string assinado = ssl->Assinar(caso.xml, "ReducaoZ", "Mensagem");
                ADD_FAILURE() << "assinou: " << assinado;
            } catch (const EDUZeDFeException& e) {
                EXPECT_EQ(std::string(e.what()),
                          "Erro: O documento usa uma entidade cujo texto não pode ser lido (" +
                              caso.entidade + ")");
            }
        }
    }
    // A declared internal entity is still replaced and signed.
    const std::string interna = "<!DOCTYPE ReducaoZ [<!ENTITY x \"123456789\">]>" + corpo;
    for (TDFeSSL* ssl : {&pfx, &token}) {
        const std::string assinado = ssl->Assinar(interna, "ReducaoZ", "Mensagem");
        EXPECT_NE(assinado.find("<Ie>123456789</Ie>"), std::string::npos) << assinado;
        EXPECT_EQ(VerificarComXmlsec1(assinado).status, 0);
    }
}
