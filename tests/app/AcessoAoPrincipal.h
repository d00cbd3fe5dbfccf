#pragma once

#include "uPrincipal.h"

#include <string>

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
    static bool ConferirAssinatura(TfrmPrincipal& f) { return f.ConferirAssinatura(); }
    static void Timer1Timer(TfrmPrincipal& f) { f.Timer1Timer(); }
    // One tick as Timer1 delivers it: an error the cycle does not handle reaches the error box.
    static void DispararTimer1(TfrmPrincipal& f) {
        f.Protegido([&f] { f.Timer1Timer(); });
    }
};
