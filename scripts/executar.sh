#!/usr/bin/env bash
# Installs what is missing, builds and starts the program.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
"$raiz/scripts/instalar-dependencias.sh"
cmake -S "$raiz" -B "$raiz/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBLOCOX_TESTS=OFF
cmake --build "$raiz/build"
exec "$raiz/build/app/VirodizedOzureZ"
