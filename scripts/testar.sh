#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and UndefinedBehaviorSanitizer,
# and runs every test. The house rules a machine can check (format and clang-tidy: scripts/lint.sh
# --tidy) and the Windows syntax check (scripts/verificar-windows.sh) run beside the tests, at a
# lower priority: the tests spend much of their time waiting on processes and sockets, and those
# checks fill the idle core. Any of the three failing fails the run; each check's output is shown
# after the tests'. BLOCOX_SO_TESTES=1 runs the tests alone.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
build="$raiz/build-testes"
"$raiz/scripts/instalar-dependencias.sh"
# A unity build, the tests' sources too (the package's build is one as well): a test file's
# helpers must not take a name another file of its binary uses.
cmake -S "$raiz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBLOCOX_SANITIZE=ON -DBLOCOX_BENCHMARKS=ON \
    -DCMAKE_UNITY_BUILD=ON
cmake --build "$build"

registros=$(mktemp -d)
trap 'rm -rf "$registros"' EXIT
verificacoes=()
if [ "${BLOCOX_SO_TESTES:-0}" != 1 ]; then
    # The checks take each source's own compile command, which a unity build does not list: they
    # read a second configuration of the same build without it (configured only, never built).
    verificacao="$raiz/build-verificacao"
    cmake -S "$raiz" -B "$verificacao" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBLOCOX_SANITIZE=ON \
        -DBLOCOX_BENCHMARKS=ON -DCMAKE_UNITY_BUILD=OFF >"$registros/configuracao" ||
        { cat "$registros/configuracao" >&2; exit 1; }
    BLOCOX_BUILD_DIR="$verificacao" nice -n 15 bash "$raiz/scripts/lint.sh" --tidy >"$registros/lint" 2>&1 &
    verificacoes+=("lint:$!")
    BLOCOX_BUILD_DIR="$verificacao" nice -n 15 bash "$raiz/scripts/verificar-windows.sh" >"$registros/windows" 2>&1 &
    verificacoes+=("windows:$!")
fi

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
falhou=0
ctest --test-dir "$build" --output-on-failure --timeout 300 -j2 || falhou=1

for v in "${verificacoes[@]}"; do
    nome=${v%%:*}
    if wait "${v#*:}"; then
        tail -n 3 "$registros/$nome"
    else
        echo "== $nome failed:" >&2
        cat "$registros/$nome" >&2
        falhou=1
    fi
done
exit "$falhou"
