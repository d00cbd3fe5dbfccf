#pragma once

#include "DataHora.h"

#include <functional>
#include <optional>
#include <string>

// The certificate's expiry told ahead of time, the same way by the window and by the monitor
// without a window: at start and then once a day, a certificate that expires within
// DiasDeAvisoDeValidade days gives a warning line with its date and the days left, and an
// expired one says so.

inline constexpr int DiasDeAvisoDeValidade = 30;

// Whole calendar days from the day of agora to the day of validade (negative once past).
int DiasRestantes(const DataHora& agora, const DataHora& validade);

struct AvisoDeValidade {
    std::string tipo;     // kind of the log line: "aviso" ahead of time, "erro" once expired
    std::string mensagem; // the log message, also the text of the tray notification
};

// What a certificate valid until validade deserves at agora: nothing while more than
// DiasDeAvisoDeValidade days are left.
std::optional<AvisoDeValidade> AvisoDaValidade(const DataHora& agora, const DataHora& validade);

// The expiry of the certificate that the settings file names (PFX file or token), read with a
// Bloco X component of its own, so that the caller's component and the certificate it has loaded
// stay as they are. The empty date when the file names no certificate.
DataHora ValidadeDoCertificadoConfigurado(const std::string& arquivoDeConfiguracoes);

// Runs the check at most once per calendar day, also when the certificate cannot be read: a
// token would lock itself after a few logins with a wrong PIN. Such a failure gives no line
// here; the next signing reports it with the message it has always had.
class VigiaDeValidade {
public:
    // The warning for today, or nothing when today was checked already or all is well. An empty
    // date (no certificate configured) leaves the day open.
    std::optional<AvisoDeValidade> Conferir(const DataHora& agora,
                                            const std::function<DataHora()>& lerValidade);

    // Forget the day checked: a new certificate in the settings is checked at the next call.
    void Esquecer() { ultimoDia.reset(); }

private:
    std::optional<DataHora> ultimoDia;
};
