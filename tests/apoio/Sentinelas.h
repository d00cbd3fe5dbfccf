#pragma once

#include "PastaTemporaria.h"

#include <string>

// Witnesses that a client left something alone.

// Watches one file (inotify) from its construction: whether anything opened or read it since.
class VigiaDeArquivo {
public:
    explicit VigiaDeArquivo(const std::string& caminho);
    ~VigiaDeArquivo();
    VigiaDeArquivo(const VigiaDeArquivo&) = delete;
    VigiaDeArquivo& operator=(const VigiaDeArquivo&) = delete;

    // True when the file was opened or read since the watch began (events already queued are read
    // without waiting).
    [[nodiscard]] bool FoiAberto() const;

private:
    int fd = -1;
};

// A loopback TCP port with a listener that never accepts: a client that connects leaves its
// connection in the queue, where it can be seen.
class OuvinteTcp {
public:
    OuvinteTcp();
    ~OuvinteTcp();
    OuvinteTcp(const OuvinteTcp&) = delete;
    OuvinteTcp& operator=(const OuvinteTcp&) = delete;

    [[nodiscard]] int Porta() const { return porta; }
    // True when a connection is waiting (takes it, so it counts once).
    [[nodiscard]] bool AlguemConectou() const;

private:
    int fd = -1;
    int porta = 0;
};

// The two traps of an address of another protocol than http and https: a local file with a secret
// and a loopback listener; a client that refuses such an address touches neither.
class ArmadilhasDeProtocolo {
public:
    ArmadilhasDeProtocolo();
    // The secret file and the listener's port, for the addresses of the cases.
    [[nodiscard]] const std::string& Arquivo() const { return arquivo; }
    [[nodiscard]] std::string Porta() const { return std::to_string(ouvinte.Porta()); }
    [[nodiscard]] bool AlguemConectou() const { return ouvinte.AlguemConectou(); }

private:
    PastaTemporaria pasta;
    std::string arquivo;
    OuvinteTcp ouvinte;
};
