#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and UndefinedBehaviorSanitizer,
# and runs every test.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
"$raiz/scripts/instalar-dependencias.sh"
cmake -S "$raiz" -B "$raiz/build-testes" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBLOCOX_SANITIZE=ON -DBLOCOX_BENCHMARKS=ON
cmake --build "$raiz/build-testes"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$raiz/build-testes" --output-on-failure --timeout 300 -j2
