#pragma once

#include "DialogosDoRepositorio.h"

// The store's dialogs in Qt: the certificate picker (one row per certificate, double click
// accepts, the current serial preselected) and the PIN box (masked, naming the token).
class SeletorDeCertificadoQt final : public SeletorDeCertificado {
public:
    std::optional<std::size_t> Selecionar(const std::string& titulo, const std::string& texto,
                                          const std::vector<CertificadoDoRepositorio>& certificados,
                                          const std::string& serieAtual) override;
};

class PedidoDePinQt final : public PedidoDePin {
public:
    std::optional<std::string> PedirPin(const std::string& rotuloToken, TentativasDoPin tentativas) override;
};
