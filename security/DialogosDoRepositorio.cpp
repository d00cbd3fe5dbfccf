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
