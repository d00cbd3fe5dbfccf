#pragma once

#include "DUZeDFeUtil.h"
#include "uPrincipal.h"

#include <QPlainTextEdit>
#include <functional>
#include <string>
#include <vector>

// The window's private operations, as the tests reach them (the window names this class its
// friend). Add a forwarder here when a test needs another one.
class AcessoAoPrincipal {
public:
    static void AdicionarLog(TfrmPrincipal& f, const std::string& tipo, const std::string& mensagem) {
        f.AdicionarLog(tipo, mensagem);
    }
    static void GravarConfiguracoes(TfrmPrincipal& f) { f.GravarConfiguracoes(); }
    static void AplicarConfiguracoes(TfrmPrincipal& f) { f.AplicarConfiguracoes(); }
    static void AtualizarURL(TfrmPrincipal& f) { f.AtualizarURL(); }
    static bool ConferirAssinatura(TfrmPrincipal& f) {
        return f.ConferirAssinatura(NormalizarQuebrasCrLf(f.memArqAssinado->toPlainText().toStdString()));
    }
    // Runs the action as a command's part shared with the monitor cycle.
    static void DuranteUmComando(TfrmPrincipal& f, const std::function<void()>& acao) {
        const TfrmPrincipal::ComandoEmAndamento guarda(f.comandosEmAndamento);
        acao();
    }
    static void Timer1Timer(TfrmPrincipal& f) { f.Timer1Timer(); }
    static void ConferirValidadeDoCertificado(TfrmPrincipal& f) { f.ConferirValidadeDoCertificado(); }
    static const std::vector<std::string>& NotificacoesMostradas(const TfrmPrincipal& f) {
        return f.notificacoesMostradas;
    }
    // One tick as Timer1 delivers it: an error the cycle does not handle reaches the error box.
    static void DispararTimer1(TfrmPrincipal& f) {
        f.Protegido([&f] { f.Timer1Timer(); });
    }
};
