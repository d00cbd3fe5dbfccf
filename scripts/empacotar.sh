#!/usr/bin/env bash
# Builds the Debian package into build-pacote/ (a release build of the window program and blocox)
# and checks it with lintian when lintian is there. A unity build: a third of the time of one
# object per source on a two-core runner. The folder is shared with scripts/testar-release.sh
# (scripts/comum.sh, configurar_release): a build it made, with the tests, is used as it is, since
# the tests put nothing into the package; otherwise the tests are left out.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/comum.sh
source "$raiz/scripts/comum.sh"
build=$(pasta_release)

"$raiz/scripts/instalar-dependencias.sh"
testes=OFF
if grep -qx 'BLOCOX_TESTS:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
    testes=ON
fi
configurar_release -DBLOCOX_TESTS="$testes"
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
