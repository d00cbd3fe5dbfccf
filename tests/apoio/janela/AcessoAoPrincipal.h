#pragma once

#include "DUZeDFeUtil.h"
#include "TextoGrandeDoPainel.h"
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
    // The signed-text pane's document as the commands read it: whole, though the pane may show
    // only its first part.
    static bool ConferirAssinatura(TfrmPrincipal& f) {
        return f.ConferirAssinatura(f.textoAssinado->Texto());
    }
    static std::string TextoAssinado(const TfrmPrincipal& f) { return f.textoAssinado->Texto(); }
    static std::string TextoRetorno(const TfrmPrincipal& f) { return f.textoRetorno->Texto(); }
    // What the monitor cycle calls to show a signed text and an answer.
    static void MostrarAssinado(TfrmPrincipal& f, const std::string& valor) { f.MostrarAssinado(valor); }
    static void MostrarRetorno(TfrmPrincipal& f, const std::string& valor) { f.MostrarRetorno(valor); }
    // Runs the action as a command's part shared with the monitor cycle.
    static void DuranteUmComando(TfrmPrincipal& f, const std::function<void()>& acao) {
        const TfrmPrincipal::ComandoEmAndamento guarda(f.comandosEmAndamento);
        acao();
    }
    static void Timer1Timer(TfrmPrincipal& f) { f.Timer1Timer(); }
    static void ConferirValidadeDoCertificado(TfrmPrincipal& f) { f.ConferirValidadeDoCertificado(); }
    // A look of the status check now, whenever the last one was.
    static void ConferirEstado(TfrmPrincipal& f) { f.ConferirEstado(); }
    static const std::vector<std::string>& NotificacoesMostradas(const TfrmPrincipal& f) {
        return f.notificacoesMostradas;
    }
    // One tick as Timer1 delivers it: an error the cycle does not handle reaches the error box.
    static void DispararTimer1(TfrmPrincipal& f) {
        f.Protegido([&f] { f.Timer1Timer(); });
    }
};
