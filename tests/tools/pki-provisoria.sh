#!/usr/bin/env bash
# Throwaway test PKI for the transport tests until the shared test PKI script is on main; it
# writes the same file names into OUTDIR. Nothing here is committed except this script.
set -euo pipefail
dir=${1:?usage: pki-provisoria.sh OUTDIR}
mkdir -p "$dir"
cd "$dir"
[ -f .pronto ] && exit 0
senha=senha-teste
cat > ext.cnf <<'CNF'
[servidor]
basicConstraints=CA:FALSE
keyUsage=digitalSignature,keyEncipherment
extendedKeyUsage=serverAuth
subjectAltName=DNS:localhost,IP:127.0.0.1
[cliente]
basicConstraints=CA:FALSE
keyUsage=digitalSignature,nonRepudiation,keyEncipherment
extendedKeyUsage=clientAuth,emailProtection
CNF
ca() { # name cn
    openssl req -x509 -newkey rsa:2048 -nodes -keyout "$1-key.pem" -out "$1.pem" -days 3650 \
        -subj "/CN=$2" -addext basicConstraints=critical,CA:TRUE \
        -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
}
emitir() { # name cn ext ca-name
    openssl req -newkey rsa:2048 -nodes -keyout "$1-key.pem" -out "$1.csr" -subj "/CN=$2" 2>/dev/null
    openssl x509 -req -in "$1.csr" -CA "$4.pem" -CAkey "$4-key.pem" -CAcreateserial -days 825 \
        -extfile ext.cnf -extensions "$3" -out "$1.pem" 2>/dev/null
    rm -f "$1.csr"
}
ca ca "AC Teste Bloco X"
ca outra-ca "Outra AC"
emitir servidor localhost servidor ca
emitir servidor-desconhecido localhost servidor outra-ca
emitir ecnpj "EMPRESA TESTE LTDA:12345678000195" cliente ca
emitir cliente-desconhecido "EMPRESA DESCONHECIDA LTDA:99888777000166" cliente outra-ca
openssl pkcs12 -export -in ecnpj.pem -inkey ecnpj-key.pem -certfile ca.pem -out ecnpj.pfx -passout pass:$senha
openssl pkcs12 -export -legacy -in ecnpj.pem -inkey ecnpj-key.pem -out legado.pfx -passout pass:$senha
openssl pkcs12 -export -in cliente-desconhecido.pem -inkey cliente-desconhecido-key.pem \
    -out cliente-desconhecido.pfx -passout pass:$senha
rm -f ecnpj-key.pem cliente-desconhecido-key.pem cliente-desconhecido.pem ext.cnf *.srl
touch .pronto
