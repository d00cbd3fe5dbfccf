// The monitor cycle through the real window, end to end: the settings file beside the program
// names a PFX certificate of the test PKI, the reception URL points at the local reception service
// (HTTPS on loopback, client certificate required, signatures checked with xmlsec1), and the
// folders shared with the point-of-sale software are real folders.
#include "AcessoAoPrincipal.h"
#include "AmbienteDeTeste.h"
#include "ApoioTransporte.h"
#include "ArquivoIni.h"
#include "ChaveSenha.h"
#include "Configuracoes.h"
#include "Processo.h"
#include "RespostaSoap.h"
#include "uPrincipal.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string Agora = "2016-05-02 14:03:05";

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
const std::string PortaRecusada = "\r\nErro Interno: 7\r\nErro HTTP: 500";
const std::string SenhaErrada = "Erro ao ler informações do Certificado.\r\nProvavelmente a senha está errada";

std::string Documento(const std::string& nome) {
    return LerArquivoTeste(DadoDeTeste(nome));
}

std::string SemQuebras(std::string texto) {
    std::erase(texto, '\r');
    std::erase(texto, '\n');
    return texto;
}

// The message element of a document without its line breaks, as it must be found inside the
// signed one (which has none).
std::string Mensagem(const std::string& documento) {
    const auto inicio = documento.find("<Mensagem>");
    const auto fim = documento.rfind("</Mensagem>");
    return SemQuebras(documento.substr(inicio, fim + std::string("</Mensagem>").size() - inicio));
}

// A loopback port that nothing listens on: bound for a moment by this process, then released.
int PortaFechada() {
    struct Soquete {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        ~Soquete() {
            if (fd >= 0) {
                close(fd);
            }
        }
        Soquete() = default;
        Soquete(const Soquete&) = delete;
        Soquete& operator=(const Soquete&) = delete;
        Soquete(Soquete&&) = delete;
        Soquete& operator=(Soquete&&) = delete;
    } soquete;
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t tamanho = sizeof(endereco);
    if (soquete.fd < 0 || bind(soquete.fd, reinterpret_cast<sockaddr*>(&endereco), sizeof(endereco)) != 0 ||
        getsockname(soquete.fd, reinterpret_cast<sockaddr*>(&endereco), &tamanho) != 0) {
        throw std::runtime_error("no loopback port for the test");
    }
    return ntohs(endereco.sin_port);
}

// What the settings file holds for one run of the program.
struct Configuracao {
    std::string certificado = Pki("ecnpj.pfx");
    std::string senha = "senha-teste";
    std::string ambiente = "H";
    std::string url; // "URL"/"SC-H"
};

// Where the input file ends after the cycle.
enum class Destino { Apagado, BackupOriginal, BackupAssinado };
// What reached the reception service.
enum class NoServico { Nada, Recusado, Recebido };

// Members are public: the case tables reach them through a reference to the fixture.
class MonitorFimAFim : public AmbienteDoPrograma {
public:
    // One file through one cycle, and everything the cycle leaves behind.
    struct Caso {
        const char* caso;
        std::string nome;
        std::string conteudo;
        std::function<void(MonitorFimAFim&)> preparar; // settings and service, before the start
        std::string resposta;                           // the one file written in the return folder
        std::string conteudoResposta;                   // its bytes, unless it is the service's receipt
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
        ini.GravarTexto("CONFIG", "Tipo", "OPENSSL");
        ini.GravarTexto("CONFIG", "WSAmbiente", configuracao.ambiente);
        ini.GravarTexto("CONFIG", "WSUF", "SC");
        GravarSenha(ini, "Certificado", "Senha", configuracao.senha, ChaveDeEmbaralhamentoDeSenha());
        ini.GravarTexto("Certificado", "ArquivoCA", Pki("ca.pem"));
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

    void Ciclo() { AcessoAoPrincipal::Timer1Timer(*janela); }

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
            linhas.push_back(janela->lbLog->item(i)->text().toStdString());
        }
        return linhas;
    }
    [[nodiscard]] std::vector<std::string> Abertura(const std::string& nome) const {
        return {Info("Exportando arquivo " + nome + "..."), Info("Verificando WebService\\Certificado instalado...")};
    }

    static std::vector<std::string> Arquivos(const std::string& pastaDada) {
        std::vector<std::string> nomes;
        std::error_code erro;
        for (const auto& e : fs::directory_iterator(pastaDada, erro)) {
            nomes.push_back(e.path().filename().string());
        }
        std::sort(nomes.begin(), nomes.end());
        return nomes;
    }

    // The independent verdict on a signed file: xmlsec1 with the test CA as the only trust.
    static void ConferirComXmlsec1(const std::string& caminho) {
        std::string saida;
        EXPECT_EQ(ExecutarPrograma({"xmlsec1", "--verify", "--trusted-pem", Pki("ca.pem"), caminho}, saida), 0)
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
        // A copy of the same name from an earlier day waits in the backup folder: the cycle
        // replaces it, or removes it for a status request.
        fs::create_directories(backup);
        Plataforma::GravarArquivoAtomico(Em(backup, caso.nome), "copia antiga");
        Soltar(caso.nome, caso.conteudo);
        const int linhasAntes = LinhasDoLog();
        const size_t pedidosAntes = servico->Registros().size();

        Ciclo();

        std::vector<std::string> log = Abertura(caso.nome);
        log.insert(log.end(), caso.log.begin(), caso.log.end());
        EXPECT_EQ(LogDesde(linhasAntes), log);

        ASSERT_EQ(Arquivos(retorno), std::vector<std::string>{caso.resposta});
        const std::string resposta = LerArquivoTeste(Em(retorno, caso.resposta));
        const auto registros = servico->Registros();
        ASSERT_EQ(registros.size(), pedidosAntes + (caso.noServico == NoServico::Nada ? 0 : 1));
        if (caso.recibo) {
            const Registro& r = registros.back();
            EXPECT_EQ(r.operacao, "Enviar");
            EXPECT_EQ(r.recibo.size(), 36U);
            EXPECT_EQ(resposta, DocumentoResposta({r.recibo, 1, "Arquivo recebido", "Arquivo recebido com sucesso."}));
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
            ASSERT_EQ(Arquivos(backup), std::vector<std::string>{caso.nome});
            EXPECT_EQ(LerArquivoTeste(Em(backup, caso.nome)), caso.conteudo);
            break;
        case Destino::BackupAssinado: {
            ASSERT_EQ(Arquivos(backup), std::vector<std::string>{caso.nome});
            const std::string assinado = LerArquivoTeste(Em(backup, caso.nome));
            ConferirComXmlsec1(Em(backup, caso.nome));
            EXPECT_NE(SemQuebras(assinado).find(Mensagem(caso.conteudo)), std::string::npos) << assinado;
            EXPECT_EQ(janela->edtArqBlocoX->text().toStdString(), Em(envio, caso.nome));
            if (caso.noServico == NoServico::Recebido) {
                EXPECT_EQ(Recebido(registros.back(), "Enviar.xml"), assinado);
            } else if (caso.noServico == NoServico::Recusado) {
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
    const auto semCertificado = [](MonitorFimAFim& t) { t.configuracao.certificado = ""; };
    const std::string assinandoZ = Info("Assinando arquivo de Redução Z: " + Em(envio, "Z.xml"));
    const std::vector<std::string> transmitido{assinandoZ, Info("Arquivo Assinado!"),
                                               Info("Transmitindo Arquivo para a SEFAZ..."),
                                               Info("Arquivo Transmitido para a SEFAZ."),
                                               Info(Gerado + Em(retorno, "Z-ret.xml"))};
    const auto falhaNaTransmissao = [&](const std::string& mensagem) {
        return std::vector<std::string>{assinandoZ, Info("Arquivo Assinado!"),
                                        Info("Transmitindo Arquivo para a SEFAZ..."),
                                        Info(Falha303 + SemQuebras(mensagem)), Info(Gerado + Em(retorno, "Z.err"))};
    };
    const Caso casos[] = {
        {"status, sem URL", "PDV01-status.xml", "", semUrl, "PDV01-status-ret.xml", Status201, false,
         {Info("Retornando Status"), Info(Gerado + Em(retorno, "PDV01-status-ret.xml"))}, Destino::Apagado,
         NoServico::Nada},
        {"status, sem certificado", "PDV01-status.xml", "", semCertificado, "PDV01-status.err",
         "301;" + SemCertificado, false,
         {Info("Retornando Status"), Info(Gerado + Em(retorno, "PDV01-status.err"))}, Destino::Apagado,
         NoServico::Nada},
        {"status, pronto", "PDV01-status.xml", "", nullptr, "PDV01-status-ret.xml", Status101, false,
         {Info("Retornando Status"), Info(Gerado + Em(retorno, "PDV01-status-ret.xml"))}, Destino::Apagado,
         NoServico::Nada},
        {"sem URL", "Z.xml", z, semUrl, "Z.err", "201;" + SemWebService, false,
         {Info(SemWebService), Info(Gerado + Em(retorno, "Z.err"))}, Destino::BackupOriginal, NoServico::Nada},
        {"sem certificado", "Z.xml", z, semCertificado, "Z.err", "301;" + SemCertificado, false,
         {Erro(SemCertificado), Info(Gerado + Em(retorno, "Z.err"))}, Destino::BackupOriginal, NoServico::Nada},
        {"conteúdo desconhecido", "Z.xml", desconhecido, nullptr, "Z.err", Erro302, false,
         {Erro("Formato de Arquivo Desconhecido: " + Em(envio, "Z.xml")), Info(Gerado + Em(retorno, "Z.err"))},
         Destino::BackupOriginal, NoServico::Nada},
        {"senha errada", "Z.xml", z, [](MonitorFimAFim& t) { t.configuracao.senha = "senha-errada"; }, "Z.err",
         Erro302, false,
         {assinandoZ, Info("Falha na Assinatura do Arquivo." + SemQuebras(SenhaErrada)),
          Info(Gerado + Em(retorno, "Z.err"))},
         Destino::BackupOriginal, NoServico::Nada},
        {"serviço responde 500", "Z.xml", z,
         [](MonitorFimAFim& t) { t.servico->Falhas().Programar({TipoFalha::Erro500, 0}); }, "Z.err",
         "303;" + Falha303 + "\r\n" + Erro500, false, falhaNaTransmissao(Erro500), Destino::BackupAssinado,
         NoServico::Recusado},
        {"URL numa porta fechada", "Z.xml", z,
         [](MonitorFimAFim& t) {
             t.configuracao.url = "https://127.0.0.1:" + std::to_string(PortaFechada()) + "/wsDfeSiv/Recepcao.asmx";
         },
         "Z.err", "303;" + Falha303 + "\r\n" + PortaRecusada, false, falhaNaTransmissao(PortaRecusada),
         Destino::BackupAssinado, NoServico::Nada},
        {"resposta vazia", "Z.xml", z,
         [](MonitorFimAFim& t) { t.servico->Falhas().Programar({TipoFalha::CorpoVazio, 0}); }, "Z-ret.xml", "",
         false, transmitido, Destino::BackupAssinado, NoServico::Recusado},
        {"sucesso, Redução Z", "Z.xml", z, nullptr, "Z-ret.xml", "", true, transmitido, Destino::BackupAssinado,
         NoServico::Recebido},
        {"sucesso, Estoque em várias linhas", "E.xml", estoque, nullptr, "E-ret.xml", "", true,
         {Info("Assinando arquivo de Estoque: " + Em(envio, "E.xml")), Info("Arquivo Assinado!"),
          Info("Transmitindo Arquivo para a SEFAZ..."), Info("Arquivo Transmitido para a SEFAZ."),
          Info(Gerado + Em(retorno, "E-ret.xml"))},
         Destino::BackupAssinado, NoServico::Recebido},
    };
    for (const auto& caso : casos) {
        Executar(caso);
    }
}
