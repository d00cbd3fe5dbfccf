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
    # Every check on every file but the static analyzer (clang-analyzer-*), about half of a file's
    # time, which looks for leaks, double frees and null paths: it runs on the files that hold C
    # handles. Such a file includes, itself, a header of the C libraries whose handles must be
    # freed (libxml2, libxslt, xmlsec, OpenSSL, curl, PKCS#11 and libp11, p11-kit), or one of the
    # project's headers that include them, which are where the owners of those handles live
    # (security/Owners.h, recepcao-local/Donos.h, the XML, TLS and curl wrappers). The other files
    # reach C handles only through those owners.
    bibliotecas='[<"](libxml/|libxslt/|xmlsec/|openssl/|curl/|p11-kit/|libp11\.h|[a-z0-9-]*pkcs11[a-z0-9-]*\.h)'
    mapfile -t donos < <(git ls-files '*.h' ':!tests/' ':!benchmarks/' | xargs grep -lE "#include $bibliotecas" |
        xargs -n 1 basename | sort -u)
    comHandles="#include ($bibliotecas|\"($(printf '%s|' "${donos[@]}" | sed 's/\./\\./g; s/|$//'))\")"
    mapfile -t unidades < <(git ls-files 'base/*.cpp' 'security/*.cpp' 'dfe/*.cpp' 'blocox/*.cpp' 'recepcao-local/*.cpp' \
        'programa/*.cpp' 'app/*.cpp' 'tools/blocox/*.cpp')
    handles=()
    demais=()
    for f in "${unidades[@]}"; do
        if grep -qE "$comHandles" "$f"; then handles+=("$f"); else demais+=("$f"); fi
    done
    printf '%s\0' "${handles[@]}" | tidy
    printf '%s\0' "${demais[@]}" | tidy --checks='-clang-analyzer-*'
    echo "tidy: ${#unidades[@]} files without a warning (${#handles[@]} with the analyzer) in $((SECONDS - inicio)) s"
fi
