#!/usr/bin/env bash
# House rules a machine can check: every C++ file follows .clang-format. With --tidy it also
# runs clang-tidy (.clang-tidy) over the sources, using a build's compile_commands.json
# (BLOCOX_BUILD_DIR, default build-testes); that takes a while and is not part of CI.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
cd "$raiz"
mapfile -t fontes < <(git ls-files '*.cpp' '*.h')
clang-format --dry-run -Werror "${fontes[@]}"
echo "format: ${#fontes[@]} files follow .clang-format"
if [ "${1:-}" = "--tidy" ]; then
    build=${BLOCOX_BUILD_DIR:-$raiz/build-testes}
    mapfile -t unidades < <(git ls-files 'dfe/*.cpp' 'security/*.cpp' 'blocox/*.cpp' 'app/*.cpp' 'tools/*.cpp')
    clang-tidy -p "$build" --quiet "${unidades[@]}"
fi
