#!/usr/bin/env bash
# House rules a machine can check: every C++ file follows .clang-format. With --tidy it also
# runs clang-tidy (.clang-tidy) over the project's own sources, one process a core, using a
# build's compile_commands.json (BLOCOX_BUILD_DIR, default build-testes, which must be built: the
# window's sources need their generated moc files); any warning fails.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
cd "$raiz"
mapfile -t fontes < <(git ls-files '*.cpp' '*.h')
clang-format --dry-run -Werror "${fontes[@]}"
echo "format: ${#fontes[@]} files follow .clang-format"
if [ "${1:-}" = "--tidy" ]; then
    build=${BLOCOX_BUILD_DIR:-$raiz/build-testes}
    [ -f "$build/compile_commands.json" ] || { echo "no $build/compile_commands.json: build first" >&2; exit 1; }
    mapfile -t unidades < <(git ls-files 'dfe/*.cpp' 'security/*.cpp' 'blocox/*.cpp' 'app/*.cpp' 'tools/*.cpp')
    inicio=$SECONDS
    # A few files a process keeps the cores busy to the end; xargs fails when any process did.
    printf '%s\0' "${unidades[@]}" |
        xargs -0 -n 3 -P "$(nproc)" clang-tidy -p "$build" --quiet --warnings-as-errors='*'
    echo "tidy: ${#unidades[@]} files without a warning in $((SECONDS - inicio)) s"
fi
