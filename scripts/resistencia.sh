#!/usr/bin/env bash
# Endurance run of the monitor: the program runs headless against the local reception service
# while good Reducao Z files stream into its outbox, and is killed with SIGKILL at random moments
# a given number of times. A stand-in for the point-of-sale software drops each file under a
# temporary name first and takes every answer out of the return folder as soon as it appears.
# After the last kill the program runs once more until every file is answered (or a deadline
# passes), then the figures are printed:
#   dropped        files put into the outbox
#   answered       files with an answer (return or error file)
#   lost           files with no answer that are nowhere to be found any more
#   stranded       files with no answer still in the outbox or the signed sub-folder
#   half-written   answers or backup copies that are not whole
#   answered twice files answered more than once
#   sent more than once
#                  documents the service received more than once (allowed: a resend after a
#                  kill in the middle of a send), and the most copies of one document
#   ledger         the till's ledger after every kill: SQLite's integrity check, the files answered
#                  with a return file that have no answered row, and the resends it recorded
# Exit status 0 only when lost, stranded, half-written and answered twice are all 0 and the ledger
# is whole with a row for every answered file.
#
# Usage: scripts/resistencia.sh [--mortes N] [--atraso MS] [--intervalo S] [--prazo S] [--disco-cheio]
#   --mortes N     SIGKILLs (default 100)
#   --atraso MS    the service answers each request after MS milliseconds (default 0)
#   --intervalo S  a new file every S seconds (default 0.4)
#   --prazo S      seconds to wait for the last answers after the last kill (default 300)
#   --disco-cheio  (root only) the outbox, return and backup folders sit on a small tmpfs that a
#                  filler keeps filling up and emptying every few seconds until the last run
# BLOCOX_BUILD_DIR names the build folder (default build); the program and the service are built
# there when missing; BLOCOX_MANTER=1 keeps the work folder. Not part of the default test run;
# CI runs it with a handful of kills.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/comum.sh
source "$raiz/scripts/comum.sh"
build=${BLOCOX_BUILD_DIR:-$raiz/build}
mortes=100
atraso=0
intervalo=0.4
prazo=300
disco_cheio=""
while [ $# -gt 0 ]; do
    case "$1" in
    --disco-cheio) disco_cheio=1; shift ;;
    --mortes) mortes=$2; shift 2 ;;
    --atraso) atraso=$2; shift 2 ;;
    --intervalo) intervalo=$2; shift 2 ;;
    --prazo) prazo=$2; shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
    esac
done

if [ ! -x "$build/app/VirodizedOzureZ" ] || [ ! -x "$build/recepcao-local/recepcao-local" ]; then
    if [ ! -f "$build/CMakeCache.txt" ]; then
        cmake -S "$raiz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBLOCOX_TESTS=OFF
    fi
    cmake --build "$build" --target VirodizedOzureZ recepcao-local
fi

if [ -n "$disco_cheio" ] && [ "$(id -u)" -ne 0 ]; then
    echo "--disco-cheio mounts a tmpfs: run it as root" >&2
    exit 2
fi

trabalho=$(mktemp -d "${TMPDIR:-/tmp}/resistencia.XXXXXX")
pastas=$trabalho
if [ -n "$disco_cheio" ]; then
    pastas=$trabalho/disco
    mkdir -p "$pastas"
    mount -t tmpfs -o size=8m tmpfs "$pastas"
fi
envio=$pastas/envio
retorno=$pastas/retorno
backup=$pastas/Enviados
lidos=$trabalho/lidos # the answers the point-of-sale stand-in took, one folder per name
mkdir -p "$trabalho"/{pki,recebidos,bin} "$envio" "$retorno" "$backup" "$lidos"
bash "$raiz/tests/pki/gerar-pki.sh" "$trabalho/pki" >/dev/null

servico=""
programa=""
alimentador=""
leitor=""
enchedor=""
parar_tudo() {
    for p in "$alimentador" "$leitor" "$enchedor"; do
        [ -n "$p" ] && kill "$p" 2>/dev/null || true
    done
    [ -n "$programa" ] && kill -KILL "$programa" 2>/dev/null || true
    if [ -n "$servico" ]; then
        kill -TERM "$servico" 2>/dev/null || true
        wait "$servico" 2>/dev/null || true
    fi
    if [ -n "$disco_cheio" ]; then
        umount -l "$pastas" 2>/dev/null || true
    fi
}
trap parar_tudo EXIT

falha=()
[ "$atraso" -gt 0 ] && falha=(--falha-permanente "atraso:$atraso")
iniciar_recepcao "$trabalho" "$build/recepcao-local/recepcao-local" "${falha[@]}" ||
    { echo "the local reception service did not start" >&2; exit 1; }


# A copy of the program of its own, so its settings file sits beside it here.
cp "$build/app/VirodizedOzureZ" "$trabalho/bin/"
escrever_configuracoes "$trabalho/bin/VirodizedOzureZ.ini" "$trabalho/pki/ecnpj.pfx" OPENSSL senha-teste \
    "${BLOCOX_CHAVE_SENHA:-}" "$trabalho/pki/ca.pem" "$envio" "$retorno" "$backup" "$url"

modelo=$raiz/tests/data/reducaoz-indentado.xml
contador=$trabalho/soltos
echo 0 >"$contador"

# The point-of-sale stand-in: a new file every interval, each with a number of its own (COO). On a
# full disk it tries again until the whole file is there.
alimentar() {
    local n
    n=$(cat "$contador")
    while :; do
        n=$((n + 1))
        until sed "s|<COO>[0-9]*</COO>|<COO>$n</COO>|" "$modelo" >"$envio/Z$n.tmp" 2>/dev/null &&
            mv "$envio/Z$n.tmp" "$envio/Z$n.xml" 2>/dev/null; do
            sleep 0.2
        done
        # Replaced whole: the stand-in is killed at the end, and a count cut in half would be
        # read as none.
        echo "$n" >"$contador.novo" && mv "$contador.novo" "$contador"
        sleep "$intervalo"
    done
}
# Takes every free byte of the small disk for a few seconds, then gives it back.
encher_e_esvaziar() {
    while :; do
        cat /dev/zero >"$pastas/enchimento" 2>/dev/null || true
        sleep "$(awk -v s="$RANDOM" 'BEGIN { srand(s); printf "%.1f", 1 + rand() * 4 }')"
        rm -f "$pastas/enchimento"
        sleep "$(awk -v s="$RANDOM" 'BEGIN { srand(s); printf "%.1f", 1 + rand() * 4 }')"
    done
}
# Takes each answer out of the return folder, as the point-of-sale software does.
ler_respostas() {
    local f nome base
    while :; do
        for f in "$retorno"/*; do
            [ -f "$f" ] || continue
            nome=$(basename "$f")
            case "$nome" in
            *-ret.xml) base=${nome%-ret.xml} ;;
            *.err) base=${nome%.err} ;;
            *) continue ;;
            esac
            mkdir -p "$lidos/$base"
            mv "$f" "$lidos/$base/$nome.$(date +%s%N)" 2>/dev/null || true
        done
        sleep 0.05
    done
}

iniciar_programa() {
    env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen "$trabalho/bin/VirodizedOzureZ" \
        >>"$trabalho/programa.log" 2>&1 &
    programa=$!
}

ler_respostas &
leitor=$!
alimentar &
alimentador=$!
if [ -n "$disco_cheio" ]; then
    encher_e_esvaziar &
    enchedor=$!
fi

for ((morte = 1; morte <= mortes; morte++)); do
    iniciar_programa
    # A random moment: while starting, signing, waiting for the service or writing.
    sleep "$(awk -v s="$RANDOM" 'BEGIN { srand(s); printf "%.2f", 0.3 + rand() * 3.5 }')"
    kill -KILL "$programa" 2>/dev/null || true
    wait "$programa" 2>/dev/null || true
    programa=""
    printf '\rkills: %d/%d' "$morte" "$mortes"
done
echo
kill "$alimentador" 2>/dev/null || true
wait "$alimentador" 2>/dev/null || true
alimentador=""
if [ -n "$enchedor" ]; then
    kill "$enchedor" 2>/dev/null || true
    wait "$enchedor" 2>/dev/null || true
    enchedor=""
    rm -f "$pastas/enchimento"
fi
# A file dropped half-way through its move cannot exist (rename), but the last temporary may.
soltos=$(cat "$contador")
rm -f "$envio"/*.tmp
# A run that cannot say what it dropped has shown nothing.
if ! [[ "$soltos" =~ ^[1-9][0-9]*$ ]]; then
    echo "resistencia: no count of dropped files (\"$soltos\")" >&2
    exit 1
fi

# The last run: until every file has its answer and nothing waits, or the deadline.
iniciar_programa
fim=$((SECONDS + prazo))
while [ $SECONDS -lt $fim ]; do
    respondidos=$(find "$lidos" -mindepth 1 -maxdepth 1 -type d | wc -l)
    esperando=$( (find "$envio" "$envio/Assinado" -maxdepth 1 -type f -name '*.xml' 2>/dev/null || true) | wc -l)
    if [ "$respondidos" -ge "$soltos" ] && [ "$esperando" -eq 0 ]; then break; fi
    sleep 1
done
sleep 2 # a last answer on its way to the stand-in
kill -KILL "$programa" 2>/dev/null || true
wait "$programa" 2>/dev/null || true
programa=""
kill "$leitor" 2>/dev/null || true
wait "$leitor" 2>/dev/null || true
leitor=""

respondidos=0
perdidos=0
encalhados=0
duas_vezes=0
incompletos=0
for ((n = 1; n <= soltos; n++)); do
    respostas=("$lidos/Z$n"/*)
    if [ -e "${respostas[0]}" ]; then
        respondidos=$((respondidos + 1))
        [ "${#respostas[@]}" -gt 1 ] && duas_vezes=$((duas_vezes + 1))
        for r in "${respostas[@]}"; do
            case "$r" in
            *-ret.xml.*) grep -q '</Recibo>' "$r" || grep -q 'Resposta' "$r" || incompletos=$((incompletos + 1)) ;;
            *.err.*) grep -q '^[0-9][0-9][0-9];' "$r" || incompletos=$((incompletos + 1)) ;;
            esac
        done
    elif [ -e "$envio/Z$n.xml" ] || [ -e "$envio/Assinado/Z$n.xml" ]; then
        encalhados=$((encalhados + 1))
    else
        perdidos=$((perdidos + 1))
    fi
    if [ -e "$backup/Z$n.xml" ] && ! grep -q '</ReducaoZ>' "$backup/Z$n.xml"; then
        incompletos=$((incompletos + 1))
    fi
done
# Each document carries its own COO: how many reached the service more than once.
copias=$( (cat "$trabalho"/recebidos/*-requisicao.xml 2>/dev/null || true) |
    (grep -o 'COO\(>\|&gt;\)[0-9][0-9]*' || true) | sed 's/.*[>;]//' | sort | uniq -c)
enviados_duas_vezes=$( (printf '%s\n' "$copias" | awk '$1 > 1' || true) | wc -l)
mais_copias=$(printf '%s\n' "$copias" | awk 'BEGIN { m = 0 } $1 > m { m = $1 } END { print m }')

echo "kills:          $mortes (service delay ${atraso} ms${disco_cheio:+, disk filling and emptying})"
echo "dropped:        $soltos"
echo "answered:       $respondidos"
echo "lost:           $perdidos"
echo "stranded:       $encalhados"
echo "half-written:   $incompletos"
echo "answered twice: $duas_vezes"
echo "sent more than once: $enviados_duas_vezes (at most $mais_copias copies of one document)"
if [ -n "$disco_cheio" ]; then
    # What the small disk held stays with the work folder.
    cp -a "$pastas" "$trabalho/disco-copia"
    umount -l "$pastas"
    disco_cheio=""
fi
# The ledger beside the settings file: whole whatever moment the kills came at, and every file
# answered with a return file has the row of its answer.
livro=$trabalho/bin/VirodizedOzureZ-livro.sqlite
livro_ok=""
if ! command -v sqlite3 >/dev/null; then
    echo "ledger:         not checked (sqlite3 missing)"
    livro_ok=1
elif [ -f "$livro" ]; then
    integridade=$(sqlite3 "$livro" 'PRAGMA integrity_check;' 2>&1 | tr '\n' ' ' | sed 's/ $//')
    com_linha=$(sqlite3 "$livro" "SELECT DISTINCT nome FROM envios WHERE resultado IN ('recebido', 'rejeitado', 'respondido');")
    reenvios=$(sqlite3 "$livro" 'SELECT COUNT(*) FROM envios WHERE reenvio = 1;')
    sem_linha=0
    for ((n = 1; n <= soltos; n++)); do
        respostas=("$lidos/Z$n"/*-ret.xml.*)
        if [ -e "${respostas[0]}" ] && ! grep -qxF "Z$n.xml" <<<"$com_linha"; then
            sem_linha=$((sem_linha + 1))
        fi
    done
    echo "ledger:         integrity $integridade; answered without a row: $sem_linha; resends recorded: $reenvios"
    [ "$integridade" = "ok" ] && [ "$sem_linha" -eq 0 ] && livro_ok=1
else
    echo "ledger:         missing ($livro)"
fi
erros=$( (find "$lidos" -name '*.err.*' || true) | wc -l)
echo "error answers:  $erros"
if [ "$erros" -gt 0 ]; then
    find "$lidos" -name '*.err.*' -exec sh -c 'tr "\r\n" "  " <"$1"; echo' _ {} \; | sort | uniq -c | sed 's/^/    /'
fi
if [ "$perdidos" -eq 0 ] && [ "$encalhados" -eq 0 ] && [ "$incompletos" -eq 0 ] && [ "$duas_vezes" -eq 0 ] &&
    [ -n "$livro_ok" ]; then
    # BLOCOX_MANTER=1 keeps the work folder for a look.
    [ -n "${BLOCOX_MANTER:-}" ] && echo "work folder kept: $trabalho" || rm -rf "$trabalho"
    exit 0
fi
echo "work folder kept: $trabalho"
exit 1
