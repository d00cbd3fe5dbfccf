#!/usr/bin/env bash
# The Debian package as a newcomer meets it, on this machine (root, or sudo): installed with
# dpkg -i; the installed `blocox monitorar`, with the settings in the user's configuration folder,
# signs and sends a dropped Reducao Z to the local reception service and stops on SIGTERM within
# 2 s, exit status 0, once with the PFX file and once in the store mode with the certificate on a
# SoftHSM2 token reached through the default module (p11-kit's proxy), where the installed
# `blocox certificados` and `blocox assinar --serie` must exit 0 with their output too; the
# installed window, started under Xvfb with no settings file, creates its settings in the
# user's configuration folder with mode 0600; then the package is purged and nothing of it remains
# but the users' settings. Expects scripts/empacotar.sh to have run, and a build of the local
# reception service (BLOCOX_BUILD_DIR, default build/).
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/comum.sh
source "$raiz/scripts/comum.sh"
pacote=$(ls "${BLOCOX_BUILD_PACOTE:-$raiz/build-pacote}"/virodizedozurez_*.deb)
build=${BLOCOX_BUILD_DIR:-$raiz/build}
recepcao="$build/recepcao-local/recepcao-local"
[ -x "$recepcao" ] || cmake --build "$build" --target recepcao-local
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo

trabalho=$(mktemp -d)
servico=""
monitor=""
janela=""
parar() {
    for p in "$monitor" "$servico"; do
        [ -n "$p" ] && kill -TERM "$p" 2>/dev/null || true
    done
    [ -n "$janela" ] && kill -TERM -- "-$janela" 2>/dev/null || true
    wait 2>/dev/null || true
    if dpkg-query -W -f='${Status}' virodizedozurez 2>/dev/null | grep -q installed; then
        $sudo dpkg --purge virodizedozurez >/dev/null || true
    fi
    rm -rf "$trabalho"
}
trap parar EXIT
falhar() { echo "FALHA: $*" >&2; exit 1; }

# What the package must hold.
conteudo=$(dpkg-deb -c "$pacote")
for caminho in ./usr/bin/VirodizedOzureZ ./usr/bin/blocox ./usr/share/applications/virodizedozurez.desktop \
    ./etc/xdg/autostart/virodizedozurez.desktop ./usr/share/icons/hicolor/scalable/apps/virodizedozurez.svg \
    ./usr/lib/systemd/user/blocox-monitorar.service ./usr/share/doc/virodizedozurez/copyright \
    ./usr/share/man/man1/blocox.1.gz ./usr/share/man/man1/VirodizedOzureZ.1.gz; do
    grep -q " $caminho\$" <<<"$conteudo" || falhar "the package lacks $caminho"
done
arquivos=$(dpkg-deb -c "$pacote" | awk '$1 !~ /^d/ {print substr($6, 2)}')

# The system's folders the package writes into, before it comes (caches that dpkg's triggers
# refresh are not the package's).
pastas=(/usr/bin /usr/share/applications /usr/share/icons/hicolor /usr/lib/systemd/user /etc/xdg/autostart
    /usr/share/doc/virodizedozurez /usr/share/man/man1)
retrato() { { find "${pastas[@]}" 2>/dev/null || true; } | { grep -v '\.cache$' || true; } | sort; }
retrato >"$trabalho/antes.txt"

echo "== dpkg -i $pacote"
if ! $sudo dpkg -i "$pacote"; then
    $sudo apt-get install -f -y -qq --no-install-recommends
fi
dpkg-query -W -f='${Status}\n' virodizedozurez | grep -q "install ok installed" || falhar "not installed"
# Shipped disabled: nothing links the user unit into a target.
[ -z "$(find /etc/systemd/user /usr/lib/systemd/user -path '*.wants/blocox-monitorar.service' 2>/dev/null)" ] ||
    falhar "the user unit must not be enabled by the package"

# The manual pages open, and the one of blocox names every command.
for pagina in blocox VirodizedOzureZ; do
    MANPAGER=cat MANWIDTH=80 man "$pagina" >"$trabalho/man-$pagina.txt" 2>"$trabalho/man-$pagina.err" ||
        { cat "$trabalho/man-$pagina.err"; falhar "man $pagina does not open"; }
done
for comando in assinar verificar certificado certificados modulos enviar consultar validar monitorar estado; do
    grep -Eq "blocox +$comando" "$trabalho/man-blocox.txt" || falhar "man blocox does not name $comando"
done

# The check for monitoring tools, on the installed program: no settings file is UNKNOWN (3).
mkdir -p "$trabalho/sem-casa"
status=0
env -i PATH=/usr/bin:/bin HOME="$trabalho/sem-casa" blocox estado >"$trabalho/estado.txt" || status=$?
[ "$status" -eq 3 ] && grep -q '^BLOCOX UNKNOWN - ' "$trabalho/estado.txt" ||
    { cat "$trabalho/estado.txt"; falhar "blocox estado without settings gave $status"; }

# The test PKI and the local reception service, as the demo uses them.
bash "$raiz/tests/pki/gerar-pki.sh" "$trabalho/pki" >/dev/null
iniciar_recepcao "$trabalho" "$recepcao" || falhar "the local reception service did not start"

# The till's user: a home of its own, the settings where the installed program looks for them.
casa="$trabalho/casa"
pdv="$trabalho/pdv"
mkdir -p "$casa/.config/VirodizedOzureZ"
chmod 0700 "$casa/.config/VirodizedOzureZ"
ini="$casa/.config/VirodizedOzureZ/VirodizedOzureZ.ini"
# The package is built with the default password key, and the installed programs run here with a
# clean environment: the default key scrambles the password.
configurar() { # CERTIFICADO TIPO SENHA
    escrever_configuracoes "$ini" "$1" "$2" "$3" "$(chave_senha_padrao)" "$trabalho/pki/ca.pem" \
        "$pdv/envio" "$pdv/retorno" "$pdv/Enviados" "$url"
}

# The tokens, as the tests make them: "Token A" (PIN 1234) holds the e-CNPJ certificate with its
# key. The installed blocox finds SoftHSM2 through p11-kit's proxy, its default module.
SOFTHSM2_MODULO=$(find /usr/lib /usr/local/lib -name libsofthsm2.so -path '*softhsm*' 2>/dev/null | head -n 1) \
    bash "$raiz/tests/apoio/criar-tokens-softhsm.sh" "$trabalho/pki" "$trabalho/tokens"
conf_softhsm="$trabalho/tokens/softhsm2.conf"
serie=$(openssl x509 -in "$trabalho/pki/ecnpj.pem" -noout -serial | sed 's/^serial=//')
instalado() { env -i PATH=/usr/bin:/bin HOME="$casa" SOFTHSM2_CONF="$conf_softhsm" "$@"; }

monitorar() { # MODO: the monitor signs, sends and answers a dropped file, then stops on SIGTERM
    local modo=$1
    echo "== blocox monitorar (installed, $modo)"
    rm -rf "$pdv"
    mkdir -p "$pdv"
    # Started by env itself, not through a function: the signal below must reach blocox.
    env -i PATH=/usr/bin:/bin HOME="$casa" SOFTHSM2_CONF="$conf_softhsm" blocox monitorar \
        >"$trabalho/monitor.log" 2>"$trabalho/monitor.err" &
    monitor=$!
    for _ in $(seq 1 50); do grep -q "Iniciado Automaticamente" "$trabalho/monitor.log" && break; sleep 0.1; done
    grep -q "Iniciado Automaticamente" "$trabalho/monitor.log" || { cat "$trabalho/monitor."*; falhar "monitor did not start ($modo)"; }
    # Its first cycle, a second later, makes the folders.
    for _ in $(seq 1 50); do [ -d "$pdv/envio/Assinado" ] && break; sleep 0.1; done
    [ -d "$pdv/envio/Assinado" ] || { cat "$trabalho/monitor."*; falhar "the monitor made no outbox folder ($modo)"; }
    cp "$raiz/tests/data/reducaoz-indentado.xml" "$pdv/envio/Z-pacote.tmp"
    mv "$pdv/envio/Z-pacote.tmp" "$pdv/envio/Z-pacote.xml"
    resposta="$pdv/retorno/Z-pacote-ret.xml"
    for _ in $(seq 1 300); do [ -f "$resposta" ] && [ -f "$pdv/Enviados/Z-pacote.xml" ] && break; sleep 0.1; done
    [ -f "$resposta" ] || { cat "$trabalho/monitor."*; falhar "no answer to the dropped file ($modo)"; }
    grep -q '<Recibo>[0-9A-Fa-f-]\{36\}</Recibo>' "$resposta" || { cat "$resposta"; falhar "the answer holds no receipt ($modo)"; }
    inicio=$(date +%s%N)
    kill -TERM "$monitor"
    status=0
    wait "$monitor" || status=$?
    monitor=""
    ms=$((($(date +%s%N) - inicio) / 1000000))
    cat "$trabalho/monitor.log"
    [ "$status" -eq 0 ] || falhar "blocox monitorar ended with $status after SIGTERM ($modo)"
    [ "$ms" -le 2000 ] || falhar "blocox monitorar took ${ms} ms to stop ($modo)"
    tail -n 1 "$trabalho/monitor.log" | grep -q "encerrado\.$" || falhar "the last log line is not the stop ($modo)"
    grep -q "Arquivo retorno gerado em: $resposta" "$trabalho/monitor.log" || falhar "the log lacks the answer ($modo)"
    [ ! -s "$trabalho/monitor.err" ] || { cat "$trabalho/monitor.err"; falhar "blocox monitorar wrote errors ($modo)"; }
    sobras=$(find "$pdv" -name '*.tmp*' -o -name '*.copiando')
    [ -z "$sobras" ] || falhar "half-written files left: $sobras"
    echo "stopped ${ms} ms after SIGTERM ($modo)"
}

configurar "$trabalho/pki/ecnpj.pfx" OPENSSL senha-teste
monitorar PFX

echo "== blocox certificados, assinar --serie (installed, store mode, default module)"
status=0
instalado blocox certificados >"$trabalho/certificados.txt" 2>"$trabalho/certificados.err" || status=$?
cat "$trabalho/certificados.txt"
[ "$status" -eq 0 ] || { cat "$trabalho/certificados.err"; falhar "blocox certificados ended with $status"; }
grep -q "^$serie	EMPRESA TESTE LTDA	12345678000195	.*	Token A\$" "$trabalho/certificados.txt" ||
    falhar "blocox certificados does not list the token's certificate"
status=0
echo 1234 | instalado blocox assinar --serie "$serie" "$raiz/tests/data/reducaoz-indentado.xml" \
    "$trabalho/assinado-token.xml" >"$trabalho/assinar.out" 2>&1 || status=$?
[ "$status" -eq 0 ] || { cat "$trabalho/assinar.out"; falhar "blocox assinar --serie ended with $status"; }
xmlsec1 --verify --trusted-pem "$trabalho/pki/ca.pem" "$trabalho/assinado-token.xml" ||
    falhar "xmlsec1 does not verify the token's signature"

configurar "$serie" CAPICOM 1234
monitorar token

echo "== blocox monitorar (installed), an ordinary user with an empty home"
# No settings at all: the folders come under the user's data folder, and a status request is answered.
casa3="$trabalho/casa-vazia"
mkdir -p "$casa3"
chmod 0711 "$trabalho"
dados="$casa3/.local/share/VirodizedOzureZ"
usuario=""
if [ "$(id -u)" -eq 0 ] && id nobody >/dev/null 2>&1; then
    chown nobody "$casa3"
    usuario="setpriv --reuid=nobody --regid=nogroup --clear-groups"
fi
# shellcheck disable=SC2086 # the optional user switch is several words
env -i PATH=/usr/bin:/bin HOME="$casa3" $usuario blocox monitorar >"$trabalho/vazia.log" 2>"$trabalho/vazia.err" &
monitor=$!
for _ in $(seq 1 100); do [ -d "$dados/envio/Assinado" ] && [ -d "$dados/retorno" ] && break; sleep 0.1; done
[ -d "$dados/envio/Assinado" ] && [ -d "$dados/retorno" ] && [ -d "$dados/Enviados" ] ||
    { cat "$trabalho/vazia."*; falhar "the monitor made no folders under $dados"; }
printf '' >"$dados/envio/PDV1-status.tmp"
mv "$dados/envio/PDV1-status.tmp" "$dados/envio/PDV1-status.xml"
for _ in $(seq 1 300); do
    [ -f "$dados/retorno/PDV1-status-ret.xml" ] || [ -f "$dados/retorno/PDV1-status.err" ] && break
    sleep 0.1
done
kill -TERM "$monitor"
wait "$monitor" || true
monitor=""
cat "$trabalho/vazia.log"
[ -f "$dados/retorno/PDV1-status-ret.xml" ] || [ -f "$dados/retorno/PDV1-status.err" ] ||
    falhar "no answer to the status request"
! grep -q "Paralizando Timer" "$trabalho/vazia.log" || falhar "the monitor stopped on its folders"

echo "== VirodizedOzureZ (installed) under Xvfb, no settings file"
casa2="$trabalho/casa-nova"
mkdir -p "$casa2"
env -i PATH=/usr/bin:/bin HOME="$casa2" setsid xvfb-run -a VirodizedOzureZ >"$trabalho/janela.log" 2>&1 &
janela=$!
ini2="$casa2/.config/VirodizedOzureZ/VirodizedOzureZ.ini"
for _ in $(seq 1 100); do [ -f "$ini2" ] && break; sleep 0.1; done
sleep 1
kill -TERM -- "-$janela" 2>/dev/null || true
wait "$janela" 2>/dev/null || true
janela=""
[ -f "$ini2" ] || { cat "$trabalho/janela.log"; falhar "the window made no settings file in the user's folder"; }
[ "$(stat -c %a "$ini2")" = 600 ] || falhar "settings file mode $(stat -c %a "$ini2"), not 600"
[ "$(stat -c %a "$(dirname "$ini2")")" = 700 ] || falhar "settings folder mode is not 700"
[ ! -e /usr/bin/VirodizedOzureZ.ini ] || falhar "settings written beside the installed program"
echo "settings made in $ini2 (mode 600)"

echo "== dpkg --purge"
$sudo dpkg --purge virodizedozurez
for f in $arquivos; do
    [ ! -e "$f" ] || falhar "$f remains after the purge"
done
retrato >"$trabalho/depois.txt"
diff "$trabalho/antes.txt" "$trabalho/depois.txt" || falhar "the package left files behind"
[ -f "$ini" ] && [ -f "$ini2" ] || falhar "the users' settings must stay"
echo "package test passed"
