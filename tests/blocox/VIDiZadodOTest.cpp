/*
 * Drives the three requests of the component (send, query, validate) from their input fields to
 * the envelope, and from a raw reply to Retorno. The endpoint comes from a settings file that the
 * fixture writes beside a pretended executable. Tests about envelopes and URLs let the real
 * transport fail and then read what was built before it. Tests about replies use ComResposta,
 * which supplies the reply in place of the transport. The last test checks that
 * LiberarTextosAoSair frees the texts of an exchange.
 */
#include "VIDiZadodO.h"

#include "ArquivoIni.h"
#include "DUZeDFeException.h"
#include "DUZeDFeUtil.h"
#include "Excecoes.h"
#include "PastaTemporaria.h"
#include "Plataforma.h"

#include <gtest/gtest.h>
#include <vector>

namespace {
// Executar puts CR LF in front of the transport's message, so an expected text starts with it.
const std::string FalhaSemBackEnd = "\r\nTDFeSSLClass.Enviar não implementado";

// A request whose reply comes from the test instead of the network.
template <class Requisicao> class ComResposta : public Requisicao {
public:
    using Requisicao::Requisicao;
    // Handed over unchanged as the raw reply; finding the reply element and decoding it stay with
    // the code under test.
    std::string resposta;
    bool falhar = false;

protected:
    // Replaces only the exchange itself, so building the envelope before it and reading the reply
    // after it still run as in the program. The members need this-> because the base class depends
    // on the template parameter, and unqualified names would not be looked up there.
    void TransmitirEnvelope() override {
        // Both texts are cleared before the possible throw, so a failure after a success leaves
        // nothing of the earlier reply.
        this->FRetorno.clear();
        this->FRespostaBruta.clear();
        if (falhar) {
            throw EDUZeDFeException("sem conexão");
        }
        this->FRespostaBruta = resposta;
    }
};

// The component as the program holds it, without a back-end (its Enviar always fails, so an
// execution stops right after the envelope is built) and with its settings file in a
// temporary folder beside a pretended executable.
class BlocoX : public ::testing::Test {
protected:
    // The members are built before this body runs, so the component already exists when the
    // executable's path is set. It must therefore work out its settings file later than its own
    // construction.
    BlocoX() {
        Plataforma::DefinirCaminhoDoExecutavel(pasta.Em("VirodizedOzureZ"));
        componente.Configuracoes().Geral().SetSSLLib(TSSLLib::libNone);
    }
    // The path is set through a static function and outlives the fixture. It is reset here, before
    // the temporary folder it points into is destroyed.
    ~BlocoX() override { Plataforma::DefinirCaminhoDoExecutavel(""); }

    std::string ArquivoIniDoPrograma() const { return pasta.Em("VirodizedOzureZ.ini"); }
    // Writes a settings file holding just the given section, key and value triples.
    void Gravar(const std::string& arquivo, const std::vector<std::array<std::string, 3>>& valores) {
        std::error_code ignorado;
        // Keys left from an earlier case would otherwise survive and could supply a URL that the
        // current case means to be missing. The error code overload keeps a failed removal from
        // throwing.
        std::filesystem::remove(arquivo, ignorado);
        ArquivoIni ini(arquivo);
        for (const auto& [secao, chave, valor] : valores) {
            ini.GravarTexto(secao, chave, valor);
        }
    }
    // Runs the request up to the failing transport and gives the raised message.
    static std::string Executar(TDFeWebService& r) {
        return ::Mensagem([&] { r.Executar(); });
    }

    // Declared before the component, so the folder is destroyed after it.
    PastaTemporaria pasta;
    TVIDiZadodO componente;
};

TEST_F(BlocoX, ComponentIdentityAndParts) {
    componente.SetAbout("x");
    // The text set just above is ignored: About keeps giving the fixed name and version.
    EXPECT_EQ(componente.About(), "VIDiZadodO Ver: 1.1.0a");
    // Asks through the base class on purpose. The cast succeeds only if the base's accessor also
    // hands out the derived settings object.
    EXPECT_NE(dynamic_cast<TConfiguracoesBlocoX*>(&static_cast<TDUZeDFe&>(componente).Configuracoes()),
              nullptr);
    EXPECT_EQ(componente.PafECF().Versao, "");
    EXPECT_EQ(componente.PafECF().CnpjDesenvolvedor, "");
    EXPECT_EQ(componente.Estabelecimento().Cnpj, "");
    EXPECT_EQ(componente.ECF().Tipo, "");
    EXPECT_EQ(componente.WebServices().EnviarBlocoX().NomeDaClasse(), "TEnviarBlocoX");
    EXPECT_EQ(componente.WebServices().ConsultarBlocoX().NomeDaClasse(), "TConsultarBlocoX");
    EXPECT_EQ(componente.WebServices().ValidarBlocoX().NomeDaClasse(), "TValidarBlocoX");
    EXPECT_EQ(componente.WebServices().EnviarBlocoX().XML, "");
    EXPECT_EQ(componente.WebServices().ConsultarBlocoX().Recibo, "");
    EXPECT_FALSE(componente.WebServices().ValidarBlocoX().ValidarPafEcf);
    EXPECT_FALSE(componente.WebServices().ValidarBlocoX().ValidarEcf);
    EXPECT_EQ(componente.ArquivoDeConfiguracoes(), ArquivoIniDoPrograma());
}

TEST_F(BlocoX, EnvelopesOfTheThreeRequestsByteForByte) {
    // State and environment are joined into the key of the URL section: SC and H give SC-H.
    Gravar(ArquivoIniDoPrograma(), {{"CONFIG", "WSAmbiente", "H"},
                                    {"CONFIG", "WSUF", "SC"},
                                    {"URL", "SC-H", "https://127.0.0.1:8443/wsDfeSiv/Recepcao.asmx"}});
    // Contains all five characters that XML escapes, plus an accented letter. D'Ávila & Filhos
    // must become D&#39;Ávila &amp; Filhos, with the accent untouched, and the inner XML
    // declaration is escaped like the rest.
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ReducaoZ Versao=\"1.0\"><Mensagem>"
        "<Nome>D'Ávila & Filhos \"ME\"</Nome></Mensagem><Signature>...</Signature></ReducaoZ>";
    const std::string escapado =
        "&lt;?xml version=&quot;1.0&quot; encoding=&quot;UTF-8&quot;?&gt;&lt;ReducaoZ "
        "Versao=&quot;1.0&quot;&gt;&lt;Mensagem&gt;&lt;Nome&gt;D&#39;Ávila &amp; Filhos "
        "&quot;ME&quot;&lt;/Nome&gt;&lt;/Mensagem&gt;&lt;Signature&gt;...&lt;/Signature&gt;"
        "&lt;/ReducaoZ&gt;";
    const std::string abertura = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                                 "<soap12:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                                 "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
                                 "xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\"><soap12:Body>";
    const std::string fecho = "</soap12:Body></soap12:Envelope>";
    const std::string base = "https://127.0.0.1:8443/wsDfeSiv/Recepcao.asmx";

    auto& ws = componente.WebServices();
    ws.EnviarBlocoX().XML = xml;
    ws.ConsultarBlocoX().Recibo = "4f1c&2<b>'9\"";
    ws.ValidarBlocoX().XML = xml;
    ws.ValidarBlocoX().ValidarPafEcf = true;
    ws.ValidarBlocoX().ValidarEcf = false;

    struct Case {
        // A base pointer lets one loop run the three different request classes.
        TDFeWebService* requisicao;
        std::string url, acao, envelope;
    } casos[] = {
        {&ws.EnviarBlocoX(), base + "?op=Enviar", "http://tempuri.org/Enviar",
         abertura + "<Enviar xmlns=\"http://tempuri.org/\"><pXml>" + escapado + "</pXml></Enviar>" + fecho},
        {&ws.ConsultarBlocoX(), base + "?op=Consultar", "http://tempuri.org/Consultar",
         abertura + "<Consultar xmlns=\"http://tempuri.org/\"><pRecibo>4f1c&2<b>'9\"</pRecibo></Consultar>" +
             fecho},
        {&ws.ValidarBlocoX(), base + "?op=Validar", "http://tempuri.org/Validar",
         abertura + "<Validar xmlns=\"http://tempuri.org/\"><pXml>" + escapado +
             "</pXml><pValidarPafEcf>true</pValidarPafEcf><pValidarEcf>false</pValidarEcf></Validar>" +
             fecho},
    };
    for (const auto& c : casos) {
        // The failure comes after the URL, the action and the envelope are set, so they can still
        // be read from the request afterwards.
        EXPECT_EQ(Executar(*c.requisicao), FalhaSemBackEnd);
        EXPECT_EQ(c.requisicao->URL(), c.url);
        EXPECT_EQ(c.requisicao->Servico(), "http://tempuri.org/");
        EXPECT_EQ(c.requisicao->SoapAction(), c.acao);
        EXPECT_EQ(c.requisicao->MimeType(), "");
        EXPECT_EQ(c.requisicao->Envelope(), c.envelope);
    }

    // Both flags are swapped on the same object. This shows that each flag feeds its own element
    // and that the envelope is built again from the current fields at each execution.
    ws.ValidarBlocoX().ValidarPafEcf = false;
    ws.ValidarBlocoX().ValidarEcf = true;
    Executar(ws.ValidarBlocoX());
    EXPECT_NE(ws.ValidarBlocoX().Envelope().find(
                  "<pValidarPafEcf>false</pValidarPafEcf><pValidarEcf>true</pValidarEcf></Validar>"),
              std::string::npos);
}

// One request object serves all the cases while the file changes under it, so a URL remembered
// from an earlier execution would show up as a mismatch. The defaults are state SC and production,
// and only an upper-case P also selects production: "p" and "X" both lead to the H key.
TEST_F(BlocoX, EndpointComesFromTheSettingsFileAtEveryExecution) {
    using Valores = std::vector<std::array<std::string, 3>>;
    struct Case {
        const char* nome;
        Valores valores;
        std::string url;
    } casos[] = {
        {"no settings file", {}, "?op=Enviar"},
        {"no CONFIG section: production of SC",
         {{"URL", "SC-P", "https://sc-producao"}, {"URL", "SC-H", "https://sc-homologacao"}},
         "https://sc-producao?op=Enviar"},
        {"homologation",
         {{"CONFIG", "WSAmbiente", "H"},
          {"URL", "SC-P", "https://sc-producao"},
          {"URL", "SC-H", "https://sc-h"}},
         "https://sc-h?op=Enviar"},
        {"lower-case p means homologation",
         {{"CONFIG", "WSAmbiente", "p"},
          {"CONFIG", "WSUF", "SP"},
          {"URL", "SP-P", "https://sp-p"},
          {"URL", "SP-H", "https://sp-h"}},
         "https://sp-h?op=Enviar"},
        {"any other letter means homologation",
         {{"CONFIG", "WSAmbiente", "X"}, {"URL", "SC-H", "https://sc-h"}},
         "https://sc-h?op=Enviar"},
        {"state without a URL key: the bare suffix",
         {{"CONFIG", "WSAmbiente", "P"}, {"CONFIG", "WSUF", "RS"}, {"URL", "SC-P", "https://sc-p"}},
         "?op=Enviar"},
        {"a state outside the table is looked up as it is",
         {{"CONFIG", "WSUF", "ZZ"}, {"URL", "ZZ-P", "https://zz"}},
         "https://zz?op=Enviar"},
        {"the component's own UF and environment play no part",
         {{"CONFIG", "WSUF", "PR"}, {"URL", "PR-P", "https://pr-p"}},
         "https://pr-p?op=Enviar"},
    };
    // Values that would lead to AM-H if they were used. The cases without WSUF expect an SC key
    // instead, which shows that only the file counts.
    componente.Configuracoes().WebServices().SetUF("AM");
    componente.Configuracoes().WebServices().SetAmbiente(TpcnTipoAmbiente::taHomologacao);
    auto& enviar = componente.WebServices().EnviarBlocoX();
    for (const auto& c : casos) {
        Gravar(ArquivoIniDoPrograma(), c.valores);
        // Writing no values may still leave a file behind, so it is removed to get the case of a
        // missing file.
        if (c.valores.empty()) {
            std::filesystem::remove(ArquivoIniDoPrograma());
        }
        // A URL that is only the suffix is not empty: the send is attempted and fails in transport.
        EXPECT_EQ(Executar(enviar), FalhaSemBackEnd) << c.nome;
        EXPECT_EQ(enviar.URL(), c.url) << c.nome;
    }
}

// Both files define the same key with different URLs, so the URL alone tells which file was read.
TEST_F(BlocoX, AnotherSettingsFileCanBeNamed) {
    const std::string outro = pasta.Em("outro.ini");
    Gravar(outro, {{"CONFIG", "WSAmbiente", "H"}, {"URL", "SC-H", "https://outro"}});
    Gravar(ArquivoIniDoPrograma(), {{"CONFIG", "WSAmbiente", "H"}, {"URL", "SC-H", "https://proprio"}});
    auto& consultar = componente.WebServices().ConsultarBlocoX();

    componente.DefinirArquivoDeConfiguracoes(outro);
    EXPECT_EQ(componente.ArquivoDeConfiguracoes(), outro);
    Executar(consultar);
    EXPECT_EQ(consultar.URL(), "https://outro?op=Consultar");

    // An empty name goes back to the file beside the executable.
    componente.DefinirArquivoDeConfiguracoes("");
    Executar(consultar);
    EXPECT_EQ(consultar.URL(), "https://proprio?op=Consultar");
}

// The content between the tags of the operation's response element is taken, its entities are
// decoded and its ends are trimmed. Tag names match in any letter case and with an ns2 prefix. The
// ampersand is decoded first and once: "&amp;lt;" becomes "&lt;" and then "<", while "&amp;amp;"
// stops at "&amp;". The inner EnviarResult wrapper stays in the result.
TEST_F(BlocoX, ReplyContentIsExtractedDecodedAndTrimmed) {
    struct Case {
        const char* nome;
        std::string resposta, retorno;
    } casos[] = {
        {"the service's usual reply",
         "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/"
         "soap-envelope\"><soap:Body><EnviarResponse "
         "xmlns=\"http://tempuri.org/\"><EnviarResult>&lt;Resposta "
         "Versao=\"1.0\"&gt;&lt;Recibo&gt;123&lt;/Recibo&gt;&lt;/Resposta&gt;</EnviarResult></EnviarResponse>"
         "</soap:Body></soap:Envelope>",
         "<EnviarResult><Resposta Versao=\"1.0\"><Recibo>123</Recibo></Resposta></EnviarResult>"},
        {"ns2 prefix", "<ns2:EnviarResponse xmlns:ns2=\"x\">conteudo</ns2:EnviarResponse>", "conteudo"},
        {"NS2 prefix in upper case", "<NS2:enviarresponse>conteudo</NS2:ENVIARRESPONSE>", "conteudo"},
        {"element name in another case", "<enviarRESPONSE>x</enviarresponse>", "x"},
        {"escaped ampersand before lt", "<EnviarResponse>a &amp;lt; b &amp;amp; c</EnviarResponse>",
         "a < b &amp; c"},
        {"trimmed", "<EnviarResponse>\r\n\t <r>1</r> \n</EnviarResponse>", "<r>1</r>"},
        {"no reply element", "<soap:Fault>erro</soap:Fault>", ""},
        {"empty reply element", "<EnviarResponse>  </EnviarResponse>", ""},
        {"another operation's element", "<ConsultarResponse>x</ConsultarResponse>", ""},
    };
    Gravar(ArquivoIniDoPrograma(), {{"URL", "SC-P", "https://sc-p"}});
    for (const auto& c : casos) {
        // A new request for each case, so an empty Retorno cannot be a leftover and a filled one
        // cannot come from the case before.
        ComResposta<TEnviarBlocoX> enviar(componente);
        enviar.resposta = c.resposta;
        // Executar reports success only when some content was extracted. A fault, an empty element
        // or another operation's element gives false without raising an error, and the raw reply
        // stays readable for diagnosis.
        EXPECT_EQ(enviar.Executar(), !c.retorno.empty()) << c.nome;
        EXPECT_EQ(enviar.Retorno(), c.retorno) << c.nome;
        EXPECT_EQ(enviar.RespostaBruta(), c.resposta) << c.nome;
    }
}

TEST_F(BlocoX, EachRequestReadsItsOwnReplyElement) {
    Gravar(ArquivoIniDoPrograma(), {{"URL", "SC-P", "https://sc-p"}});
    const std::string resposta = "<EnviarResponse>e</EnviarResponse><ConsultarResponse>c</ConsultarResponse>"
                                 "<ValidarResponse>v</ValidarResponse>";
    ComResposta<TEnviarBlocoX> enviar(componente);
    ComResposta<TConsultarBlocoX> consultar(componente);
    ComResposta<TValidarBlocoX> validar(componente);
    struct Case {
        TDFeWebService* r;
        std::string retorno;
    } casos[] = {{&enviar, "e"}, {&consultar, "c"}, {&validar, "v"}};
    // All three get the same text with all three elements, so only the choice of element can make
    // the results differ.
    enviar.resposta = consultar.resposta = validar.resposta = resposta;
    for (const auto& c : casos) {
        EXPECT_TRUE(c.r->Executar());
        EXPECT_EQ(c.r->Retorno(), c.retorno);
    }
}

TEST_F(BlocoX, RetornoIsEmptyAfterAFailedExecution) {
    Gravar(ArquivoIniDoPrograma(), {{"URL", "SC-P", "https://sc-p"}});
    ComResposta<TConsultarBlocoX> consultar(componente);
    consultar.Recibo = "123";
    consultar.resposta = "<ConsultarResponse>ok</ConsultarResponse>";
    // A success comes first, so that there is a Retorno for the failed execution to lose.
    ASSERT_TRUE(consultar.Executar());
    EXPECT_EQ(consultar.Retorno(), "ok");

    consultar.falhar = true;
    try {
        consultar.Executar();
        // Reached only if Executar returns normally; without it a missing exception would pass
        // unnoticed.
        FAIL() << "a failed transport raised nothing";
    } catch (const EDUZeDFeException& e) {
        EXPECT_STREQ(e.what(), "\r\nsem conexão");
    }
    EXPECT_EQ(consultar.Retorno(), "");
    EXPECT_EQ(consultar.RespostaBruta(), "");
    EXPECT_EQ(consultar.Recibo, "123") << "the input fields keep their values";
}

TEST_F(BlocoX, NoRequestOrReplyFileIsEverSaved) {
    Gravar(ArquivoIniDoPrograma(), {{"URL", "SC-P", "https://sc-p"}});
    const std::string docs = pasta.Em("docs");
    // A folder is named and the saving switches used here are turned on, so a file would be
    // expected if these requests saved at all. Saving would first have to create the folder, so
    // its absence is enough proof.
    componente.Configuracoes().Arquivos().SetPathSalvar(docs);
    componente.Configuracoes().Geral().SetSalvar(true);
    componente.Configuracoes().WebServices().SetSalvar(true);
    ComResposta<TEnviarBlocoX> enviar(componente);
    enviar.XML = "<ReducaoZ/>";
    enviar.resposta = "<EnviarResponse>ok</EnviarResponse>";
    EXPECT_TRUE(enviar.Executar());
    EXPECT_FALSE(std::filesystem::exists(docs));
}

} // namespace

// A caller that only wants the answer keeps no copy of the document once it has it, whether the
// exchange answered or failed; without the release the texts stay readable, as before.
TEST_F(BlocoX, TheTextsOfAnExchangeGoWhenTheCallerReleasesThem) {
    Gravar(ArquivoIniDoPrograma(), {{"URL", "SC-P", "https://sc-p"}});
    // Far larger than a string's inline buffer, so the text has to live in heap memory that can be
    // seen to go.
    const std::string documento = "<Estoque>" + std::string(100000, 'x') + "<Signature/></Estoque>";
    // Being empty is not enough: clear() usually keeps the capacity, and 100000 bytes would stay
    // allocated. A capacity under 32 leaves room for the inline buffer of the common libraries and
    // nothing more.
    const auto vazio = [](const std::string& texto) { return texto.empty() && texto.capacity() < 32; };
    for (const bool falhar : {false, true}) {
        SCOPED_TRACE(falhar ? "failed exchange" : "answered exchange");
        ComResposta<TEnviarBlocoX> enviar(componente);
        ComResposta<TValidarBlocoX> validar(componente);
        enviar.resposta = "<EnviarResponse>recibo</EnviarResponse>";
        validar.resposta = "<ValidarResponse>ok</ValidarResponse>";
        enviar.falhar = validar.falhar = falhar;
        enviar.XML = validar.XML = documento;
        for (TDFeWebService* r :
             {static_cast<TDFeWebService*>(&enviar), static_cast<TDFeWebService*>(&validar)}) {
            // Declared outside the try block, because the answer has to outlive the release that
            // happens when the block is left.
            std::string retorno;
            try {
                // Its destructor runs at the end of the block and also when Executar throws, so
                // both ways out release the texts. It must stand before the call, and the answer
                // must be copied out before the block ends.
                const LiberarTextosAoSair liberar(*r);
                r->Executar();
                retorno = r->Retorno();
            } catch (const EDUZeDFeException&) {
                EXPECT_TRUE(falhar);
            }
            EXPECT_EQ(retorno.empty(), falhar);
            EXPECT_TRUE(vazio(r->Envelope()));
            EXPECT_TRUE(vazio(r->DadosMsg()));
            EXPECT_TRUE(vazio(r->RespostaBruta()));
            EXPECT_TRUE(vazio(r->Retorno()));
        }
        // XML belongs to the request classes and not to their common base, so it is checked here
        // through the objects. Though an input field, it is released too, whereas a failed
        // execution alone leaves the inputs as they were.
        EXPECT_TRUE(vazio(enviar.XML));
        EXPECT_TRUE(vazio(validar.XML));
    }
    ComResposta<TEnviarBlocoX> semLiberar(componente);
    semLiberar.resposta = "<EnviarResponse>recibo</EnviarResponse>";
    semLiberar.XML = documento;
    EXPECT_TRUE(semLiberar.Executar());
    // The run of x contains nothing to escape, so it appears in the envelope unchanged.
    EXPECT_NE(semLiberar.Envelope().find(std::string(100000, 'x')), std::string::npos);
    EXPECT_EQ(semLiberar.XML, documento);
}
