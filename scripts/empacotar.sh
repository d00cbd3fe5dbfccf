#!/usr/bin/env bash
# Builds the Debian package into build-pacote/ (a release build of the window program and blocox,
# without tests) and checks it with lintian when lintian is there. A unity build: a third of the
# time of one object per source on a two-core runner.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
build=${BLOCOX_BUILD_PACOTE:-$raiz/build-pacote}

"$raiz/scripts/instalar-dependencias.sh"
cmake -S "$raiz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DBLOCOX_TESTS=OFF -DBLOCOX_BENCHMARKS=OFF -DBLOCOX_SANITIZE=OFF -DCMAKE_UNITY_BUILD=ON
cmake --build "$build" --target VirodizedOzureZ blocox_cli
rm -f "$build"/virodizedozurez_*.deb
(cd "$build" && cpack -G DEB)
pacote=$(ls "$build"/virodizedozurez_*.deb)
dpkg-deb -c "$pacote"
if command -v lintian >/dev/null; then
    # Errors fail the build; warnings are shown.
    lintian --fail-on error "$pacote"
fi
echo "$pacote"
