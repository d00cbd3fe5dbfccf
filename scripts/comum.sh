# Pieces the demo, the endurance run and the package test share; sourced, never run.

# The password as the settings file stores it: scrambled with the password key (the second
# argument, the program's own key when none is given), as upper-case hexadecimal.
embaralhar() {
    local texto=$1 chave=${2:-Rq8#mZ2} saida="" i t k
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
