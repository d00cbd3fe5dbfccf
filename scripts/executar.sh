#!/usr/bin/env bash
# The local demo: installs what is missing, builds, makes a test certificate, starts the local
# reception service on loopback, writes a settings file beside the built program that points at
# it, starts the program and drops a sample Reducao Z into the outbox. The answer appears in
# demo/retorno/ (Z-demo-ret.xml). Closing the program (or Ctrl+C) stops the service too.
#
# With --token the certificate and its key go onto a SoftHSM2 token instead (demo/tokens/), and
# the settings are the default mode: the certificate store ("Tipo" "CAPICOM") named by the
# certificate's serial number, reached through p11-kit's proxy module, the token's PIN as password.
set -euo pipefail
modo=pfx
for a in "$@"; do
    case "$a" in
    --token) modo=token ;;
    *) echo "uso: $0 [--token]" >&2; exit 2 ;;
    esac
done
raiz=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/comum.sh
source "$raiz/scripts/comum.sh"
build=${BLOCOX_BUILD_DIR:-$raiz/build}
demo=${BLOCOX_DEMO_DIR:-$raiz/demo}

"$raiz/scripts/instalar-dependencias.sh"
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$raiz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBLOCOX_TESTS=OFF
fi
cmake --build "$build" --target VirodizedOzureZ recepcao-local

rm -rf "$demo"
mkdir -p "$demo"/{pki,recebidos,envio,retorno,Enviados}
bash "$raiz/tests/pki/gerar-pki.sh" "$demo/pki" >/dev/null

servico=""
parar() {
    if [ -n "$servico" ] && kill -0 "$servico" 2>/dev/null; then
        kill -TERM "$servico" 2>/dev/null || true
        wait "$servico" 2>/dev/null || true
    fi
}
trap parar EXIT
trap 'exit 130' INT TERM

iniciar_recepcao "$demo" "$build/recepcao-local/recepcao-local" ||
    { echo "the local reception service did not start" >&2; exit 1; }
echo "Local reception service: $url"


if [ "$modo" = token ]; then
    # "Token A" (PIN 1234) holds the demo e-CNPJ certificate with its key; p11-kit's proxy loads
    # SoftHSM2, which reads this configuration.
    SOFTHSM2_MODULO=$(find /usr/lib /usr/local/lib -name libsofthsm2.so -path '*softhsm*' 2>/dev/null | head -n 1) \
        bash "$raiz/tests/apoio/criar-tokens-softhsm.sh" "$demo/pki" "$demo/tokens"
    export SOFTHSM2_CONF="$demo/tokens/softhsm2.conf"
    certificado=$(openssl x509 -in "$demo/pki/ecnpj.pem" -noout -serial | sed 's/^serial=//')
    tipo=CAPICOM
    senha=1234
    echo "Certificate on the SoftHSM2 token \"Token A\" (serial $certificado): the store mode."
else
    certificado="$demo/pki/ecnpj.pfx"
    tipo=OPENSSL
    senha=senha-teste
fi

escrever_configuracoes "$build/app/VirodizedOzureZ.ini" "$certificado" "$tipo" "$senha" "${BLOCOX_CHAVE_SENHA:-}" \
    "$demo/pki/ca.pem" "$demo/envio" "$demo/retorno" "$demo/Enviados" "$url"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display: the program runs without a window (offscreen)."
    export QT_QPA_PLATFORM=offscreen
fi

# The sample goes in once the program watches the folder, under a temporary name first so the
# program never sees half of it.
(
    sleep 3
    cp "$raiz/tests/data/reducaoz-indentado.xml" "$demo/envio/Z-demo.tmp"
    mv "$demo/envio/Z-demo.tmp" "$demo/envio/Z-demo.xml"
    echo "Dropped $demo/envio/Z-demo.xml; the answer appears as $demo/retorno/Z-demo-ret.xml"
) &

"$build/app/VirodizedOzureZ"
