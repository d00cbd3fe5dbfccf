#pragma once

#include "PastaTemporaria.h"
#include "Processo.h"

#include <string>
#include <sys/types.h>
#include <vector>

// The reception service's executable with the test PKI, storing what it receives in a folder of
// its own; stopped with SIGTERM, as it expects. `extras` go at the end of its command line (such as
// "--verificador", "biblioteca").
class ServicoEmOutroProcesso {
public:
    explicit ServicoEmOutroProcesso(const std::string& executavel,
                                    const std::vector<std::string>& extras = {});
    ~ServicoEmOutroProcesso() { Encerrar(); }
    ServicoEmOutroProcesso(const ServicoEmOutroProcesso&) = delete;
    ServicoEmOutroProcesso& operator=(const ServicoEmOutroProcesso&) = delete;
    ServicoEmOutroProcesso(ServicoEmOutroProcesso&&) = delete;
    ServicoEmOutroProcesso& operator=(ServicoEmOutroProcesso&&) = delete;

    [[nodiscard]] const std::string& Url() const { return url; }

    // The service's CPU time so far, user + system, with that of the children it waited for.
    [[nodiscard]] double CpuMs() const;

    // Stops the service; the handshakes it counted (its closing line), -1 when it said none.
    int Encerrar();

private:
    PastaTemporaria pasta;
    Processo processo;
    std::string url;
    pid_t pid = 0;
    bool encerrado = false;
};
