#!/usr/bin/env bash
# The build users run: Release, the package's build type, without sanitizers (an optimised build
# shows faults that the sanitizer build hides, a crash at exit among them). Builds blocox, the
# window program, the local reception service and the tests that start them as processes (label
# "processo"), and runs those tests. The folder is the package's build (scripts/comum.sh,
# configurar_release): the programs tested are the ones scripts/empacotar.sh packs, compiled once
# for both, whichever of the two runs first.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/comum.sh
source "$raiz/scripts/comum.sh"
build=$(pasta_release)
configurar_release -DBLOCOX_TESTS=ON
cmake --build "$build" --target blocox_cli recepcao-local blocox_cli_tests blocox_cli_servico_tests \
    blocox_cli_token_tests VirodizedOzureZ app_processo_tests
ctest --test-dir "$build" --output-on-failure --timeout 300 -j2 -L processo
