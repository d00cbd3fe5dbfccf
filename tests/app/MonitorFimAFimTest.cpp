// The monitor cycle through the real window, end to end: the settings file beside the program
// names a PFX certificate of the test PKI, the reception URL points at the local reception service
// (HTTPS on loopback, client certificate required, signatures checked with xmlsec1), and the
// folders shared with the point-of-sale software are real folders.
#include "AcessoAoPrincipal.h"
#include "AmbienteDeTeste.h"
#include "ApoioTransporte.h"
#include "ArquivoIni.h"
#include "ChaveSenha.h"
#include "DUZeDFeUtil.h"
#include "EstadoDoPrograma.h"
#include "ListaDeLog.h"
#include "LogDoPrograma.h"
#include "Plataforma.h"
#include "Processo.h"
#include "RespostaSoap.h"
#include "TRadioGroup.h"
#include "TextoGrandeDoPainel.h"
#include "TokensDeTeste.h"
#include "TravaDoMonitor.h"
#include "uPrincipal.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <regex>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string Linha(const std::string& tipo, const std::string& mensagem) {
    return "(" + tipo + ") " + Agora + " - " + mensagem;
}
std::string Info(const std::string& mensagem) {
    return Linha("info", mensagem);
}
std::string Erro(const std::string& mensagem) {
    return Linha("erro", mensagem);
}

const std::string Status101 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><RetStatus><status>101</status>"
                              "<msg>Servidor em Operacao</msg></RetStatus>";
const std::string Status201 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><RetStatus><status>201</status>"
                              "<msg>SEFAZ sem Web Service disponivel para Recepcao</msg></RetStatus>";
const std::string SemWebService = "SEFAZ sem Web Service disponível para recepção";
const std::string SemCertificado = "Sem Certificado digital configurado";
const std::string Erro302 = "302;Assinatura digital não realizada";
const std::string Falha303 = "Falha na Trasminssão para a SEFAZ.";
const std::string Gerado = "Arquivo retorno gerado em: ";

// What a send reports for a SOAP fault with status 500 and for a refused connection (curl's
// "couldn't connect"): the request passes the transport's message on after a line break.
const std::string Erro500 = "\r\nErro Interno: 0\r\nErro HTTP: 500";
// After the two codes, that the request was not sent and curl's explanation; its port and
// milliseconds are compared as P and N (SemMedidas).
const std::string PortaRecusada =
    "\r\nErro Interno: 7\r\nErro HTTP: 500\r\nErro: Requisição não enviada.\r\n7 - Couldn't connect to "
    "server: Failed to "
    "connect to 127.0.0.1 port P after N ms: Couldn't connect to server";
const std::string RespostaVazia = "Resposta vazia do WebService.";

// What curl measured in a connection failure (the port tried, the milliseconds it took), made
// the same for every run.
std::string SemMedidas(const std::string& texto) {
    return std::regex_replace(texto, std::regex(" port [0-9]+ after [0-9]+ ms"), " port P after N ms");
}
const std::string SenhaErrada =
    "Erro ao ler informações do Certificado.\r\nProvavelmente a senha está errada";

std::string Documento(const std::string& nome) {
    return LerArquivoTeste(DadoDeTeste(nome));
}

std::string SemQuebras(std::string texto) {
    std::erase(texto, '\r');
    std::erase(texto, '\n');
    return texto;
}

// A message as one log line shows it: each run of line breaks one space, none at either end.
std::string NumaLinha(const std::string& texto) {
    return std::regex_replace(std::regex_replace(texto, std::regex("^[\r\n]+|[\r\n]+$"), ""),
                              std::regex("[\r\n]+"), " ");
}

// The processing situation the local service answers a document it takes with.
const std::string Processado = "Situação do processamento: 1 - Processado";

// The message element of a document without its line breaks, as it must be found inside the
// signed one (which has none).
std::string Mensagem(const std::string& documento) {
    const auto inicio = documento.find("<Mensagem>");
    const auto fim = documento.rfind("</Mensagem>");
    return SemQuebras(documento.substr(inicio, fim + std::string("</Mensagem>").size() - inicio));
}

// A loopback port that nothing listens on: bound for a moment by this process, then released.

// What the settings file holds for one run of the program.
struct Configuracao {
    std::string tipo = "OPENSSL"; // "CONFIG"/"Tipo"
    std::string certificado = Pki("ecnpj.pfx");
    std::string senha = "senha-teste";
    std::string ambiente = "H";
    std::string url;    // "URL"/"SC-H"
    std::string modulo; // "Certificado"/"ModuloPKCS11"; empty: not written
};

// Where the input file ends after the cycle.
enum class Destino { Apagado, BackupOriginal, BackupAssinado };
// What reached the reception service: nothing; a request answered by a programmed misbehaviour
// (only the request body is stored); a document received and its signature checked.
enum class NoServico { Nada, Interceptado, Recebido };

// Members are public: the case tables reach them through a reference to the fixture.
class MonitorFimAFim : public AmbienteDoPrograma {
public:
    // One file through one cycle, and everything the cycle leaves behind.
    struct Caso {
        const char* caso;
        std::string nome;
        std::string conteudo;
        std::function<void(MonitorFimAFim&)> preparar; // settings and service, before the start
        std::string resposta;                          // the one file written in the return folder
        std::string conteudoResposta;                  // its bytes, unless it is the service's receipt
        bool recibo;
        std::vector<std::string> log; // after the two lines that open the file, oldest first
        Destino destino;
        NoServico noServico;
    };

    void SetUp() override {
        AmbienteDoPrograma::SetUp();
        envio = (pasta / "envio").string();
        retorno = (pasta / "retorno").string();
        backup = (pasta / "Enviados").string();
        configuracao.url = servico.Url();
    }
    void TearDown() override {
        janela.reset();
        EXPECT_EQ(dialogos.erros, std::vector<std::string>{}) << "error box not expected by the test";
        AmbienteDoPrograma::TearDown();
    }

    [[nodiscard]] std::string Em(const std::string& pastaDada, const std::string& nome) const {
        return pastaDada + Plataforma::DelimitadorDePasta + nome;
    }
    [[nodiscard]] std::string Assinados() const { return Em(envio, "Assinado"); }

    void GravarIni() {
        fs::remove(ArquivoIniDoPrograma());
        ArquivoIni ini(ArquivoIniDoPrograma());
        ini.GravarTexto("CONFIG", "Certificado", configuracao.certificado);
        ini.GravarTexto("CONFIG", "Tipo", configuracao.tipo);
        ini.GravarTexto("CONFIG", "WSAmbiente", configuracao.ambiente);
        ini.GravarTexto("CONFIG", "WSUF", "SC");
        GravarSenha(ini, "Certificado", "Senha", configuracao.senha, ChaveDeEmbaralhamentoDeSenha());
        ini.GravarTexto("Certificado", "ArquivoCA", Pki("ca.pem"));
        if (!configuracao.modulo.empty()) {
            ini.GravarTexto("Certificado", "ModuloPKCS11", configuracao.modulo);
        }
        ini.GravarTexto("Monitor", "PastaEnvio", envio);
        ini.GravarTexto("Monitor", "PastaRetorno", retorno);
        ini.GravarTexto("Monitor", "PastaBackup", backup);
        ini.GravarTexto("URL", "SC-H", configuracao.url);
    }

    // The program starts with the settings written: monitoring on, as after every start.
    TfrmPrincipal& Iniciar() {
        janela.reset();
        GravarIni();
        janela = std::make_unique<TfrmPrincipal>(dialogos, [] { return true; });
        return *janela;
    }

    void Ciclo() { AcessoAoPrincipal::DispararTimer1(*janela); }

    // A file the point-of-sale software finished writing a while ago.
    void Soltar(const std::string& nome, const std::string& conteudo) const {
        fs::create_directories(envio);
        const std::string caminho = Em(envio, nome);
        Plataforma::GravarArquivoAtomico(caminho, conteudo);
        fs::last_write_time(caminho, fs::file_time_type::clock::now() - std::chrono::seconds(5));
    }

    [[nodiscard]] int LinhasDoLog() const { return janela->lbLog->count(); }
    // The lines added since the log held the given number of lines, oldest first.
    [[nodiscard]] std::vector<std::string> LogDesde(int linhasAntes) const {
        std::vector<std::string> linhas;
        for (int i = janela->lbLog->count() - linhasAntes - 1; i >= 0; --i) {
            linhas.push_back(janela->lbLog->texto(i).toStdString());
        }
        return linhas;
    }
    [[nodiscard]] std::vector<std::string> Abertura(const std::string& nome) const {
        return {Info("Exportando arquivo " + nome + "..."),
                Info("Verificando WebService\\Certificado instalado...")};
    }

    // The lines of a file signed and sent to the end, after the two that open it.
    [[nodiscard]] std::vector<std::string> Transmitido(const std::string& nome, const std::string& resposta,
                                                       const std::string& tipo = "Redução Z") const {
        return {Info("Assinando arquivo de " + tipo + ": " + Em(envio, nome)),
                Info("Arquivo Assinado!"),
                Info("Transmitindo Arquivo para a SEFAZ..."),
                Info("Arquivo Transmitido para a SEFAZ."),
                Info(Processado),
                Info(Gerado + Em(retorno, resposta))};
    }

    static std::vector<std::string> Arquivos(const std::string& pastaDada) {
        std::vector<std::string> nomes;
        std::error_code erro;
        for (const auto& e : fs::directory_iterator(pastaDada, erro)) {
            // The monitor's own lock, while it holds the outbox.
            if (e.path() != fs::path(ArquivoDaTravaDoMonitor(fs::path(pastaDada).parent_path().string()))) {
                nomes.push_back(e.path().filename().string());
            }
        }
        std::sort(nomes.begin(), nomes.end());
        return nomes;
    }

    // The independent verdict on a signed file: xmlsec1 with the test CA as the only trust.
    static void ConferirComXmlsec1(const std::string& caminho) {
        std::string saida;
        EXPECT_EQ(ExecutarPrograma({"xmlsec1", "--verify", "--trusted-pem", Pki("ca.pem"), caminho}, saida),
                  0)
            << saida;
    }

    [[nodiscard]] std::string Recebido(const Registro& registro, const std::string& sufixo) {
        return LerArquivoTeste(servico->Arquivos().Caminho(registro.numero, sufixo));
    }

    void ConferirMonitoramentoLigado() const {
        EXPECT_TRUE(janela->Timer1->isActive());
        EXPECT_EQ(janela->FlagDeMonitoramento(), 1);
        EXPECT_EQ(janela->btnIniciarTimer->text().toStdString(), "Parar Monitoramento da Pasta");
    }

    void Executar(const Caso& caso) {
        SCOPED_TRACE(caso.caso);
        for (const auto& p : {envio, retorno, backup}) {
            fs::remove_all(p);
        }
        configuracao = Configuracao{};
        configuracao.url = servico.Url();
        servico->Falhas().Limpar();
        if (caso.preparar) {
            caso.preparar(*this);
        }
        Iniciar();
        // A copy of the same name from an earlier day waits in the backup folder: it stays, and
        // this file's copy goes beside it under a suffixed name ("-2" before ".xml"); a status
        // request, never kept, removes it.
        fs::create_directories(backup);
        Plataforma::GravarArquivoAtomico(Em(backup, caso.nome), "copia antiga");
        const std::size_t fimDoNome =
            Minusculas(caso.nome).ends_with(".xml") ? caso.nome.size() - 4 : caso.nome.size();
        const std::string copia = caso.nome.substr(0, fimDoNome) + "-2" + caso.nome.substr(fimDoNome);
        std::vector<std::string> noBackup{caso.nome, copia};
        std::sort(noBackup.begin(), noBackup.end());
        Soltar(caso.nome, caso.conteudo);
        const int linhasAntes = LinhasDoLog();
        const size_t pedidosAntes = servico->Registros().size();

        Ciclo();

        std::vector<std::string> log = Abertura(caso.nome);
        log.insert(log.end(), caso.log.begin(), caso.log.end());
        if (caso.destino != Destino::Apagado) {
            // Said when the copy is made, before the status check's lines that follow the cycle.
            const auto depois =
                std::ranges::find_if(log, [](const std::string& l) { return l.starts_with("(aviso)"); });
            log.insert(depois, Info("J\xC3\xA1 h\xC3\xA1 outro " + caso.nome +
                                    " na pasta de backup: esta c\xC3\xB3pia fica em " + Em(backup, copia)));
        }
        std::vector<std::string> linhas = LogDesde(linhasAntes);
        std::ranges::transform(linhas, linhas.begin(), SemMedidas);
        EXPECT_EQ(linhas, log);

        ASSERT_EQ(Arquivos(retorno), std::vector<std::string>{caso.resposta});
        const std::string resposta = SemMedidas(LerArquivoTeste(Em(retorno, caso.resposta)));
        const auto registros = servico->Registros();
        ASSERT_EQ(registros.size(), pedidosAntes + (caso.noServico == NoServico::Nada ? 0 : 1));
        if (caso.recibo) {
            const Registro& r = registros.back();
            EXPECT_EQ(r.operacao, "Enviar");
            EXPECT_EQ(r.recibo.size(), 36U);
            EXPECT_EQ(resposta, DocumentoResposta({r.recibo, 1, "Processado",
                                                   "Arquivo recebido e processado com sucesso."}));
            EXPECT_EQ(resposta.rfind("<Resposta Versao=\"1.0\"><Recibo>" + r.recibo + "</Recibo>", 0), 0U);
        } else {
            EXPECT_EQ(resposta, caso.conteudoResposta);
        }

        EXPECT_EQ(Arquivos(envio), std::vector<std::string>{"Assinado"});
        EXPECT_EQ(Arquivos(Assinados()), std::vector<std::string>{});
        switch (caso.destino) {
        case Destino::Apagado:
            EXPECT_EQ(Arquivos(backup), std::vector<std::string>{});
            break;
        case Destino::BackupOriginal:
            ASSERT_EQ(Arquivos(backup), noBackup);
            EXPECT_EQ(LerArquivoTeste(Em(backup, caso.nome)), "copia antiga");
            EXPECT_EQ(LerArquivoTeste(Em(backup, copia)), caso.conteudo);
            break;
        case Destino::BackupAssinado: {
            ASSERT_EQ(Arquivos(backup), noBackup);
            EXPECT_EQ(LerArquivoTeste(Em(backup, caso.nome)), "copia antiga");
            const std::string assinado = LerArquivoTeste(Em(backup, copia));
            ConferirComXmlsec1(Em(backup, copia));
            EXPECT_NE(SemQuebras(assinado).find(Mensagem(caso.conteudo)), std::string::npos) << assinado;
            EXPECT_EQ(janela->edtArqBlocoX->text().toStdString(), Em(envio, caso.nome));
            if (caso.noServico == NoServico::Recebido) {
                EXPECT_EQ(Recebido(registros.back(), "Enviar.xml"), assinado);
            } else if (caso.noServico == NoServico::Interceptado) {
                EXPECT_EQ(Recebido(registros.back(), "requisicao.xml"), EnvelopeEnviar(assinado));
            }
            break;
        }
        }
        ConferirMonitoramentoLigado();
    }

    ServicoDeTeste servico;
    DialogosRoteirizados dialogos;
    Configuracao configuracao;
    std::string envio, retorno, backup;
    std::unique_ptr<TfrmPrincipal> janela;
};

// Lets the event loop run (the real Timer1) until the condition holds or the deadline passes.
bool EsperarAte(const std::function<bool()>& condicao, int milissegundos) {
    const QDeadlineTimer limite(milissegundos);
    while (!condicao() && !limite.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return condicao();
}

} // namespace

TEST_F(MonitorFimAFim, CadaDesfechoDeUmArquivo) {
    const std::string z = Documento("reducaoz-linha-unica.xml");
    const std::string estoque = Documento("estoque-indentado.xml");
    const std::string desconhecido = "<NotaFiscal><Mensagem>x</Mensagem></NotaFiscal>";
    const auto semUrl = [](MonitorFimAFim& t) { t.configuracao.ambiente = "P"; };
    // The status check after the cycle finds the missing address CRITICAL and says so once.
    const std::string criticoSemUrl = Linha(
        "aviso", "Situa\xC3\xA7\xC3\xA3o cr\xC3\xADtica: Sem endere\xC3\xA7o do servi\xC3\xA7o para SC em "
                 "Produ\xC3\xA7\xC3\xA3o: grave URL/SC-P no arquivo de configura\xC3\xA7\xC3\xB5"
                 "es.");
    const auto semCertificado = [](MonitorFimAFim& t) { t.configuracao.certificado = ""; };
    const std::string assinandoZ = Info("Assinando arquivo de Redução Z: " + Em(envio, "Z.xml"));
    const std::vector<std::string> transmitido = Transmitido("Z.xml", "Z-ret.xml");
    const auto falhaNaTransmissao = [&](const std::string& mensagem) {
        return std::vector<std::string>{
            assinandoZ, Info("Arquivo Assinado!"), Info("Transmitindo Arquivo para a SEFAZ..."),
            Info(Falha303 + " " + NumaLinha(mensagem)), Info(Gerado + Em(retorno, "Z.err"))};
    };
    const Caso casos[] = {
        {"status, sem URL",
         "PDV01-status.xml",
         "",
         semUrl,
         "PDV01-status-ret.xml",
         Status201,
         false,
         {Info("Retornando Status"), Info(Gerado + Em(retorno, "PDV01-status-ret.xml")), criticoSemUrl},
         Destino::Apagado,
         NoServico::Nada},
        {"status, sem certificado",
         "PDV01-status.xml",
         "",
         semCertificado,
         "PDV01-status.err",
         "301;" + SemCertificado,
         false,
         {Info("Retornando Status"), Info(Gerado + Em(retorno, "PDV01-status.err"))},
         Destino::Apagado,
         NoServico::Nada},
        {"status, pronto",
         "PDV01-status.xml",
         "",
         nullptr,
         "PDV01-status-ret.xml",
         Status101,
         false,
         {Info("Retornando Status"), Info(Gerado + Em(retorno, "PDV01-status-ret.xml"))},
         Destino::Apagado,
         NoServico::Nada},
        {"sem URL",
         "Z.xml",
         z,
         semUrl,
         "Z.err",
         "201;" + SemWebService,
         false,
         {Info(SemWebService + " (preencha URL/SC-P no arquivo de configura\xC3\xA7\xC3\xB5"
                               "es)"),
          Info(Gerado + Em(retorno, "Z.err")), criticoSemUrl},
         Destino::BackupOriginal,
         NoServico::Nada},
        {"sem certificado",
         "Z.xml",
         z,
         semCertificado,
         "Z.err",
         "301;" + SemCertificado,
         false,
         {Erro(SemCertificado), Info(Gerado + Em(retorno, "Z.err"))},
         Destino::BackupOriginal,
         NoServico::Nada},
        {"conteúdo desconhecido",
         "Z.xml",
         desconhecido,
         nullptr,
         "Z.err",
         Erro302 + "\r\nFormato de Arquivo Desconhecido",
         false,
         {Erro("Formato de Arquivo Desconhecido: " + Em(envio, "Z.xml")),
          Info(Gerado + Em(retorno, "Z.err"))},
         Destino::BackupOriginal,
         NoServico::Nada},
        {"senha errada",
         "Z.xml",
         z,
         [](MonitorFimAFim& t) { t.configuracao.senha = "senha-errada"; },
         "Z.err",
         Erro302 + "\r\n" + SenhaErrada,
         false,
         {assinandoZ, Info("Falha na Assinatura do Arquivo. " + NumaLinha(SenhaErrada)),
          Info(Gerado + Em(retorno, "Z.err")),
          // Every file would fail so: the status check after the cycle finds it CRITICAL.
          Linha("aviso", "Situa\xC3\xA7\xC3\xA3o cr\xC3\xADtica: Certificado digital ileg\xC3\xADvel: " +
                             SubstituirTodos(SenhaErrada, "\r\n", " "))},
         Destino::BackupOriginal,
         NoServico::Nada},
        {"serviço responde 500", "Z.xml", z,
         [](MonitorFimAFim& t) {
             t.servico->Falhas().Programar({TipoFalha::Erro500, 0});
         },
         "Z.err", "303;" + Falha303 + "\r\n" + Erro500, false, falhaNaTransmissao(Erro500),
         Destino::BackupAssinado, NoServico::Interceptado},
        {"URL numa porta fechada", "Z.xml", z,
         [](MonitorFimAFim& t) {
             t.configuracao.url =
                 "https://127.0.0.1:" + std::to_string(PortaFechada()) + "/wsDfeSiv/Recepcao.asmx";
         },
         "Z.err", "303;" + Falha303 + "\r\n" + PortaRecusada, false, falhaNaTransmissao(PortaRecusada),
         Destino::BackupAssinado, NoServico::Nada},
        {"resposta vazia", "Z.xml", z,
         [](MonitorFimAFim& t) {
             t.servico->Falhas().Programar({TipoFalha::CorpoVazio, 0});
         },
         "Z.err", "303;" + Falha303 + "\r\n" + RespostaVazia, false, falhaNaTransmissao(RespostaVazia),
         Destino::BackupAssinado, NoServico::Interceptado},
        {"sucesso, Redução Z", "Z.xml", z, nullptr, "Z-ret.xml", "", true, transmitido,
         Destino::BackupAssinado, NoServico::Recebido},
        {"sucesso, Estoque em várias linhas", "E.xml", estoque, nullptr, "E-ret.xml", "", true,
         Transmitido("E.xml", "E-ret.xml", "Estoque"), Destino::BackupAssinado, NoServico::Recebido},
    };
    for (const auto& caso : casos) {
        Executar(caso);
    }
}

TEST_F(MonitorFimAFim, NomesEConteudosIncomuns) {
    const std::string z = Documento("reducaoz-linha-unica.xml");
    // The Estoque closing tag sits in a comment of a Reducao Z: the Reducao Z test comes first.
    std::string ambos = z;
    ambos.replace(ambos.rfind("</ReducaoZ>"), std::string::npos, "<!-- anterior: </ESTOQUE> --></ReducaoZ>");
    const Caso casos[] = {
        // The status test ignores case; the ".xml" of the answer's name does not.
        {"A-STATUS.XML",
         "A-STATUS.XML",
         "",
         nullptr,
         "A-STATUS.XML",
         Status101,
         false,
         {Info("Retornando Status"), Info(Gerado + Em(retorno, "A-STATUS.XML"))},
         Destino::Apagado,
         NoServico::Nada},
        {"B.XML", "B.XML", z, nullptr, "B.XML", "", true, Transmitido("B.XML", "B.XML"),
         Destino::BackupAssinado, NoServico::Recebido},
        {"a.xml.xml transmitido", "a.xml.xml", z, nullptr, "a-ret.xml-ret.xml", "", true,
         Transmitido("a.xml.xml", "a-ret.xml-ret.xml"), Destino::BackupAssinado, NoServico::Recebido},
        {"a.xml.xml desconhecido",
         "a.xml.xml",
         "<Outro/>",
         nullptr,
         "a.err.err",
         Erro302 + "\r\nFormato de Arquivo Desconhecido",
         false,
         {Erro("Formato de Arquivo Desconhecido: " + Em(envio, "a.xml.xml")),
          Info(Gerado + Em(retorno, "a.err.err"))},
         Destino::BackupOriginal,
         NoServico::Nada},
        {"as duas marcas de fechamento", "ambos.xml", ambos, nullptr, "ambos-ret.xml", "", true,
         Transmitido("ambos.xml", "ambos-ret.xml"), Destino::BackupAssinado, NoServico::Recebido},
    };
    for (const auto& caso : casos) {
        Executar(caso);
    }
}

TEST_F(MonitorFimAFim, TresArquivosEmTresCiclosNaOrdemDosNomes) {
    Iniciar();
    const std::string z = Documento("reducaoz-linha-unica.xml");
    const auto comCrz = [&](const std::string& crz) {
        std::string documento = z;
        documento.replace(documento.find("<CRZ>412</CRZ>"), 14, "<CRZ>" + crz + "</CRZ>");
        return documento;
    };
    Soltar("c.xml", comCrz("3"));
    Soltar("a.xml", comCrz("1"));
    Soltar("b.xml", comCrz("2"));
    const std::string nomes[] = {"a.xml", "b.xml", "c.xml"};
    const std::string respostas[] = {"a-ret.xml", "b-ret.xml", "c-ret.xml"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(nomes[i]);
        const int linhasAntes = LinhasDoLog();
        Ciclo();
        std::vector<std::string> log = Abertura(nomes[i]);
        const auto resto = Transmitido(nomes[i], respostas[i]);
        log.insert(log.end(), resto.begin(), resto.end());
        EXPECT_EQ(LogDesde(linhasAntes), log);
        // The listing of this cycle: the file handled and those still waiting.
        std::vector<std::string> listados;
        for (int j = 0; j < janela->LBDiretorio->count(); ++j) {
            listados.push_back(janela->LBDiretorio->item(j)->text().toStdString());
        }
        EXPECT_EQ(listados, std::vector<std::string>(std::begin(nomes) + i, std::end(nomes)));
        const auto registros = servico->Registros();
        ASSERT_EQ(registros.size(), static_cast<size_t>(i + 1));
        EXPECT_NE(Recebido(registros.back(), "Enviar.xml").find("<CRZ>" + std::to_string(i + 1) + "</CRZ>"),
                  std::string::npos);
        EXPECT_EQ(Arquivos(retorno),
                  std::vector<std::string>(std::begin(respostas), std::begin(respostas) + i + 1));
        ConferirMonitoramentoLigado();
    }
    EXPECT_EQ(Arquivos(backup), std::vector<std::string>(std::begin(nomes), std::end(nomes)));
    EXPECT_EQ(Arquivos(envio), std::vector<std::string>{"Assinado"});

    // Nothing waits: a cycle logs nothing, writes nothing, sends nothing.
    const int linhasAntes = LinhasDoLog();
    Ciclo();
    EXPECT_EQ(LogDesde(linhasAntes), std::vector<std::string>{});
    EXPECT_EQ(servico->Registros().size(), 3U);
    EXPECT_EQ(Arquivos(retorno).size(), 3U);
    ConferirMonitoramentoLigado();
}

// A document larger than the pane takes goes through the cycle whole: signed, sent, checked by
// the service; the pane shows its first part and the notice, the window reads it back whole.
TEST_F(MonitorFimAFim, EstoqueGrandeEMostradoEmParteEEnviadoInteiro) {
    Iniciar();
    Soltar("E.xml", EstoqueGrande(TextoGrandeDoPainel::LimiteDoPainel + 64 * 1024));
    Ciclo();
    const auto registros = servico->Registros();
    ASSERT_EQ(registros.size(), 1U);
    EXPECT_EQ(registros[0].situacao, 1); // the service's xmlsec1 accepted the signature
    EXPECT_EQ(Arquivos(backup), std::vector<std::string>{"E.xml"});
    ConferirComXmlsec1(Em(backup, "E.xml"));
    const std::string assinado = NormalizarQuebrasCrLf(LerArquivoTeste(Em(backup, "E.xml")));
    ASSERT_GT(assinado.size(), TextoGrandeDoPainel::LimiteDoPainel);
    EXPECT_TRUE(Recebido(registros[0], "Enviar.xml") == assinado);
    EXPECT_TRUE(AcessoAoPrincipal::TextoAssinado(*janela) == assinado);

    const std::string painel = NormalizarQuebrasCrLf(janela->memArqAssinado->toPlainText().toStdString());
    const std::string aviso =
        "\r\n[... documento com " + std::to_string(assinado.size()) + " bytes; exibidos os primeiros ";
    const std::size_t onde = painel.rfind(aviso);
    ASSERT_NE(onde, std::string::npos)
        << painel.substr(painel.size() - std::min<std::size_t>(painel.size(), 200));
    EXPECT_LE(onde, TextoGrandeDoPainel::TamanhoDaAmostra);
    EXPECT_EQ(painel.substr(onde + aviso.size()), std::to_string(onde) + "]");
    EXPECT_TRUE(painel.substr(0, onde) == assinado.substr(0, onde));
    EXPECT_EQ(LerArquivoTeste(Em(retorno, "E-ret.xml")),
              DocumentoResposta(
                  {registros[0].recibo, 1, "Processado", "Arquivo recebido e processado com sucesso."}));
    EXPECT_EQ(AcessoAoPrincipal::TextoRetorno(*janela), LerArquivoTeste(Em(retorno, "E-ret.xml")));
    ConferirMonitoramentoLigado();
}

TEST_F(MonitorFimAFim, FalhaDeTransmissaoNaoEReenviada) {
    Iniciar();
    servico->Falhas().Programar({TipoFalha::Erro500, 0});
    Soltar("Z.xml", Documento("reducaoz-linha-unica.xml"));
    Ciclo();
    EXPECT_EQ(Arquivos(retorno), std::vector<std::string>{"Z.err"});
    EXPECT_EQ(Arquivos(backup), std::vector<std::string>{"Z.xml"});
    ConferirComXmlsec1(Em(backup, "Z.xml"));

    const int linhasAntes = LinhasDoLog();
    Ciclo();
    Ciclo();
    EXPECT_EQ(LogDesde(linhasAntes), std::vector<std::string>{});
    EXPECT_EQ(servico->Registros().size(), 1U);
    EXPECT_EQ(LerArquivoTeste(Em(retorno, "Z.err")), "303;" + Falha303 + "\r\n" + Erro500);
    EXPECT_EQ(Arquivos(retorno), std::vector<std::string>{"Z.err"});
    ConferirMonitoramentoLigado();
}

// The default mode with a certificate on a SoftHSM2 token, found through p11-kit's proxy as in
// the field: the file is signed with the token's key and goes on to transmission, which the
// store back-end does not offer yet (303).
TEST_F(MonitorFimAFim, ModoPadraoAssinaComCertificadoDoToken) {
    apoio::TokensDeTeste::Instancia();
    std::string serie;
    ASSERT_EQ(ExecutarPrograma({"openssl", "x509", "-noout", "-serial", "-in", Pki("ecnpj.pem")}, serie), 0);
    configuracao.tipo = "CAPICOM";
    configuracao.certificado = Aparar(serie.substr(serie.find('=') + 1));
    configuracao.senha = apoio::TokensDeTeste::PinA;
    Iniciar();
    Soltar("Z.xml", Documento("reducaoz-indentado.xml"));
    Ciclo();
    // Signed on the token and sent with the token's key as TLS client key.
    EXPECT_EQ(Arquivos(retorno), std::vector<std::string>{"Z-ret.xml"});
    const auto registros = servico->Registros();
    ASSERT_EQ(registros.size(), 1U);
    EXPECT_EQ(LerArquivoTeste(Em(retorno, "Z-ret.xml")),
              DocumentoResposta(
                  {registros[0].recibo, 1, "Processado", "Arquivo recebido e processado com sucesso."}));
    EXPECT_EQ(registros[0].serieCliente, configuracao.certificado);
    EXPECT_EQ(Arquivos(backup), std::vector<std::string>{"Z.xml"});
    ConferirComXmlsec1(Em(backup, "Z.xml"));
    ConferirMonitoramentoLigado();
}

// A wrong PIN in the settings, with the module named there (pkcs11-spy in front of SoftHSM2,
// counting every call): over five ticks, each with a file to sign, the token sees one login.
TEST_F(MonitorFimAFim, PinErradoChegaAoTokenUmaVezEmCincoCiclos) {
    const auto& tokens = apoio::TokensDeTeste::Instancia();
    std::string serie;
    ASSERT_EQ(ExecutarPrograma({"openssl", "x509", "-noout", "-serial", "-in", Pki("ecnpj.pem")}, serie), 0);
    configuracao.tipo = "CAPICOM";
    configuracao.certificado = Aparar(serie.substr(serie.find('=') + 1));
    configuracao.senha = "0000";
    configuracao.modulo = apoio::TokensDeTeste::ModuloSpy();
    Iniciar();
    for (int ciclo = 1; ciclo <= 5; ++ciclo) {
        SCOPED_TRACE(ciclo);
        Soltar("Z.xml", Documento("reducaoz-linha-unica.xml"));
        Ciclo();
        const std::string resposta = LerArquivoTeste(Em(retorno, "Z.err"));
        EXPECT_EQ(resposta.rfind(Erro302 + "\r\nErro ao ler Chave do certificado: " +
                                     configuracao.certificado + "\r\nPIN incorreto.",
                                 0),
                  0U)
            << resposta;
        fs::remove(Em(retorno, "Z.err"));
    }
    EXPECT_EQ(tokens.ChamadasNoSpy("C_Login"), 1);
    ConferirMonitoramentoLigado();
}

TEST_F(MonitorFimAFim, PastaDeEnvioSobUmArquivoNaoParaOMonitoramento) {
    // A regular file where a parent folder should be: nothing can make the folder.
    Plataforma::GravarArquivoAtomico((pasta / "arquivo").string(), "x");
    envio = (pasta / "arquivo" / "envio").string();
    Iniciar();
    ConferirMonitoramentoLigado();
    const int linhasAntes = LinhasDoLog();
    Ciclo();
    Ciclo();
    // Said once, and shown in the tray, where the hidden window's user looks; the status check
    // after the first cycle finds both CRITICAL.
    const std::vector<std::string> faltam{"Falha ao criar pasta: " + envio,
                                          "Falha ao criar pasta: " + Em(envio, "Assinado")};
    const std::vector<std::string> criticos{"Situa\xC3\xA7\xC3\xA3o cr\xC3\xADtica: Pasta de envio " + envio +
                                                " n\xC3\xA3o existe e n\xC3\xA3o pode ser criada",
                                            "Situa\xC3\xA7\xC3\xA3o cr\xC3\xADtica: Pasta dos assinados " +
                                                Em(envio, "Assinado") +
                                                " n\xC3\xA3o existe e n\xC3\xA3o pode ser criada"};
    EXPECT_EQ(LogDesde(linhasAntes),
              (std::vector<std::string>{Erro(faltam[0]), Erro(faltam[1]), Linha("aviso", criticos[0]),
                                        Linha("aviso", criticos[1])}));
    // The CRITICAL causes found in one look share one notification.
    EXPECT_EQ(AcessoAoPrincipal::NotificacoesMostradas(*janela),
              (std::vector<std::string>{faltam[0], faltam[1], criticos[0] + "\n" + criticos[1]}));
    ConferirMonitoramentoLigado();
    // The other two folders are made all the same.
    EXPECT_TRUE(fs::is_regular_file(pasta / "arquivo"));
    EXPECT_TRUE(fs::is_directory(retorno));
    EXPECT_TRUE(fs::is_directory(backup));

    // The file gives way: the next tick makes the folders and takes the file waiting there.
    fs::remove(pasta / "arquivo");
    Soltar("Z.xml", Documento("reducaoz-linha-unica.xml"));
    const int linhasDepois = LinhasDoLog();
    Ciclo();
    const std::vector<std::string> log = LogDesde(linhasDepois);
    ASSERT_GE(log.size(), 2U);
    EXPECT_EQ(log[0], Info("Pasta disponível novamente: " + envio));
    EXPECT_EQ(log[1], Info("Pasta disponível novamente: " + Em(envio, "Assinado")));
    EXPECT_EQ(Arquivos(retorno), std::vector<std::string>{"Z-ret.xml"});
    EXPECT_EQ(servico->Registros().size(), 1U);
    ConferirMonitoramentoLigado();
    // The manual commands keep their meaning: stopped by the user, the timer stays off.
    janela->btnIniciarTimer->click();
    EXPECT_FALSE(janela->Timer1->isActive());
    EXPECT_EQ(janela->FlagDeMonitoramento(), 0);
    janela->btnIniciarTimer->click();
    ConferirMonitoramentoLigado();
}

// The service's answer arrives when it cannot be written where the point-of-sale software looks
// for it: kept beside the signed file, delivered by the first tick that can, never bought twice,
// also across a restart.
TEST_F(MonitorFimAFim, RespostaRecebidaQueNaoPodeSerGravadaEEntregueDepois) {
    struct Case {
        const char* caso;
        bool servicoFalha;
        std::string resposta;
    };
    for (const Case& c : {Case{"recibo", false, "Z-ret.xml"}, Case{"erro 500", true, "Z.err"}}) {
        SCOPED_TRACE(c.caso);
        for (const auto& p : {envio, retorno, backup}) {
            fs::remove_all(p);
        }
        const size_t pedidosAntes = servico->Registros().size();
        if (c.servicoFalha) {
            servico->Falhas().Programar({TipoFalha::Erro500, 0});
        }
        Iniciar();
        // A folder under the answer's name: no rename replaces it, not even root's.
        fs::create_directories(Em(retorno, c.resposta));
        Soltar("Z.xml", Documento("reducaoz-linha-unica.xml"));
        const int linhasAntes = LinhasDoLog();
        Ciclo();
        std::vector<std::string> log = LogDesde(linhasAntes);
        if (!c.servicoFalha) {
            ASSERT_GE(log.size(), 7U) << ::testing::PrintToString(log);
            EXPECT_EQ(log[6], Info(Processado));
            log.erase(log.begin() + 6);
        }
        ASSERT_EQ(log.size(), 7U) << ::testing::PrintToString(log);
        EXPECT_EQ(log[5], c.servicoFalha ? Info(Falha303 + " " + NumaLinha(Erro500))
                                         : Info("Arquivo Transmitido para a SEFAZ."));
        EXPECT_EQ(
            log[6].rfind(Erro("Falha ao gravar o retorno de " + Em(Assinados(), "Z.xml") +
                              ": Não foi possível gravar o arquivo \"" + Em(retorno, c.resposta) + "\"."),
                         0),
            0U)
            << log[6];
        ASSERT_EQ(servico->Registros().size(), pedidosAntes + 1);
        ConferirMonitoramentoLigado();

        Ciclo();
        Iniciar(); // a restart
        Ciclo();
        EXPECT_EQ(servico->Registros().size(), pedidosAntes + 1);
        EXPECT_EQ(Arquivos(backup), std::vector<std::string>{});

        fs::remove(Em(retorno, c.resposta));
        const int linhasDepois = LinhasDoLog();
        Ciclo();
        EXPECT_EQ(LogDesde(linhasDepois), std::vector<std::string>{Info(Gerado + Em(retorno, c.resposta))});
        const std::string resposta = LerArquivoTeste(Em(retorno, c.resposta));
        if (c.servicoFalha) {
            EXPECT_EQ(resposta, "303;" + Falha303 + "\r\n" + Erro500);
        } else {
            const Registro r = servico->Registros().back();
            EXPECT_EQ(resposta, DocumentoResposta({r.recibo, 1, "Processado",
                                                   "Arquivo recebido e processado com sucesso."}));
        }
        EXPECT_EQ(Arquivos(backup), std::vector<std::string>{"Z.xml"});
        ConferirComXmlsec1(Em(backup, "Z.xml"));
        EXPECT_EQ(Arquivos(Assinados()), std::vector<std::string>{});
        EXPECT_EQ(servico->Registros().size(), pedidosAntes + 1);
        ConferirMonitoramentoLigado();
    }
}

TEST_F(MonitorFimAFim, PedidoDeStatusRecarregaAsConfiguracoesSalvas) {
    Iniciar();
    // An edit in the window, not saved: a data file goes by the window's fields...
    janela->edtCertificado->clear();
    Soltar("Z.xml", Documento("reducaoz-linha-unica.xml"));
    Ciclo();
    EXPECT_EQ(LerArquivoTeste(Em(retorno, "Z.err")), "301;" + SemCertificado);

    // ...a status request reads the saved settings back first, and answers by them.
    Soltar("PDV01-status.xml", "");
    const int linhasAntes = LinhasDoLog();
    Ciclo();
    std::vector<std::string> log = Abertura("PDV01-status.xml");
    log.insert(log.end(), {Info("Retornando Status"), Info(Gerado + Em(retorno, "PDV01-status-ret.xml"))});
    EXPECT_EQ(LogDesde(linhasAntes), log);
    EXPECT_EQ(LerArquivoTeste(Em(retorno, "PDV01-status-ret.xml")), Status101);
    EXPECT_EQ(janela->edtCertificado->text().toStdString(), Pki("ecnpj.pfx"));
    EXPECT_EQ(Arquivos(envio), std::vector<std::string>{"Assinado"});
    EXPECT_EQ(Arquivos(backup), std::vector<std::string>{"Z.xml"});

    // The restored field is what the next data file is signed with.
    Soltar("Y.xml", Documento("reducaoz-linha-unica.xml"));
    Ciclo();
    EXPECT_EQ(Arquivos(retorno), (std::vector<std::string>{"PDV01-status-ret.xml", "Y-ret.xml", "Z.err"}));
    EXPECT_EQ(servico->Registros().size(), 1U);
    ConferirMonitoramentoLigado();
}

TEST_F(MonitorFimAFim, RetornoQueNaoPodeSerGravadoFicaNoLogEOMonitoramentoSegue) {
    // A folder named like the answer file: the answer cannot be written in its place.
    struct Case {
        const char* caso;
        std::string nome;
        std::string conteudo;
        bool servicoFalha;
        std::string pastaNoLugar;     // in the return folder
        std::vector<std::string> log; // after the two opening lines
        std::string ondeFica;         // where the input file stays
        std::string respostaDeErro;   // the error answer written instead, if one can be
    };
    const Case casos[] = {
        {"conteúdo desconhecido",
         "x.xml",
         "<Outro/>",
         false,
         "x.err",
         {Erro("Formato de Arquivo Desconhecido: " + Em(envio, "x.xml"))},
         Em(envio, "x.xml"),
         ""},
        {"pedido de status",
         "s-status.xml",
         "",
         false,
         "s-status-ret.xml",
         {Info("Retornando Status")},
         Em(envio, "s-status.xml"),
         "s-status.err"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        for (const auto& p : {envio, retorno, backup}) {
            fs::remove_all(p);
        }
        dialogos.erros.clear();
        Iniciar();
        fs::create_directories(Em(retorno, c.pastaNoLugar));
        if (c.servicoFalha) {
            servico->Falhas().Programar({TipoFalha::Erro500, 0});
        }
        Soltar(c.nome, c.conteudo);
        const int linhasAntes = LinhasDoLog();
        Ciclo();

        std::vector<std::string> log = Abertura(c.nome);
        log.insert(log.end(), c.log.begin(), c.log.end());
        const std::vector<std::string> linhas = LogDesde(linhasAntes);
        ASSERT_EQ(linhas.size(), log.size() + 2) << ::testing::PrintToString(linhas);
        EXPECT_EQ(std::vector<std::string>(linhas.begin(), linhas.begin() + static_cast<long>(log.size())),
                  log);
        // The failure and the failed error answer are logged; no box, and monitoring goes on.
        const std::string naoGravou =
            "Não foi possível gravar o arquivo \"" + Em(retorno, c.pastaNoLugar) + "\"";
        EXPECT_EQ(linhas[log.size()].rfind(Erro("Falha no arquivo " + c.ondeFica + ": " + naoGravou), 0), 0U)
            << linhas[log.size()];
        if (c.respostaDeErro.empty()) {
            EXPECT_EQ(
                linhas[log.size() + 1].rfind(Erro("Falha ao gravar o retorno de " + c.ondeFica + ": "), 0),
                0U)
                << linhas[log.size() + 1];
        } else {
            EXPECT_EQ(linhas[log.size() + 1], Info(Gerado + Em(retorno, c.respostaDeErro)));
            // Its reason is why the answer could not be written.
            EXPECT_EQ(LerArquivoTeste(Em(retorno, c.respostaDeErro)).rfind(Erro302 + "\r\n" + naoGravou, 0),
                      0U);
        }
        EXPECT_TRUE(dialogos.erros.empty());
        EXPECT_TRUE(janela->Timer1->isActive());
        EXPECT_EQ(janela->FlagDeMonitoramento(), 1);
        EXPECT_TRUE(fs::is_regular_file(c.ondeFica));
        // Passed over by the next cycles: nothing more is logged for it.
        const int linhasDepois = LinhasDoLog();
        Ciclo();
        EXPECT_EQ(LogDesde(linhasDepois), std::vector<std::string>{});
        EXPECT_EQ(Arquivos(backup), std::vector<std::string>{});
        std::vector<std::string> noRetorno{c.pastaNoLugar};
        if (!c.respostaDeErro.empty()) {
            noRetorno.push_back(c.respostaDeErro);
        }
        std::sort(noRetorno.begin(), noRetorno.end());
        EXPECT_EQ(Arquivos(retorno), noRetorno);
    }
    dialogos.erros.clear();
}

// A writer that keeps its file open and pauses longer than a file needs to be old enough: while
// the outbox is watched it is never taken half-written, however often the folder is looked at.
TEST_F(MonitorFimAFim, UmEscritorQuePausaComOArquivoAbertoNuncaPerdeOArquivoPelaMetade) {
    const std::string documento = Documento("reducaoz-linha-unica.xml");
    // The outbox is there before the program starts, so the watch is on before the writer opens
    // its file (an open made before the watch began is not seen, and the time rule decides).
    fs::create_directories(envio);
    Iniciar();
    const std::vector<std::string> inicio = LogDesde(0);
    EXPECT_NE(std::find(inicio.begin(), inicio.end(), Info(LinhaDaPastaVigiada(envio))), inicio.end())
        << ::testing::PrintToString(inicio);
    const std::string caminho = Em(envio, "pausa.xml");
    const std::string feito = (pasta / "escritor-feito").string();
    // Five pieces over two seconds through one descriptor; the longest pause, 1.4 s, is longer
    // than a file must rest before it is taken by its time stamp alone.
    const size_t tamanho = (documento.size() + 4) / 5;
    std::vector<std::string> argumentos{
        "/bin/sh",
        "-c",
        "arquivo=$1; feito=$2; exec 3>\"$arquivo\"; printf '%s' \"$3\" >&3; sleep 0.2; "
        "printf '%s' \"$4\" >&3; sleep 1.4; printf '%s' \"$5\" >&3; sleep 0.2; printf '%s' \"$6\" >&3; "
        "sleep 0.2; printf '%s' \"$7\" >&3; exec 3>&-; : > \"$feito\"",
        "escritor",
        caminho,
        feito};
    for (size_t i = 0; i < 5; ++i) {
        argumentos.push_back(i * tamanho < documento.size() ? documento.substr(i * tamanho, tamanho) : "");
    }
    Processo escritor(argumentos, (pasta / "escritor.txt").string());

    // The folder is looked at every 50 ms besides the program's own looks, until the answer is in.
    const QDeadlineTimer limite(120000);
    while ((Arquivos(retorno).empty() || !fs::exists(feito)) && dialogos.erros.empty() &&
           !limite.hasExpired()) {
        Ciclo();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    EXPECT_EQ(escritor.Esperar(), 0);
    ASSERT_EQ(Arquivos(retorno), std::vector<std::string>{"pausa-ret.xml"})
        << "no answer in the return folder";
    const auto registros = servico->Registros();
    ASSERT_EQ(registros.size(), 1U);
    const std::string recebido = Recebido(registros.back(), "Enviar.xml");
    EXPECT_NE(recebido.find(Mensagem(documento)), std::string::npos) << recebido;
    EXPECT_EQ(registros.back().situacao, 1);
    EXPECT_EQ(LerArquivoTeste(Em(backup, "pausa.xml")), recebido);
    int exportacoes = 0;
    for (int i = 0; i < janela->lbLog->count(); ++i) {
        exportacoes += janela->lbLog->texto(i).endsWith(QStringLiteral("Exportando arquivo pausa.xml..."));
    }
    EXPECT_EQ(exportacoes, 1);
}

// Files that arrive together are answered one after another by the program's own looks, a status
// request first, without a tick between them.
TEST_F(MonitorFimAFim, ArquivosQueChegamJuntosSaoRespondidosUmAposOOutroComOStatusPrimeiro) {
    const std::string documento = Documento("reducaoz-linha-unica.xml");
    fs::create_directories(envio);
    Iniciar();
    const int linhasAntes = LinhasDoLog();
    const std::vector<std::string> nomes{"a.xml", "b.xml", "c.xml", "d.xml", "z-status.xml"};
    for (const auto& nome : nomes) {
        const std::string fora = (pasta / ("fora-" + nome)).string();
        Plataforma::GravarArquivoAtomico(fora, nome == "z-status.xml" ? "" : documento);
        fs::rename(fora, Em(envio, nome));
    }
    ASSERT_TRUE(EsperarAte(
        [&] { return Arquivos(retorno).size() == nomes.size() || !dialogos.erros.empty(); }, 300000))
        << ::testing::PrintToString(Arquivos(retorno));
    EXPECT_EQ(Arquivos(retorno), (std::vector<std::string>{"a-ret.xml", "b-ret.xml", "c-ret.xml", "d-ret.xml",
                                                           "z-status-ret.xml"}));
    std::vector<std::string> ordem;
    for (const std::string& linha : LogDesde(linhasAntes)) {
        if (const auto em = linha.find("Exportando arquivo "); em != std::string::npos) {
            ordem.push_back(linha.substr(em + std::string("Exportando arquivo ").size()));
        }
    }
    EXPECT_EQ(ordem,
              (std::vector<std::string>{"z-status.xml...", "a.xml...", "b.xml...", "c.xml...", "d.xml..."}));
    EXPECT_TRUE(janela->Timer1->isActive());
}

TEST_F(MonitorFimAFim, ArquivoAindaEmGravacaoPorOutroProcessoSoSegueInteiro) {
    const std::string documento = Documento("reducaoz-linha-unica.xml");
    Iniciar(); // Timer1 runs by itself from here on
    fs::create_directories(envio);
    const std::string caminho = Em(envio, "lento.xml");
    // Eight appends 300 ms apart; only the last brings the closing tag.
    std::vector<std::string> argumentos{"/bin/sh", "-c",
                                        "arquivo=$1; shift; for parte in \"$@\"; do "
                                        "printf '%s' \"$parte\" >> \"$arquivo\"; sleep 0.3; done",
                                        "escritor", caminho};
    const size_t partes = 8;
    const size_t tamanho = (documento.size() + partes - 1) / partes;
    for (size_t i = 0; i < documento.size(); i += tamanho) {
        argumentos.push_back(documento.substr(i, tamanho));
    }
    Processo escritor(argumentos, (pasta / "escritor.txt").string());

    const bool respondido =
        EsperarAte([&] { return !Arquivos(retorno).empty() || !dialogos.erros.empty(); }, 120000);
    EXPECT_EQ(escritor.Esperar(), 0);
    ASSERT_TRUE(respondido) << "no answer in the return folder";

    EXPECT_EQ(Arquivos(retorno), std::vector<std::string>{"lento-ret.xml"});
    const auto registros = servico->Registros();
    ASSERT_EQ(registros.size(), 1U);
    const std::string recebido = Recebido(registros.back(), "Enviar.xml");
    EXPECT_NE(recebido.find(Mensagem(documento)), std::string::npos) << recebido;
    EXPECT_EQ(registros.back().situacao, 1);
    EXPECT_EQ(LerArquivoTeste(Em(retorno, "lento-ret.xml")),
              DocumentoResposta(
                  {registros.back().recibo, 1, "Processado", "Arquivo recebido e processado com sucesso."}));
    EXPECT_EQ(LerArquivoTeste(Em(backup, "lento.xml")), recebido);
    // Picked up once, whole.
    int exportacoes = 0;
    for (int i = 0; i < janela->lbLog->count(); ++i) {
        exportacoes += janela->lbLog->texto(i).endsWith(QStringLiteral("Exportando arquivo lento.xml..."));
    }
    EXPECT_EQ(exportacoes, 1);
}

TEST_F(MonitorFimAFim, OsCiclosSeguidosNaoHerdamORetornoAnterior) {
    // One window, one component, one file per cycle: each answer stands on its own reply.
    struct Case {
        const char* nome;
        std::optional<TipoFalha> falha;
        std::string resposta;
        bool recibo;
        std::string conteudo;
    };
    const Case casos[] = {
        {"1.xml", std::nullopt, "1-ret.xml", true, ""},
        {"2.xml", TipoFalha::CorpoVazio, "2.err", false, "303;" + Falha303 + "\r\n" + RespostaVazia},
        {"3.xml", TipoFalha::Erro500, "3.err", false, "303;" + Falha303 + "\r\n" + Erro500},
        {"4.xml", std::nullopt, "4-ret.xml", true, ""},
    };
    Iniciar();
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        if (c.falha) {
            servico->Falhas().Programar({*c.falha, 0});
        }
        Soltar(c.nome, Documento("reducaoz-linha-unica.xml"));
        Ciclo();
        const std::string resposta = LerArquivoTeste(Em(retorno, c.resposta));
        if (c.recibo) {
            EXPECT_EQ(resposta, DocumentoResposta({servico->Registros().back().recibo, 1, "Processado",
                                                   "Arquivo recebido e processado com sucesso."}));
        } else {
            EXPECT_EQ(resposta, c.conteudo);
        }
        // The pane shows the text written (the toolkit hands its lines back with LF).
        EXPECT_EQ(janela->memArqRetorno->toPlainText().toStdString(),
                  SubstituirTodos(resposta, "\r\n", "\n"));
        ConferirComXmlsec1(Em(backup, c.nome));
        ConferirMonitoramentoLigado();
    }
    EXPECT_EQ(servico->Registros().size(), 4U);
}

TEST_F(MonitorFimAFim, AmbienteEscolhidoNaJanelaSoValeParaOEnvioDepoisDeSalvo) {
    // Saved: production, where the table has no URL. The window switches to homologation, whose
    // URL is the service's: the cycle goes ahead, but the send still looks up the saved choice.
    configuracao.ambiente = "P";
    Iniciar();
    EXPECT_EQ(janela->edtURLServidor->text().toStdString(), "");
    janela->rgWsAmbiente->Item(0)->click();
    EXPECT_EQ(janela->edtURLServidor->text().toStdString(), servico.Url());

    Soltar("Z.xml", Documento("reducaoz-linha-unica.xml"));
    const int linhasAntes = LinhasDoLog();
    Ciclo();
    // No URL for the saved choice: the address is the bare operation, which curl refuses (3).
    const std::string urlMalFormada =
        "\r\nErro Interno: 3\r\nErro HTTP: 500\r\nErro: Requisição não enviada.\r\n3 - URL using "
        "bad/illegal format or missing URL";
    std::vector<std::string> log = Abertura("Z.xml");
    log.insert(log.end(),
               {Info("Assinando arquivo de Redução Z: " + Em(envio, "Z.xml")), Info("Arquivo Assinado!"),
                Info("Transmitindo Arquivo para a SEFAZ..."), Info(Falha303 + " " + NumaLinha(urlMalFormada)),
                Info(Gerado + Em(retorno, "Z.err")),
                // The status check after the cycle goes by the saved choice too.
                Linha("aviso", "Situa\xC3\xA7\xC3\xA3o cr\xC3\xADtica: Sem endere\xC3\xA7o do "
                               "servi\xC3\xA7o para SC em Produ\xC3\xA7\xC3\xA3o: grave URL/SC-P no "
                               "arquivo de configura\xC3\xA7\xC3\xB5"
                               "es.")});
    EXPECT_EQ(LogDesde(linhasAntes), log);
    EXPECT_EQ(LerArquivoTeste(Em(retorno, "Z.err")), "303;" + Falha303 + "\r\n" + urlMalFormada);
    EXPECT_EQ(servico->Registros().size(), 0U);
    EXPECT_EQ(Arquivos(backup), std::vector<std::string>{"Z.xml"});

    // Saved, the choice reaches the send.
    AcessoAoPrincipal::GravarConfiguracoes(*janela);
    Soltar("Y.xml", Documento("reducaoz-linha-unica.xml"));
    Ciclo();
    EXPECT_EQ(Arquivos(retorno), (std::vector<std::string>{"Y-ret.xml", "Z.err"}));
    EXPECT_EQ(servico->Registros().size(), 1U);
    ConferirMonitoramentoLigado();
}

// Hostile entries in the outbox, one at a time: each is answered cleanly or passed over, nothing
// outside the outbox is read or sent, monitoring goes on, and a good file dropped after each is
// signed (verified with xmlsec1), sent and answered with a receipt.
TEST_F(MonitorFimAFim, EntradasHostisNaoParamOMonitoramento) {
    const std::string documento = Documento("reducaoz-linha-unica.xml");
    // A document outside the outbox that a link points at: its CRZ marks it.
    std::string segredo = documento;
    segredo.replace(segredo.find("<CRZ>412</CRZ>"), 14, "<CRZ>999</CRZ>");
    const std::string fora = (pasta / "fora.xml").string();
    Plataforma::GravarArquivoAtomico(fora, segredo);
    const std::string nomeDe250 = std::string(246, 'l') + ".xml";
    const std::string nomeDe255 = std::string(251, 'm') + ".xml";

    enum class Desfecho { Recibo, Erro302, Ignorado };
    struct Case {
        const char* caso;
        std::string nome;
        std::function<void(const std::string& caminho)> criar;
        Desfecho desfecho;
        std::string linha; // the line the cycle writes about it, if any
    };
    const auto arquivo = [&](const std::string& caminho) {
        Plataforma::GravarArquivoAtomico(caminho, documento);
        fs::last_write_time(caminho, fs::file_time_type::clock::now() - std::chrono::seconds(5));
    };
    const bool root = ::geteuid() == 0; // a mode does not keep root out
    std::vector<Case> casos = {
        {"nome de 250 bytes", nomeDe250, arquivo, Desfecho::Recibo, ""},
        {"nome de 255 bytes", nomeDe255, arquivo, Desfecho::Erro302,
         Erro("Nome longo demais para o arquivo de retorno: " + Em(envio, nomeDe255))},
        {"data no futuro", "futuro.xml",
         [&](const std::string& caminho) {
             Plataforma::GravarArquivoAtomico(caminho, documento);
             fs::last_write_time(caminho, fs::file_time_type::clock::now() + std::chrono::hours(3));
         },
         Desfecho::Recibo, ""},
        {"link para um documento fora da pasta", "link.xml",
         [&](const std::string& caminho) { fs::create_symlink(fora, caminho); }, Desfecho::Ignorado,
         Erro("Ignorado, não é um arquivo comum: " + Em(envio, "link.xml"))},
        {"link para /etc/passwd", "passwd.xml",
         [&](const std::string& caminho) { fs::create_symlink("/etc/passwd", caminho); }, Desfecho::Ignorado,
         Erro("Ignorado, não é um arquivo comum: " + Em(envio, "passwd.xml"))},
        {"link para /proc/self/environ", "environ.xml",
         [&](const std::string& caminho) { fs::create_symlink("/proc/self/environ", caminho); },
         Desfecho::Ignorado, Erro("Ignorado, não é um arquivo comum: " + Em(envio, "environ.xml"))},
        {"FIFO", "fila.xml",
         [&](const std::string& caminho) { ASSERT_EQ(::mkfifo(caminho.c_str(), 0600), 0); },
         Desfecho::Ignorado, Erro("Ignorado, não é um arquivo comum: " + Em(envio, "fila.xml"))},
        {"pasta", "pasta.xml", [&](const std::string& caminho) { fs::create_directory(caminho); },
         Desfecho::Ignorado, Erro("Ignorado, não é um arquivo comum: " + Em(envio, "pasta.xml"))},
        // Signing must not drop what it cannot read: the document would no longer be the one
        // the point-of-sale software wrote.
        {"entidade externa no texto", "entidade.xml",
         [&](const std::string& caminho) {
             std::string comEntidade = documento;
             comEntidade.replace(comEntidade.find("<ReducaoZ"), 0,
                                 "<!DOCTYPE ReducaoZ [<!ENTITY x SYSTEM \"file://" + fora + "\">]>");
             comEntidade.replace(comEntidade.find("<CRZ>412</CRZ>"), 14, "<CRZ>&x;</CRZ>");
             Plataforma::GravarArquivoAtomico(caminho, comEntidade);
             fs::last_write_time(caminho, fs::file_time_type::clock::now() - std::chrono::seconds(5));
         },
         Desfecho::Erro302,
         Info("Falha na Assinatura do Arquivo. Erro: O documento usa uma entidade cujo texto não pode ser "
              "lido (externa: file://" +
              fora + ")")},
    };
    if (!root) {
        casos.push_back(
            {"sem permissão de leitura", "ilegivel.xml",
             [&](const std::string& caminho) {
                 arquivo(caminho);
                 fs::permissions(caminho, fs::perms::none);
             },
             Desfecho::Erro302,
             Erro("Falha no arquivo " + Em(envio, "ilegivel.xml") + ": Não foi possível abrir o arquivo \"" +
                  Em(envio, "ilegivel.xml") + "\". Permission denied")});
    }

    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        for (const auto& p : {envio, retorno, backup}) {
            fs::remove_all(p);
        }
        Iniciar();
        fs::create_directories(envio);
        const std::string caminho = Em(envio, c.nome);
        c.criar(caminho);
        const size_t pedidosAntes = servico->Registros().size();
        const int linhasAntes = LinhasDoLog();
        Ciclo();
        Ciclo(); // a file dated ahead waits for a second look
        const std::vector<std::string> log = LogDesde(linhasAntes);
        const auto registros = servico->Registros();
        if (!c.linha.empty()) {
            EXPECT_EQ(std::count(log.begin(), log.end(), c.linha), 1) << ::testing::PrintToString(log);
        }
        switch (c.desfecho) {
        case Desfecho::Recibo: {
            ASSERT_EQ(registros.size(), pedidosAntes + 1);
            const std::string resposta = NomeDeRetorno(c.nome, "-ret.xml");
            EXPECT_EQ(Arquivos(retorno), std::vector<std::string>{resposta});
            EXPECT_NE(LerArquivoTeste(Em(retorno, resposta)).find("<Recibo>" + registros.back().recibo),
                      std::string::npos);
            ConferirComXmlsec1(Em(backup, c.nome));
            break;
        }
        case Desfecho::Erro302:
            EXPECT_EQ(registros.size(), pedidosAntes);
            EXPECT_EQ(Arquivos(retorno), std::vector<std::string>{NomeDeRetorno(c.nome, ".err")});
            // The reasons of each cause are held to the letter elsewhere.
            EXPECT_EQ(LerArquivoTeste(Em(retorno, NomeDeRetorno(c.nome, ".err"))).rfind(Erro302 + "\r\n", 0),
                      0U);
            break;
        case Desfecho::Ignorado:
            EXPECT_EQ(registros.size(), pedidosAntes);
            EXPECT_EQ(Arquivos(retorno), std::vector<std::string>{});
            EXPECT_EQ(Arquivos(backup), std::vector<std::string>{});
            EXPECT_TRUE(fs::exists(fs::symlink_status(caminho)));
            break;
        }
        ConferirMonitoramentoLigado();

        // A good file dropped next is answered, and the hostile entry is not handled again.
        Soltar("bom.xml", documento);
        const int linhasDoBom = LinhasDoLog();
        Ciclo();
        std::vector<std::string> esperado = Abertura("bom.xml");
        const auto resto = Transmitido("bom.xml", "bom-ret.xml");
        esperado.insert(esperado.end(), resto.begin(), resto.end());
        EXPECT_EQ(LogDesde(linhasDoBom), esperado);
        ASSERT_EQ(servico->Registros().size(), registros.size() + 1);
        EXPECT_NE(
            LerArquivoTeste(Em(retorno, "bom-ret.xml")).find("<Recibo>" + servico->Registros().back().recibo),
            std::string::npos);
        ConferirComXmlsec1(Em(backup, "bom.xml"));
        const int linhasDepois = LinhasDoLog();
        Ciclo();
        EXPECT_EQ(LogDesde(linhasDepois), std::vector<std::string>{});
        ConferirMonitoramentoLigado();
    }
    // Nothing outside the outbox reached the service or the backup folder. The marker is the
    // element with its value, in the request's escaped form and as it is: base64 and signatures
    // can hold any run of digits, never a tag.
    for (const auto& r : servico->Registros()) {
        EXPECT_EQ(Recebido(r, "requisicao.xml").find("&lt;CRZ&gt;999&lt;/CRZ&gt;"), std::string::npos);
        EXPECT_EQ(Recebido(r, "requisicao.xml").find("<CRZ>999</CRZ>"), std::string::npos);
        EXPECT_EQ(Recebido(r, "requisicao.xml").find("root:"), std::string::npos);
    }
    EXPECT_EQ(LerArquivoTeste(fora), segredo);
}

// A cycle cut short after signing leaves the signed file without its answer: the next cycle
// (of this run or after a restart) sends it again and answers it once; one cut short after the
// answer only moves it on.
TEST_F(MonitorFimAFim, EnvioInterrompidoERetomado) {
    Iniciar();
    Soltar("base.xml", Documento("reducaoz-linha-unica.xml"));
    Ciclo();
    ASSERT_EQ(servico->Registros().size(), 1U);
    const std::string assinado = LerArquivoTeste(Em(backup, "base.xml"));

    // Without an answer; the original still in the outbox (cut short before its removal).
    Soltar("Z9.xml", Documento("reducaoz-linha-unica.xml"));
    Plataforma::GravarArquivoAtomico(Em(Assinados(), "Z9.xml"), assinado);
    Iniciar(); // a restart
    int linhasAntes = LinhasDoLog();
    Ciclo();
    EXPECT_EQ(
        LogDesde(linhasAntes),
        (std::vector<std::string>{
            Info("Exportando arquivo Z9.xml..."), Info("Verificando WebService\\Certificado instalado..."),
            Info("Retomando o envio do arquivo assinado: " + Em(Assinados(), "Z9.xml")),
            Info("Transmitindo Arquivo para a SEFAZ..."), Info("Arquivo Transmitido para a SEFAZ."),
            Info(Processado), Info(Gerado + Em(retorno, "Z9-ret.xml"))}));
    ASSERT_EQ(servico->Registros().size(), 2U);
    EXPECT_EQ(Recebido(servico->Registros().back(), "Enviar.xml"), assinado);
    EXPECT_NE(
        LerArquivoTeste(Em(retorno, "Z9-ret.xml")).find("<Recibo>" + servico->Registros().back().recibo),
        std::string::npos);
    EXPECT_EQ(Arquivos(Assinados()), std::vector<std::string>{});
    EXPECT_EQ(Arquivos(envio), std::vector<std::string>{"Assinado"});
    ConferirComXmlsec1(Em(backup, "Z9.xml"));
    linhasAntes = LinhasDoLog();
    Ciclo();
    EXPECT_EQ(LogDesde(linhasAntes), std::vector<std::string>{});

    // Answered already (cut short before the move): moved on, not sent, not answered again.
    Plataforma::GravarArquivoAtomico(Em(Assinados(), "Z8.xml"), assinado);
    Plataforma::GravarArquivoAtomico(Em(retorno, "Z8-ret.xml"), "resposta");
    Iniciar();
    linhasAntes = LinhasDoLog();
    Ciclo();
    EXPECT_EQ(LogDesde(linhasAntes), std::vector<std::string>{});
    EXPECT_EQ(servico->Registros().size(), 2U);
    EXPECT_EQ(LerArquivoTeste(Em(retorno, "Z8-ret.xml")), "resposta");
    EXPECT_EQ(LerArquivoTeste(Em(backup, "Z8.xml")), assinado);
    EXPECT_EQ(Arquivos(Assinados()), std::vector<std::string>{});
    ConferirMonitoramentoLigado();
}

TEST_F(MonitorFimAFim, CadaCausaDeAssinaturaNaoRealizadaVaiNaRespostaDeErroDepoisDaPrimeiraLinha) {
    apoio::TokensDeTeste::Instancia();
    const std::string serie = apoio::SerieDoPem(Pki("ecnpj.pem"));
    const std::string semChave = apoio::SerieDoPem(Pki("sem-cnpj.pem"));
    const std::string pfxAusente = (pasta / "nao-existe.pfx").string();
    const auto token = [](const std::string& certificado, const std::string& pin) {
        return [certificado, pin](MonitorFimAFim& t) {
            t.configuracao.tipo = "CAPICOM";
            t.configuracao.certificado = certificado;
            t.configuracao.senha = pin;
            t.configuracao.modulo = apoio::TokensDeTeste::ModuloSoftHsm();
        };
    };
    struct Case {
        const char* caso;
        std::string conteudo;
        std::function<void(MonitorFimAFim&)> preparar;
        bool ilegivel;      // the file's mode keeps the program from reading it
        std::string motivo; // what follows the first line and CR LF
    };
    const std::string z = Documento("reducaoz-linha-unica.xml");
    std::vector<Case> casos{
        {"PFX com a senha errada", z, [](MonitorFimAFim& t) { t.configuracao.senha = "senha-errada"; }, false,
         SenhaErrada},
        {"PFX ausente", z, [pfxAusente](MonitorFimAFim& t) { t.configuracao.certificado = pfxAusente; },
         false, "Arquivo: " + pfxAusente + " não encontrado, e DadosPFX não informado"},
        {"token com o PIN errado", z, token(serie, "9999"), false,
         // The window hands the PIN over as it starts; the cycle is told the token refused it.
         "Erro ao ler Chave do certificado: " + serie +
             "\r\nPIN incorreto. Ele não é tentado de novo até que a senha do certificado mude."},
        {"série em nenhum token", z, token("0A1B2C3D4E5F", apoio::TokensDeTeste::PinA), false,
         "Certificado Digital não encontrado!"},
        {"certificado do token sem chave", z, token(semChave, apoio::TokensDeTeste::PinA), false,
         "Certificado Digital não encontrado!"},
        {"conteúdo desconhecido", "<Outro/>", nullptr, false, "Formato de Arquivo Desconhecido"},
    };
    if (::geteuid() != 0) { // a mode does not keep root out
        casos.push_back(
            {"arquivo ilegível", z, nullptr, true,
             "Não foi possível abrir o arquivo \"" + Em(envio, "Z.xml") + "\". Permission denied"});
    }
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        configuracao = Configuracao{};
        configuracao.url = servico.Url();
        if (c.preparar) {
            c.preparar(*this);
        }
        fs::remove_all(retorno);
        Iniciar();
        Soltar("Z.xml", c.conteudo);
        if (c.ilegivel) {
            fs::permissions(Em(envio, "Z.xml"), fs::perms::none);
        }
        Ciclo();
        EXPECT_EQ(Arquivos(retorno), std::vector<std::string>{"Z.err"});
        EXPECT_EQ(LerArquivoTeste(Em(retorno, "Z.err")), Erro302 + "\r\n" + c.motivo);
        if (c.ilegivel) {
            fs::remove(Em(envio, "Z.xml"));
        }
    }
    EXPECT_TRUE(servico->Registros().empty());
}

TEST_F(MonitorFimAFim, ASituacaoDoProcessamentoVaiAoLogEUmaRejeicaoEUmErroQueOEstadoMostra) {
    struct Case {
        const char* caso;
        std::optional<TipoFalha> falha;
        std::vector<std::string> linhas; // between the send and the return file
    };
    const Case casos[] = {
        {"processado", std::nullopt, {Info(Processado)}},
        {"aguardando",
         TipoFalha::Aguardar,
         {Info("Situação do processamento: 0 - Aguardando processamento")}},
        {"rejeitado",
         TipoFalha::Rejeitar,
         {Info("Situação do processamento: 2 - Erro"),
          Erro("Arquivo rejeitado pela SEFAZ: Documento rejeitado pelo serviço local (rejeição simulada). "
               "(Z.xml)")}},
        // An answer with no situation is written as it came, and the log says nothing of it.
        {"resposta sem situação", TipoFalha::SemSituacao, {}},
    };
    Iniciar();
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        if (c.falha) {
            servico->Falhas().Programar({*c.falha, 0});
        }
        Soltar("Z.xml", Documento("reducaoz-linha-unica.xml"));
        const int linhasAntes = LinhasDoLog();
        Ciclo();
        std::vector<std::string> esperado = Abertura("Z.xml");
        for (const std::string& linha : Transmitido("Z.xml", "Z-ret.xml")) {
            if (linha != Info(Processado)) {
                esperado.push_back(linha);
            }
        }
        esperado.insert(esperado.end() - 1, c.linhas.begin(), c.linhas.end());
        EXPECT_EQ(LogDesde(linhasAntes), esperado);
        const std::string resposta = LerArquivoTeste(Em(retorno, "Z-ret.xml"));
        EXPECT_EQ(resposta.rfind("<Resposta Versao=\"1.0\"><Recibo>" + servico->Registros().back().recibo, 0),
                  0U)
            << resposta;
    }

    // The rejected answer was replaced by the last one; a rejection that stands is what the status
    // check warns of, by name.
    servico->Falhas().Programar({TipoFalha::Rejeitar, 0});
    Soltar("Z.xml", Documento("reducaoz-linha-unica.xml"));
    Ciclo();
    const EstadoDoPrograma estado =
        AvaliarEstado(ArquivoIniDoPrograma(), std::chrono::system_clock::now(), DataHora{2026, 1, 1, 0, 0, 0},
                      {}, SituacaoDoCertificado{true, DataHora{2030, 1, 1, 0, 0, 0}, ""});
    EXPECT_EQ(estado.nivel, NivelDoEstado::Aviso) << TextoDoEstado(estado, {});
    ASSERT_EQ(estado.rejeicoes.size(), 1U);
    EXPECT_EQ(estado.rejeicoes[0].arquivo, "Z-ret.xml");
    EXPECT_NE(estado.resumo.find("Z-ret.xml (2 - Erro: Documento rejeitado"), std::string::npos)
        << estado.resumo;
}
