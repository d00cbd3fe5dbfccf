// The status check as the window shows it (the tray icon's tooltip, an "aviso" line and one
// notification when a cause turns CRITICAL), and the certificate store's PKCS#11 module and the
// further trusted CA file, each saved under its key and applied to the component as soon as the
// user chooses it, so the certificate picker opened next lists that module's tokens.
#include "ArquivoIni.h"
#include "CaminhosDoPrograma.h"
#include "ComboDeModulos.h"
#include "Configuracoes.h"
#include "DUZeDFeSSL.h"
#include "ModulosPKCS11.h"
#include "Plataforma.h"
#include "Relogio.h"
#include "TextoQt.h"
#include "VIDiZadodO.h"
#include "uPrincipal.h"

#include <QLineEdit>
#include <QSignalBlocker>

namespace {
const char* const DicaDaBandeja = "Virodized Ozure Z - Quorivel";
} // namespace

// Runs after every monitor cycle, the first one included (which makes the missing folders it
// can); whatever happens here must not keep the next cycle from starting.
void TfrmPrincipal::ConferirEstadoSeDevido() {
    try {
        if (!vigiaDoEstado || vigiaDoEstado->Devido(std::chrono::system_clock::now())) {
            ConferirEstado();
        }
    } catch (const std::exception& e) {
        AdicionarLog("erro", e.what());
    }
}

void TfrmPrincipal::ConferirEstado() {
    if (!vigiaDoEstado) {
        vigiaDoEstado = std::make_unique<VigiaDoEstado>(Plataforma::ArquivoDeConfiguracoesDoPrograma());
    }
    const VigiaDoEstado::Resultado r =
        vigiaDoEstado->Conferir(std::chrono::system_clock::now(), Relogio::agora());
    SystrayIcon->setToolTip(DicaComAviso(qt(r.resumo)));
    if (r.avisos.empty()) {
        return;
    }
    std::string texto;
    for (const std::string& aviso : r.avisos) {
        AdicionarLog("aviso", aviso);
        texto += (texto.empty() ? "" : "\n") + aviso;
    }
    // One notification for whatever turned CRITICAL at this look.
    SystrayIcon->showMessage(QStringLiteral("Bloco X"), qt(texto), QSystemTrayIcon::Critical);
    notificacoesMostradas.push_back(texto);
}

// NOLINTNEXTLINE(readability-make-member-function-const): changes the window's widgets
void TfrmPrincipal::MostrarModuloPKCS11(const std::string& modulo) {
    const QSignalBlocker silencio(cbModuloPKCS11);
    int indice = cbModuloPKCS11->findData(qt(modulo));
    if (indice < 0) {
        // Until the list is read, the module in use is shown alone; the default by what it is.
        const std::string nome =
            modulo == ModuloPKCS11Padrao ? std::string(NomeDoModuloPadrao) + " (" + modulo + ")" : modulo;
        cbModuloPKCS11->addItem(qt(nome), qt(modulo));
        indice = cbModuloPKCS11->count() - 1;
    }
    cbModuloPKCS11->setCurrentIndex(indice);
}

void TfrmPrincipal::PreencherModulosPKCS11() {
    const std::string atual = texto(cbModuloPKCS11->currentData().toString());
    const QSignalBlocker silencio(cbModuloPKCS11);
    cbModuloPKCS11->clear();
    for (const ModuloDisponivel& m : ListarModulosPKCS11(PastasDeModulosDeFornecedores())) {
        cbModuloPKCS11->addItem(qt(m.nome + " (" + m.caminho + ")"), qt(m.caminho));
    }
    MostrarModuloPKCS11(atual.empty() ? std::string(ModuloPKCS11Padrao) : atual);
}

void TfrmPrincipal::MostrarTokenECA(const ArquivoIni& ini) {
    MostrarModuloPKCS11(LerModuloPKCS11(ini));
    edtArquivoCA->setText(qt(LerArquivoCA(ini)));
}

void TfrmPrincipal::GravarModuloPKCS11(const std::string& modulo) {
    ArquivoIni ini(Plataforma::ArquivoDeConfiguracoesDoPrograma());
    ::GravarModuloPKCS11(ini, modulo);
    VIDiZadodO1->Configuracoes().Certificados().SetModuloPKCS11(modulo);
    AdicionarLog("info", "M\xC3\xB3"
                         "dulo PKCS#11: " +
                             modulo);
    if (vigiaDoEstado) {
        vigiaDoEstado->EsquecerCertificado();
    }
}

void TfrmPrincipal::GravarArquivoCA(const std::string& arquivo) {
    ArquivoIni ini(Plataforma::ArquivoDeConfiguracoesDoPrograma());
    ::GravarArquivoCA(ini, arquivo);
    VIDiZadodO1->Configuracoes().Certificados().SetArquivoCA(arquivo);
    AdicionarLog("info", "Arquivo de ACs confi\xC3\xA1veis: " + (arquivo.empty() ? "(nenhum)" : arquivo));
}

void TfrmPrincipal::cbModuloPKCS11Change() {
    const std::string modulo = texto(cbModuloPKCS11->currentData().toString());
    if (!modulo.empty()) {
        GravarModuloPKCS11(modulo);
    }
}

void TfrmPrincipal::btnBuscarModuloPKCS11Click() {
    ConfiguracaoDialogoArquivo dialogo;
    dialogo.titulo = "Escolher m\xC3\xB3"
                     "dulo PKCS#11";
    dialogo.filtro = "M\xC3\xB3"
                     "dulos PKCS#11|*.so;*.so.*;*.dll;*.dylib|Todos os arquivos|*.*";
    dialogo.manterPastaAtual = true;
    if (const auto arquivo = dialogos.abrirArquivo(dialogo)) {
        MostrarModuloPKCS11(*arquivo);
        GravarModuloPKCS11(*arquivo);
    }
}

void TfrmPrincipal::btnBuscarArquivoCAClick() {
    ConfiguracaoDialogoArquivo dialogo;
    dialogo.titulo = "Escolher arquivo de ACs confi\xC3\xA1veis";
    dialogo.extensaoPadrao = ".pem";
    dialogo.filtro = "Certificados PEM|*.pem;*.crt|Todos os arquivos|*.*";
    dialogo.manterPastaAtual = true;
    if (const auto arquivo = dialogos.abrirArquivo(dialogo)) {
        const QSignalBlocker silencio(edtArquivoCA);
        edtArquivoCA->setText(qt(*arquivo));
        GravarArquivoCA(*arquivo);
    }
}

void TfrmPrincipal::edtArquivoCAChange() {
    // Leaving the field unchanged writes nothing.
    const std::string arquivo = texto(edtArquivoCA->text());
    if (arquivo != LerArquivoCA(ArquivoIni(Plataforma::ArquivoDeConfiguracoesDoPrograma()))) {
        GravarArquivoCA(arquivo);
    }
}
