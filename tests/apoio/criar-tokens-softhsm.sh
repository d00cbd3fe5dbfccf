#!/usr/bin/env bash
# Builds SoftHSM2 tokens for the tests in OUTDIR from the test PKI in PKIDIR, and writes
# OUTDIR/softhsm2.conf (point SOFTHSM2_CONF at it before the module is loaded):
#   "Token A" (user PIN 1234): the e-CNPJ certificate with its key (id 01), the test CA's
#             certificate (id 0A, no key) and a certificate without key (id 02);
#   "Token B" (user PIN 4321): the CNPJ-in-otherName certificate with its key (id 11) and the
#             expired one with its key (id 12);
#   "Token C" (user PIN 2468): the shape of a card: the long-lived certificate and its private
#             key (id 21), private (seen only after login), and no public-key object.
# SoftHSM always adds one spare uninitialised slot after the initialised ones. Slots are
# reported as removable devices, as a card reader or USB token is.
# Apart, in OUTDIR/impostor/tokens, for the tests that put it beside the others:
#   "Token Impostor" (user PIN 1234): the unrelated CA's certificate with the e-CNPJ
#             certificate's serial number, with its key (id 01).
set -euo pipefail

if [[ $# -ne 2 ]]; then
    echo "uso: $0 PASTA_PKI PASTA_DE_SAIDA" >&2
    exit 2
fi
pki=$1
saida=$2
senha_pki=senha-teste
modulo=${SOFTHSM2_MODULO:-/usr/lib/x86_64-linux-gnu/softhsm/libsofthsm2.so}

rm -rf "$saida/tokens" "$saida/trabalho" "$saida/impostor"
mkdir -p "$saida/tokens" "$saida/trabalho" "$saida/impostor/tokens"
cat >"$saida/softhsm2.conf" <<CONF
directories.tokendir = $saida/tokens
objectstore.backend = file
log.level = ERROR
slots.removable = true
slots.mechanisms = ALL
library.reset_on_fork = false
CONF
export SOFTHSM2_CONF="$saida/softhsm2.conf"
trabalho="$saida/trabalho"

chave_do_pfx() { # NOME: the key of NOME.pfx as unencrypted PKCS#8
    openssl pkcs12 -in "$pki/$1.pfx" -nocerts -nodes -passin "pass:$senha_pki" 2>/dev/null |
        openssl pkey -out "$trabalho/$1-key.pem"
}
certificado_der() { # ARQUIVO.pem NOME
    openssl x509 -in "$1" -outform DER -out "$trabalho/$2.der"
}
novo_token() { # ROTULO PIN
    softhsm2-util --init-token --free --label "$1" --so-pin 5678 --pin "$2" >/dev/null
}
com_chave() { # ROTULO PIN NOME ID
    chave_do_pfx "$3"
    certificado_der "$pki/$3.pem" "$3"
    softhsm2-util --import "$trabalho/$3-key.pem" --token "$1" --pin "$2" --label "$3" --id "$4" >/dev/null
    so_certificado "$1" "$2" "$trabalho/$3.der" "$3" "$4"
}
so_certificado() { # ROTULO PIN ARQUIVO.der NOME ID
    pkcs11-tool --module "$modulo" --token-label "$1" --login --pin "$2" --write-object "$3" --type cert \
        --id "$5" --label "$4" >/dev/null 2>&1
}

novo_token "Token A" 1234
com_chave "Token A" 1234 ecnpj 01
certificado_der "$pki/ca.pem" ca
so_certificado "Token A" 1234 "$trabalho/ca.der" ca 0A
certificado_der "$pki/sem-cnpj.pem" sem-cnpj
so_certificado "Token A" 1234 "$trabalho/sem-cnpj.der" sem-cnpj 02

novo_token "Token B" 4321
com_chave "Token B" 4321 ecnpj-oid 11
com_chave "Token B" 4321 expirado 12

novo_token "Token C" 2468
chave_do_pfx longo
openssl pkey -in "$trabalho/longo-key.pem" -outform DER -out "$trabalho/longo-key.der"
pkcs11-tool --module "$modulo" --token-label "Token C" --login --pin 2468 --write-object "$trabalho/longo-key.der" \
    --type privkey --private --id 21 --label longo >/dev/null 2>&1
certificado_der "$pki/longo.pem" longo
so_certificado "Token C" 2468 "$trabalho/longo.der" longo 21

sed "s|^directories.tokendir = .*|directories.tokendir = $saida/impostor/tokens|" "$saida/softhsm2.conf" \
    >"$saida/impostor/softhsm2.conf"
SOFTHSM2_CONF="$saida/impostor/softhsm2.conf" novo_token "Token Impostor" 1234
SOFTHSM2_CONF="$saida/impostor/softhsm2.conf" com_chave "Token Impostor" 1234 impostor 01

rm -rf "$trabalho"
