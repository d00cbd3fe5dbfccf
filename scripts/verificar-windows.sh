#!/usr/bin/env bash
# Windows syntax check: every Qt-free source file of the shipped programs compiled with Debian's
# MinGW-w64 cross compiler (-fsyntax-only), so that the _WIN32 branches compile and no POSIX call
# is left outside the platform layer. The files and their project flags come from a build's
# compile_commands.json (BLOCOX_BUILD_DIR, default build-verificacao, the configuration without a
# unity build that scripts/testar.sh makes); a file whose command names Qt
# belongs to the window and is left out. The third-party libraries have no Windows headers here:
# their Linux headers stand in, from a folder that holds only them, so the C library and POSIX
# headers come from MinGW alone. Exit status 1 when a file does not compile.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
build=${BLOCOX_BUILD_DIR:-$raiz/build-verificacao}
compilador=${BLOCOX_MINGW_CXX:-x86_64-w64-mingw32-g++-posix}
command -v "$compilador" >/dev/null || { echo "$compilador missing (g++-mingw-w64-x86-64-posix)" >&2; exit 1; }
[ -f "$build/compile_commands.json" ] || { echo "no $build/compile_commands.json: run scripts/testar.sh (or configure it) first" >&2; exit 1; }

# Left out on purpose:
# - recepcao-local: the local reception service is a test fixture that runs beside the tests on
#   Linux; it is not shipped.
fora='^recepcao-local/'

cabecalhos=$(mktemp -d)
trap 'rm -rf "$cabecalhos"' EXIT
multi=/usr/include/$(gcc -print-multiarch)
mkdir -p "$cabecalhos/openssl"
ln -s /usr/include/openssl/* "$multi"/openssl/* "$cabecalhos/openssl/"
ln -s "$multi/curl" /usr/include/unicode /usr/include/nlohmann /usr/include/nettle /usr/include/libxslt /usr/include/SimpleIni.h /usr/include/libp11.h /usr/include/sqlite3.h \
    "$cabecalhos/"
# libxml2's headers include iconv.h, which a Windows build takes from libiconv: its declarations
# stand in.
cat >"$cabecalhos/iconv.h" <<'H'
#pragma once
#include <stddef.h>
#ifdef __cplusplus
extern "C" {
#endif
typedef void* iconv_t;
iconv_t iconv_open(const char* para, const char* de);
size_t iconv(iconv_t cd, char** entrada, size_t* restaEntrada, char** saida, size_t* restaSaida);
int iconv_close(iconv_t cd);
#ifdef __cplusplus
}
#endif
H
terceiros=(-idirafter "$cabecalhos" -idirafter /usr/include/libxml2 -idirafter /usr/include/xmlsec1
    -idirafter /usr/include/p11-kit-1)

# One line a file: the file, then its project flags (-D and the project's -I), tab-separated.
mapfile -t linhas < <(python3 - "$build/compile_commands.json" "$raiz" "$fora" <<'PY'
import json, re, shlex, sys
comandos, raiz, fora = json.load(open(sys.argv[1])), sys.argv[2] + "/", re.compile(sys.argv[3])
vistos = set()
for c in comandos:
    arquivo = c["file"]
    relativo = arquivo[len(raiz):] if arquivo.startswith(raiz) else None
    partes = shlex.split(c["command"]) if "command" in c else c["arguments"]
    if (relativo is None or relativo in vistos or fora.search(relativo)
            or relativo.startswith(("tests/", "benchmarks/", "build")) or any("qt6" in p.lower() for p in partes)):
        continue
    vistos.add(relativo)
    bandeiras = [p for p in partes if p.startswith("-D") or (p.startswith("-I") and p[2:].startswith(raiz))]
    print("\t".join([relativo] + bandeiras))
PY
)

# One compiler a core; a file that fails leaves its first lines of errors in the scratch folder.
verificar() {
    local -a campos
    IFS=$'\t' read -r -a campos <<<"${linhas[$1]}"
    local saida
    if ! saida=$("$compilador" -std=c++20 -fsyntax-only -Wall -Wextra "${campos[@]:1}" "${terceiros[@]}" \
        "$raiz/${campos[0]}" 2>&1); then
        { echo "== ${campos[0]}"; printf '%s\n' "$saida" | head -n 20; } >"$cabecalhos/falha.$1"
    fi
}
for i in "${!linhas[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$(nproc)" ]; do wait -n || true; done
    verificar "$i" &
done
wait
falhas=0
for relato in "$cabecalhos"/falha.*; do
    [ -e "$relato" ] || continue
    cat "$relato"
    falhas=$((falhas + 1))
done
echo "windows: ${#linhas[@]} Qt-free files checked with $compilador, $falhas failing"
[ "$falhas" -eq 0 ]
