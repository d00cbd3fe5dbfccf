#pragma once

#include "ModuloPKCS11.h"

#include <optional>
#include <string>
#include <vector>

// What the store back-end asks of the user. The window installs Qt dialogs; tests install
// scripted ones. Without one installed, nothing is chosen and no PIN is typed.

// The certificate selection dialog: one row per certificate, with its issuer (two certificates
// may share a serial); the position of the chosen one in the list, or nothing when the user
// cancelled.
class SeletorDeCertificado {
public:
    SeletorDeCertificado() = default;
    virtual ~SeletorDeCertificado() = default;
    SeletorDeCertificado(const SeletorDeCertificado&) = delete;
    SeletorDeCertificado& operator=(const SeletorDeCertificado&) = delete;
    SeletorDeCertificado(SeletorDeCertificado&&) = delete;
    SeletorDeCertificado& operator=(SeletorDeCertificado&&) = delete;

    virtual std::optional<std::size_t> Selecionar(const std::string& titulo, const std::string& texto,
                                                  const std::vector<CertificadoDoRepositorio>& certificados,
                                                  const std::string& serieAtual) = 0;
};

// How many PIN tries a token says are left: PKCS#11 tokens tell only whether some tries failed
// and whether the next one is the last.
enum class TentativasDoPin { Varias, Poucas, Ultima };
TentativasDoPin TentativasRestantes(const EstadoDoToken& estado);
// The PIN dialog's text: the token's name and, when they are few, the tries left.
std::string TextoDoPedidoDePin(const std::string& rotuloToken, TentativasDoPin tentativas);

// The PIN dialog: masked input naming the token and the tries left; nothing when the user
// cancelled. The PIN it returns is used once and never kept.
class PedidoDePin {
public:
    PedidoDePin() = default;
    virtual ~PedidoDePin() = default;
    PedidoDePin(const PedidoDePin&) = delete;
    PedidoDePin& operator=(const PedidoDePin&) = delete;
    PedidoDePin(PedidoDePin&&) = delete;
    PedidoDePin& operator=(PedidoDePin&&) = delete;

    virtual std::optional<std::string> PedirPin(const std::string& rotuloToken,
                                                TentativasDoPin tentativas) = 0;
};

// The process's dialogs; null uninstalls. The caller keeps the object alive while installed.
void InstalarSeletorDeCertificado(SeletorDeCertificado* seletor);
SeletorDeCertificado* SeletorInstalado();
void InstalarPedidoDePin(PedidoDePin* pedido);
PedidoDePin* PedidoDePinInstalado();
