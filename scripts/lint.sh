#!/usr/bin/env bash
# House rules a machine can check: every C++ file follows .clang-format. With --tidy it also
# runs clang-tidy (.clang-tidy) over the project's own sources, one process a core, using a
# build's compile_commands.json (BLOCOX_BUILD_DIR, default build-verificacao: the configuration
# without a unity build that scripts/testar.sh makes; configured is enough, no source includes a
# generated file that only building makes); any warning fails.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
cd "$raiz"
mapfile -t fontes < <(git ls-files '*.cpp' '*.h')
clang-format --dry-run -Werror "${fontes[@]}"
echo "format: ${#fontes[@]} files follow .clang-format"
if [ "${1:-}" = "--tidy" ]; then
    build=${BLOCOX_BUILD_DIR:-$raiz/build-verificacao}
    [ -f "$build/compile_commands.json" ] || { echo "no $build/compile_commands.json: run scripts/testar.sh (or configure it) first" >&2; exit 1; }
    inicio=$SECONDS
    # A few files a process keeps the cores busy to the end; xargs fails when any process did.
    tidy() { xargs -0 -n 3 -P "$(nproc)" clang-tidy -p "$build" --quiet --warnings-as-errors='*' "$@"; }
    # The code that holds C handles (xmlsec, OpenSSL, curl, PKCS#11: the layers below the program
    # and the local reception service) gets every check, the static analyzer's leak and null paths
    # included. The program layer, the window and the command line, whose C handles all sit in those
    # layers' owners, get every check but the analyzer: it would double the pass's time (CI runs it
    # on two cores) for code that owns none.
    mapfile -t camadas < <(git ls-files 'base/*.cpp' 'security/*.cpp' 'dfe/*.cpp' 'blocox/*.cpp' 'recepcao-local/*.cpp')
    mapfile -t programa < <(git ls-files 'programa/*.cpp' 'app/*.cpp' 'tools/blocox/*.cpp')
    printf '%s\0' "${camadas[@]}" | tidy
    printf '%s\0' "${programa[@]}" | tidy --checks='-clang-analyzer-*'
    unidades=("${camadas[@]}" "${programa[@]}")
    echo "tidy: ${#unidades[@]} files without a warning in $((SECONDS - inicio)) s"
fi
