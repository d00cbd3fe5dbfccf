# Pieces the demo, the endurance run, the Release tests and the package's build and test share;
# sourced, never run.

comum_raiz=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# The password key a build uses unless it is given another one (CMakeLists.txt reads the same
# file).
chave_senha_padrao() {
    local chave
    IFS= read -r chave <"$comum_raiz/cmake/chave-senha-padrao.txt"
    printf '%s' "$chave"
}

# The password as the settings file stores it: scrambled with the password key (the second
# argument, the build's default key when none is given), as upper-case hexadecimal.
embaralhar() {
    local texto=$1 chave=${2:-$(chave_senha_padrao)} saida="" i t k
    for ((i = 0; i < ${#texto}; i++)); do
        t=$(printf '%d' "'${texto:i:1}")
        k=$(printf '%d' "'${chave:i%${#chave}:1}")
        if [ "$t" -eq "$k" ]; then saida+=$(printf '%02X' "$t"); else saida+=$(printf '%02X' $((t ^ k))); fi
    done
    printf '%s' "$saida"
}

# Starts the local reception service PROGRAM with the test PKI of FOLDER/pki, keeping what it
# receives in FOLDER/recebidos; further arguments go to the service. Sets servico (its process)
# and url. Returns 1, with the service's log on standard error, when it did not start.
iniciar_recepcao() {
    local pasta=$1 programa=$2
    shift 2
    mkdir -p "$pasta/recebidos"
    "$programa" --certificado "$pasta/pki/servidor.pem" --chave "$pasta/pki/servidor-key.pem" \
        --ca "$pasta/pki/ca.pem" --pasta "$pasta/recebidos" "$@" >"$pasta/recepcao.out" 2>"$pasta/recepcao.log" &
    servico=$!
    url=""
    for _ in $(seq 1 100); do
        url=$(sed -n 's/^url=//p' "$pasta/recepcao.out" 2>/dev/null || true)
        [ -n "$url" ] && return 0
        kill -0 "$servico" 2>/dev/null || break
        sleep 0.1
    done
    cat "$pasta/recepcao.log" >&2
    return 1
}

# Writes the program's settings file ARQUIVO, readable by its owner only, for a run against the
# local reception service at URL (state SC, homologation): the certificate CERTIFICADO of the kind
# TIPO ("OPENSSL": a PFX file; "CAPICOM": a serial number in the store), its password SENHA
# scrambled with the key CHAVE (the build's default key when empty), the further CAs of ARQUIVO_CA,
# and the outbox, return and backup folders.
escrever_configuracoes() { # ARQUIVO CERTIFICADO TIPO SENHA CHAVE ARQUIVO_CA ENVIO RETORNO BACKUP URL
    local arquivo=$1 certificado=$2 tipo=$3 senha=$4 chave=$5 ca=$6 envio=$7 retorno=$8 backup=$9
    local endereco=${10}
    (
        umask 077
        cat >"$arquivo" <<INI
[CONFIG]
Certificado=$certificado
UltimoArquivo=
Tipo=$tipo
WSAmbiente=H
WSUF=SC
[Certificado]
Senha=$(embaralhar "$senha" "$chave")
ArquivoCA=$ca
[Proxy]
Host=
Porta=0
User=
Senha=
[Monitor]
PastaEnvio=$envio
PastaRetorno=$retorno
PastaBackup=$backup
[URL]
SC-H=$endereco
INI
    )
}

# The Release build that the package is made from and the process tests run on: one folder
# (BLOCOX_BUILD_PACOTE, default build-pacote) that scripts/empacotar.sh and scripts/testar-release.sh
# configure alike, so the program is compiled once. Release, a unity build, no sanitizers, the
# package's prefix (the program compares its own folder with the installation's; no test runs it
# from there). `cpack` builds only the packaged programs, not every target: the tests, when the
# folder has them, stay out of the package's build. Further arguments go to cmake.
pasta_release() {
    printf '%s' "${BLOCOX_BUILD_PACOTE:-$comum_raiz/build-pacote}"
}
configurar_release() {
    local lancador=()
    if command -v ccache >/dev/null; then
        lancador=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    fi
    cmake -S "$comum_raiz" -B "$(pasta_release)" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
        -DBLOCOX_BENCHMARKS=OFF -DBLOCOX_SANITIZE=OFF -DCMAKE_UNITY_BUILD=ON -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON \
        "${lancador[@]}" "$@"
}
