#!/usr/bin/env bash
# The build users run: Release, the package's build type, without sanitizers (an optimised build
# shows faults that the sanitizer build hides, a crash at exit among them). Builds blocox, the
# window program, the local reception service and the tests that start them as processes (label
# "processo"), and runs those tests; the package's own build (scripts/empacotar.sh) is the
# window's Release build. BLOCOX_BUILD_RELEASE names the build folder (default build-release).
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
build=${BLOCOX_BUILD_RELEASE:-$raiz/build-release}
lancador=()
if command -v ccache >/dev/null; then
    lancador=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$raiz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${lancador[@]}"
cmake --build "$build" --target blocox_cli recepcao-local blocox_cli_tests blocox_cli_servico_tests \
    blocox_cli_token_tests VirodizedOzureZ app_processo_tests
ctest --test-dir "$build" --output-on-failure --timeout 300 -j2 -L processo
