#!/usr/bin/env bash
# Smoke test of the demo: the README's run command started headless with a deadline, the sample
# file's answer found with a receipt, then everything stopped. Arguments go to the run command
# (--token: the certificate on a SoftHSM2 token, the settings in the default store mode).
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
demo=${BLOCOX_DEMO_DIR:-$raiz/demo}
prazo=${BLOCOX_PRAZO_DEMO:-900}
log=$(mktemp)
# An answer left by an earlier run must not pass for this one's.
rm -rf "$demo"

env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen setsid bash "$raiz/scripts/executar.sh" "$@" >"$log" 2>&1 &
demo_pid=$!
parar() {
    kill -TERM -- "-$demo_pid" 2>/dev/null || true
    for _ in $(seq 1 50); do kill -0 -- "-$demo_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL -- "-$demo_pid" 2>/dev/null || true
}
trap parar EXIT

retorno="$demo/retorno/Z-demo-ret.xml"
fim=$((SECONDS + prazo))
while [ $SECONDS -lt $fim ]; do
    if [ -f "$retorno" ]; then break; fi
    if ! kill -0 "$demo_pid" 2>/dev/null; then echo "the demo ended early:"; cat "$log"; exit 1; fi
    sleep 1
done
if [ ! -f "$retorno" ]; then
    echo "no answer within ${prazo}s:"; cat "$log"; ls -R "$demo" || true; exit 1
fi
cat "$retorno"; echo
grep -q '<Recibo>[0-9A-Fa-f-]\{36\}</Recibo>' "$retorno" || { echo "the answer holds no receipt"; exit 1; }
[ -f "$demo/Enviados/Z-demo.xml" ] || { echo "the signed file is not in the backup folder"; exit 1; }
parar
trap - EXIT
if pgrep -f "recepcao-local.*$demo" >/dev/null; then echo "the reception service is still running"; exit 1; fi
echo "demo smoke test passed${1:+ ($*)}"
