#include "DialogosDoRepositorio.h"

namespace {
SeletorDeCertificado* seletorInstalado = nullptr;
PedidoDePin* pedidoInstalado = nullptr;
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
