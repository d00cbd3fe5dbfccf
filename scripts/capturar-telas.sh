#!/usr/bin/env bash
# Pictures of the window's two pages (docs/transmissao.png, docs/configuracoes.png), taken on a
# virtual X display as a first start shows them.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
"$raiz/scripts/instalar-dependencias.sh"
cmake -S "$raiz" -B "$raiz/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$raiz/build" --target app_capturas
xvfb-run -a -s "-screen 0 1280x800x24" "$raiz/build/tests/app/app_capturas" "$raiz/docs"
