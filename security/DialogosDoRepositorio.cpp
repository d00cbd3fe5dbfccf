/*
 * Keeps two process-wide dialog pointers, which start null and are neither created nor deleted
 * here, and turns a token's PIN state into a warning level and that level into the prompt's text.
 */
#include "DialogosDoRepositorio.h"

namespace {
// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables): the process's installed dialogs
SeletorDeCertificado* seletorInstalado = nullptr;
PedidoDePin* pedidoInstalado = nullptr;
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)
} // namespace

void InstalarSeletorDeCertificado(SeletorDeCertificado* seletor) {
    seletorInstalado = seletor;
}
SeletorDeCertificado* SeletorInstalado() {
    return seletorInstalado;
}
void InstalarPedidoDePin(PedidoDePin* pedido) {
    pedidoInstalado = pedido;
}
PedidoDePin* PedidoDePinInstalado() {
    return pedidoInstalado;
}

TentativasDoPin TentativasRestantes(const EstadoDoToken& estado) {
    // The last-try flag is tested first, so a token that raises both flags gives Ultima, the
    // stronger warning.
    if (estado.UltimaTentativa) {
        return TentativasDoPin::Ultima;
    }
    return estado.PoucasTentativas ? TentativasDoPin::Poucas : TentativasDoPin::Varias;
}

std::string TextoDoPedidoDePin(const std::string& rotuloToken, TentativasDoPin tentativas) {
    std::string texto = "PIN do token " + rotuloToken + ":";
    switch (tentativas) {
    case TentativasDoPin::Varias:
        // Nothing is added here, so for a token labelled X the text stays "PIN do token X:".
        break;
    case TentativasDoPin::Poucas:
        texto += "\nAtenção: o token informa que restam poucas tentativas.";
        break;
    case TentativasDoPin::Ultima:
        texto += "\nAtenção: resta só uma tentativa; um PIN errado bloqueia o token.";
        break;
    }
    return texto;
}
