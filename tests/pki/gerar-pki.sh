#!/usr/bin/env bash
# Builds the test PKI into OUTDIR with the openssl command line: a test CA, e-CNPJ-like
# client certificates (CNPJ in the subject CN and/or in the otherName 2.16.76.1.3.3), an
# expired one, one that expires ten days after the day it is made, one valid past 2050, PKCS#12 files (one in the legacy RC2/3DES form), TLS
# server certificates for loopback, and an unrelated CA with its own server and client, and its
# impostor: a certificate with the e-CNPJ certificate's serial number.
# Every PKCS#12 is protected with the password "senha-teste". Nothing here belongs to anybody
# real; the keys exist only in the build folder.
set -euo pipefail

if [[ $# -ne 1 ]]; then
    echo "uso: $0 PASTA_DE_SAIDA" >&2
    exit 2
fi
saida=$1
senha=senha-teste
script="${BASH_SOURCE[0]}"
marca="$saida/.gerado"
# The day is part of the mark: the certificate that expires in ten days is made again each day.
assinatura_script="$(sha256sum "$script" | cut -d' ' -f1) $(date -u +%Y-%m-%d)"

# Same script on the same day, same files: nothing to do.
if [[ -f "$marca" && "$(cat "$marca")" == "$assinatura_script" ]]; then
    touch "$marca"
    exit 0
fi

trabalho=$(mktemp -d)
trap 'rm -rf "$trabalho"' EXIT
cd "$trabalho"

chave() { openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$1" 2>/dev/null; }

# A CA database per issuer, so `openssl ca` can set exact validity dates.
preparar_ac() {
    local nome=$1
    mkdir -p "$nome/novos"
    : >"$nome/index.txt"
    echo 7A11D03C5B2E9F4410 >"$nome/serial"
    cat >"$nome/ac.cnf" <<CNF
[ req ]
distinguished_name = nome_req
[ nome_req ]
[ ca ]
default_ca = ac
[ ac ]
dir = $trabalho/$nome
database = \$dir/index.txt
serial = \$dir/serial
new_certs_dir = \$dir/novos
certificate = \$dir/ac.pem
private_key = \$dir/ac-key.pem
default_md = sha256
policy = politica
unique_subject = no
copy_extensions = none
email_in_dn = no
[ politica ]
countryName = optional
stateOrProvinceName = optional
localityName = optional
organizationName = optional
organizationalUnitName = optional
commonName = supplied
[ raiz ]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[ cliente ]
basicConstraints = critical, CA:false
keyUsage = critical, digitalSignature, nonRepudiation, keyEncipherment
extendedKeyUsage = clientAuth, emailProtection
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[ cliente_cnpj ]
basicConstraints = critical, CA:false
keyUsage = critical, digitalSignature, nonRepudiation, keyEncipherment
extendedKeyUsage = clientAuth, emailProtection
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
subjectAltName = otherName:2.16.76.1.3.3;OCTETSTRING:\${ENV::CNPJ_TESTE}
[ servidor ]
basicConstraints = critical, CA:false
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
subjectAltName = DNS:localhost, IP:127.0.0.1
CNF
}

# criar_ac PASTA "CN"
criar_ac() {
    local nome=$1 cn=$2
    preparar_ac "$nome"
    chave "$nome/ac-key.pem"
    openssl req -new -x509 -key "$nome/ac-key.pem" -out "$nome/ac.pem" -days 3650 -sha256 \
        -subj "/C=BR/O=Bloco X Testes/CN=$cn" -config "$nome/ac.cnf" -extensions raiz
}

# emitir AC NOME "SUBJECT" EXTENSOES INICIO FIM
emitir() {
    local ac=$1 nome=$2 subject=$3 extensoes=$4 inicio=$5 fim=$6
    chave "$nome-key.pem"
    openssl req -new -key "$nome-key.pem" -out "$nome.csr" -subj "$subject" -utf8 2>/dev/null
    openssl ca -batch -config "$ac/ac.cnf" -extensions "$extensoes" -in "$nome.csr" -out "$nome.pem" \
        -startdate "$inicio" -enddate "$fim" -notext -utf8 2>/dev/null
}

pfx() { # pfx NOME [opções extra do pkcs12]
    local nome=$1
    shift
    openssl pkcs12 -export -in "$nome.pem" -inkey "$nome-key.pem" -out "$nome.pfx" -passout "pass:$senha" \
        -name "$nome" "$@"
}

export CNPJ_TESTE=00000000000000
hoje=$(date -u +%Y%m%d000000Z)
em5anos=$(date -u -d '+5 years' +%Y%m%d000000Z)

criar_ac ac "AC Teste Bloco X"
criar_ac outra-ac "AC Desconhecida"

export CNPJ_TESTE=12345678000195
emitir ac ecnpj "/C=BR/O=ICP-Brasil/OU=Certificado PJ A1/CN=EMPRESA TESTE LTDA:12345678000195" \
    cliente_cnpj "$hoje" "$em5anos"
pfx ecnpj -certfile ac/ac.pem
pfx ecnpj -certfile ac/ac.pem -legacy
mv ecnpj.pfx legado.pfx
pfx ecnpj -certfile ac/ac.pem

export CNPJ_TESTE=98765432000110
emitir ac ecnpj-oid "/C=BR/O=ICP-Brasil/OU=Certificado PJ A1/CN=EMPRESA OID LTDA" cliente_cnpj "$hoje" "$em5anos"
pfx ecnpj-oid

emitir ac sem-cnpj "/C=BR/O=ICP-Brasil/CN=FULANO SEM CNPJ" cliente "$hoje" "$em5anos"
pfx sem-cnpj

emitir ac expirado "/C=BR/O=ICP-Brasil/CN=EMPRESA EXPIRADA LTDA:11222333000181" cliente \
    20200101000000Z 20210630235959Z
pfx expirado

export CNPJ_TESTE=55666777000188
emitir ac vence10 "/C=BR/O=ICP-Brasil/OU=Certificado PJ A1/CN=EMPRESA QUASE VENCIDA LTDA:55666777000188" \
    cliente_cnpj "$hoje" "$(date -u -d '+10 days' +%Y%m%d235959Z)"
pfx vence10 -certfile ac/ac.pem

# A notAfter from 2050 on is written as GeneralizedTime.
emitir ac longo "/C=BR/O=ICP-Brasil/CN=EMPRESA LONGA LTDA:44555666000177" cliente "$hoje" 20551231235959Z
pfx longo

emitir ac servidor "/C=BR/O=Bloco X Testes/CN=localhost" servidor "$hoje" "$em5anos"
emitir outra-ac servidor-desconhecido "/C=BR/O=Outra/CN=localhost" servidor "$hoje" "$em5anos"
emitir outra-ac cliente-desconhecido "/C=BR/O=Outra/CN=CLIENTE DESCONHECIDO:99888777000166" cliente \
    "$hoje" "$em5anos"
pfx cliente-desconhecido

# The impostor: the unrelated CA's certificate with the e-CNPJ certificate's own serial number
# and holder (a serial is unique only per issuer), as a rogue token would carry.
export CNPJ_TESTE=12345678000195
chave impostor-key.pem
openssl req -new -key impostor-key.pem -out impostor.csr -utf8 \
    -subj "/C=BR/O=ICP-Brasil/OU=Certificado PJ A1/CN=EMPRESA TESTE LTDA:12345678000195" 2>/dev/null
openssl x509 -req -in impostor.csr -CA outra-ac/ac.pem -CAkey outra-ac/ac-key.pem \
    -set_serial "0x$(openssl x509 -in ecnpj.pem -noout -serial | cut -d= -f2)" -days 1825 -sha256 \
    -extfile outra-ac/ac.cnf -extensions cliente_cnpj -out impostor.pem 2>/dev/null
pfx impostor

mkdir -p "$saida"
install -m 0644 ac/ac.pem "$saida/ca.pem"
install -m 0600 ac/ac-key.pem "$saida/ca-key.pem"
install -m 0644 outra-ac/ac.pem "$saida/outra-ca.pem"
for nome in ecnpj ecnpj-oid sem-cnpj expirado vence10 longo impostor; do
    install -m 0644 "$nome.pem" "$saida/$nome.pem"
    install -m 0600 "$nome.pfx" "$saida/$nome.pfx"
done
install -m 0600 legado.pfx "$saida/legado.pfx"
install -m 0600 cliente-desconhecido.pfx "$saida/cliente-desconhecido.pfx"
install -m 0644 cliente-desconhecido.pem "$saida/cliente-desconhecido.pem"
for nome in servidor servidor-desconhecido; do
    install -m 0644 "$nome.pem" "$saida/$nome.pem"
    install -m 0600 "$nome-key.pem" "$saida/$nome-key.pem"
done
echo "$assinatura_script" >"$marca"
