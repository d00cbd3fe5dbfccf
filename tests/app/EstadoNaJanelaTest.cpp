// The status check in the window (the tray icon's tooltip, the "aviso" line and one notification
// a day per CRITICAL cause) and the certificate store's module and CA file chosen on the
// settings page: listed from p11-kit and the disk, saved, applied at once and used by the next
// signature.
#include "AcessoAoPrincipal.h"
#include "AmbienteDeTeste.h"
#include "ApoioTransporte.h"
#include "ArquivoIni.h"
#include "ChaveSenha.h"
#include "ComboDeModulos.h"
#include "DUZeDFeSSL.h"
#include "DUZeDFeUtil.h"
#include "DialogosDoRepositorio.h"
#include "ListaDeLog.h"
#include "Plataforma.h"
#include "TokensDeTeste.h"
#include "VIDiZadodO.h"
#include "uPrincipal.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;
using apoio::TokensDeTeste;

namespace {

class EstadoNaJanela : public AmbienteDoPrograma {
protected:
    void Iniciar(const std::function<void(ArquivoIni&)>& configurar = {}) {
        {
            ArquivoIni ini(ArquivoIniDoPrograma());
            ini.GravarTexto("Monitor", "PastaEnvio", (pasta / "envio").string());
            ini.GravarTexto("Monitor", "PastaRetorno", (pasta / "retorno").string());
            ini.GravarTexto("Monitor", "PastaBackup", (pasta / "backup").string());
            // An address for the default state and environment: its absence is a cause of its own.
            ini.GravarTexto("URL", "SC-P", "https://recepcao.exemplo/wsDfeSiv/Recepcao.asmx");
            if (configurar) {
                configurar(ini);
            }
        }
        janela = std::make_unique<TfrmPrincipal>(dialogos, [] { return true; });
    }
    void TearDown() override {
        janela.reset();
        EXPECT_EQ(dialogos.erros, std::vector<std::string>{});
        AmbienteDoPrograma::TearDown();
    }
    [[nodiscard]] std::vector<std::string> LinhasDeAviso() const {
        std::vector<std::string> linhas;
        for (int i = janela->lbLog->count() - 1; i >= 0; --i) {
            const std::string linha = janela->lbLog->texto(i).toStdString();
            if (linha.rfind("(aviso)", 0) == 0) {
                linhas.push_back(linha);
            }
        }
        return linhas;
    }
    [[nodiscard]] std::string Dica() const { return janela->SystrayIcon->toolTip().toStdString(); }
    [[nodiscard]] std::vector<std::string> ModulosListados() const {
        std::vector<std::string> modulos;
        for (int i = 0; i < janela->cbModuloPKCS11->count(); ++i) {
            modulos.push_back(janela->cbModuloPKCS11->itemData(i).toString().toStdString());
        }
        return modulos;
    }

    DialogosRoteirizados dialogos;
    std::unique_ptr<TfrmPrincipal> janela;
};

// The tooltip's first lines while the settings name no certificate: the program's name and what
// to fill in, before the status check's line.
const std::string Quorivel =
    "Virodized Ozure Z - Quorivel\nEscolha o certificado digital e clique em \"Salvar "
    "Configura\xC3\xA7\xC3\xA3o\".";
const std::string SemEndereco =
    "Sem endere\xC3\xA7o do servi\xC3\xA7o para SC em Produ\xC3\xA7\xC3\xA3o: grave URL/SC-P no arquivo de "
    "configura\xC3\xA7\xC3\xB5"
    "es.";

bool Contem(const std::vector<std::string>& lista, const std::string& item) {
    return std::find(lista.begin(), lista.end(), item) != lista.end();
}

} // namespace

TEST_F(EstadoNaJanela, ADicaDaBandejaSegueOCicloEOCriticoAvisaUmaVezPorDia) {
    Iniciar();
    EXPECT_EQ(Dica(), Quorivel);
    // The first cycle makes the folders; the look after it finds only the missing certificate.
    AcessoAoPrincipal::DispararTimer1(*janela);
    EXPECT_EQ(Dica(), Quorivel + "\nBLOCOX WARNING - Sem Certificado digital configurado");
    EXPECT_TRUE(LinhasDeAviso().empty());
    EXPECT_TRUE(AcessoAoPrincipal::NotificacoesMostradas(*janela).empty());

    // A return folder that cannot be made turns it CRITICAL: one line and one notification.
    Plataforma::GravarArquivoAtomico((pasta / "arquivo").string(), "x");
    const std::string retorno = (pasta / "arquivo" / "retorno").string();
    ArquivoIni(ArquivoIniDoPrograma()).GravarTexto("Monitor", "PastaRetorno", retorno);
    AcessoAoPrincipal::ConferirEstado(*janela);
    const std::string aviso = "Situa\xC3\xA7\xC3\xA3o cr\xC3\xADtica: Pasta de retorno " + retorno +
                              " n\xC3\xA3o existe e n\xC3\xA3o pode ser criada";
    EXPECT_EQ(Dica(), Quorivel + "\nBLOCOX CRITICAL - Pasta de retorno " + retorno +
                          " n\xC3\xA3o existe e n\xC3\xA3o pode ser criada");
    EXPECT_EQ(LinhasDeAviso(), std::vector<std::string>{"(aviso) 2016-05-02 14:03:05 - " + aviso});
    EXPECT_EQ(AcessoAoPrincipal::NotificacoesMostradas(*janela), std::vector<std::string>{aviso});

    // Still so later that day: nothing more. The next day: said again, once.
    AcessoAoPrincipal::ConferirEstado(*janela);
    AcessoAoPrincipal::ConferirEstado(*janela);
    EXPECT_EQ(AcessoAoPrincipal::NotificacoesMostradas(*janela).size(), 1U);
    EXPECT_EQ(LinhasDeAviso().size(), 1U);
    Relogio::definir([] { return DataHora{2016, 5, 3, 9, 0, 0, 0}; });
    AcessoAoPrincipal::ConferirEstado(*janela);
    AcessoAoPrincipal::ConferirEstado(*janela);
    EXPECT_EQ(AcessoAoPrincipal::NotificacoesMostradas(*janela).size(), 2U);
    EXPECT_EQ(LinhasDeAviso().size(), 2U);

    // Put right: the tooltip says so at the next look.
    ArquivoIni(ArquivoIniDoPrograma()).GravarTexto("Monitor", "PastaRetorno", (pasta / "retorno").string());
    AcessoAoPrincipal::ConferirEstado(*janela);
    EXPECT_EQ(Dica().rfind(Quorivel + "\nBLOCOX WARNING - ", 0), 0U) << Dica();
}

// No address for the state and environment: the notice says what to fill in, and the status check
// finds it CRITICAL, said once that day.
TEST_F(EstadoNaJanela, SemEnderecoOEstadoECriticoEAvisaUmaVez) {
    Iniciar([](ArquivoIni& ini) { ini.GravarTexto("URL", "SC-P", ""); });
    EXPECT_EQ(Dica(), Quorivel + " " + SemEndereco);
    AcessoAoPrincipal::DispararTimer1(*janela);
    AcessoAoPrincipal::ConferirEstado(*janela);
    EXPECT_EQ(Dica(), Quorivel + " " + SemEndereco + "\nBLOCOX CRITICAL - " + SemEndereco);
    const std::string aviso = "Situa\xC3\xA7\xC3\xA3o cr\xC3\xADtica: " + SemEndereco;
    EXPECT_EQ(LinhasDeAviso(), std::vector<std::string>{"(aviso) 2016-05-02 14:03:05 - " + aviso});
    EXPECT_EQ(AcessoAoPrincipal::NotificacoesMostradas(*janela), std::vector<std::string>{aviso});
}

TEST_F(EstadoNaJanela, OArquivoDeAcsEscolhidoESalvoEAplicado) {
    Iniciar([](ArquivoIni& ini) { ini.GravarTexto("Certificado", "ArquivoCA", "/antes/ca.pem"); });
    EXPECT_EQ(janela->edtArquivoCA->text().toStdString(), "/antes/ca.pem");
    dialogos.arquivosEscolhidos.push_back(Pki("ca.pem"));
    janela->btnBuscarArquivoCA->click();
    ASSERT_EQ(dialogos.dialogosDeArquivo.size(), 1U);
    EXPECT_EQ(dialogos.dialogosDeArquivo[0].filtro, "Certificados PEM|*.pem;*.crt|Todos os arquivos|*.*");
    EXPECT_EQ(janela->edtArquivoCA->text().toStdString(), Pki("ca.pem"));
    EXPECT_EQ(ArquivoIni(ArquivoIniDoPrograma()).LerTexto("Certificado", "ArquivoCA", ""), Pki("ca.pem"));
    EXPECT_EQ(janela->VIDiZadodO1->SSL().ArquivoCA(), Pki("ca.pem"));

    // Emptied by hand: no further CAs.
    janela->edtArquivoCA->clear();
    emit janela->edtArquivoCA->editingFinished();
    EXPECT_EQ(ArquivoIni(ArquivoIniDoPrograma()).LerTexto("Certificado", "ArquivoCA", "(nenhum)"), "");
    EXPECT_EQ(janela->VIDiZadodO1->SSL().ArquivoCA(), "");
    // A cancelled picker changes nothing.
    dialogos.arquivosEscolhidos.push_back(std::nullopt);
    janela->btnBuscarArquivoCA->click();
    EXPECT_EQ(janela->edtArquivoCA->text().toStdString(), "");
}

namespace {
class SeletorQueConta : public SeletorDeCertificado {
public:
    std::vector<std::string> titulares;
    std::optional<std::size_t> Selecionar(const std::string& /*titulo*/, const std::string& /*texto*/,
                                          const std::vector<CertificadoDoRepositorio>& certificados,
                                          const std::string& /*atual*/) override {
        titulares.clear();
        for (const auto& c : certificados) {
            titulares.push_back(ExtrairNomeDoSubject(c.Fatos.Subject));
        }
        return std::nullopt;
    }
};
} // namespace

// The chooser lists p11-kit's proxy, the modules registered with p11-kit (SoftHSM2 among them)
// and is read when opened; a module chosen there is saved and the certificate picker then lists
// that module's tokens.
TEST_F(EstadoNaJanela, OEscolhedorListaOsModulosDoP11KitEOEscolhidoEAplicado) {
    TokensDeTeste::Instancia();
    Iniciar();
    EXPECT_EQ(ModulosListados(), std::vector<std::string>{ModuloPKCS11Padrao});
    janela->cbModuloPKCS11->showPopup();
    janela->cbModuloPKCS11->hidePopup();
    const std::vector<std::string> modulos = ModulosListados();
    EXPECT_EQ(modulos.front(), ModuloPKCS11Padrao);
    std::string softhsm;
    for (const std::string& m : modulos) {
        std::error_code erro;
        if (fs::equivalent(m, TokensDeTeste::ModuloSoftHsm(), erro)) {
            softhsm = m;
        }
    }
    ASSERT_FALSE(softhsm.empty()) << "SoftHSM2 is registered with p11-kit on this machine";
    EXPECT_GE(modulos.size(), 3U) << "the proxy, SoftHSM2 and p11-kit's own trust module at least";
    EXPECT_TRUE(std::any_of(modulos.begin(), modulos.end(), [](const std::string& m) {
        return m.find("p11-kit-trust") != std::string::npos;
    }));
    EXPECT_EQ(janela->cbModuloPKCS11->currentData().toString().toStdString(), ModuloPKCS11Padrao);

    const int indice = janela->cbModuloPKCS11->findData(QString::fromStdString(softhsm));
    janela->cbModuloPKCS11->setCurrentIndex(indice);
    emit janela->cbModuloPKCS11->activated(indice);
    EXPECT_EQ(ArquivoIni(ArquivoIniDoPrograma()).LerTexto("Certificado", "ModuloPKCS11", ""), softhsm);
    EXPECT_EQ(janela->VIDiZadodO1->SSL().ModuloPKCS11(), softhsm);

    SeletorQueConta seletor;
    InstalarSeletorDeCertificado(&seletor);
    janela->rbtTipoCapicom->setChecked(true);
    janela->btnBuscarCertificado->click();
    InstalarSeletorDeCertificado(nullptr);
    // Two of them are listed on trust, from tokens that hide their keys until login.
    EXPECT_EQ(seletor.titulares.size(), 5U);
    EXPECT_TRUE(Contem(seletor.titulares, "EMPRESA TESTE LTDA"));

    // Read again at the next start.
    janela.reset();
    Iniciar();
    EXPECT_EQ(janela->cbModuloPKCS11->currentData().toString().toStdString(), softhsm);
}

// A module that p11-kit does not know, picked as a file: the next signature runs through it
// (OpenSC's pkcs11-spy in front of SoftHSM2 counts the calls).
TEST_F(EstadoNaJanela, UmModuloEscolhidoPorArquivoAssinaAProximaAssinatura) {
    auto& tokens = TokensDeTeste::Instancia();
    // The certificate is given after the choice: no other module than the spy touches SoftHSM2
    // in this process (the start's expiry check would otherwise read it through the proxy).
    Iniciar();
    dialogos.arquivosEscolhidos.push_back(TokensDeTeste::ModuloSpy());
    janela->btnBuscarModuloPKCS11->click();
    ASSERT_EQ(dialogos.dialogosDeArquivo.size(), 1U);
    EXPECT_EQ(ArquivoIni(ArquivoIniDoPrograma()).LerTexto("Certificado", "ModuloPKCS11", ""),
              TokensDeTeste::ModuloSpy());
    EXPECT_EQ(janela->cbModuloPKCS11->currentData().toString().toStdString(), TokensDeTeste::ModuloSpy());
    EXPECT_EQ(tokens.ChamadasNoSpy("C_Sign"), 0);

    janela->edtCertificado->setText(QString::fromStdString(apoio::SerieDoPem(Pki("ecnpj.pem"))));
    janela->edtSenhaCertificado->setText(TokensDeTeste::PinA);
    janela->edtArqBlocoX->setText(QString::fromStdString(DadoDeTeste("reducaoz-indentado.xml")));
    janela->btnCriarAssinatura->click();
    EXPECT_TRUE(XmlEstaAssinado(AcessoAoPrincipal::TextoAssinado(*janela)));
    EXPECT_GE(tokens.ChamadasNoSpy("C_Sign"), 1);
}
