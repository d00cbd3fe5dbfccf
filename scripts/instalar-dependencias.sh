#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need (only what is missing).
set -euo pipefail
pacotes=(
    cmake ninja-build g++ pkg-config
    libxml2-dev libxmlsec1-dev libxmlsec1-openssl libxslt1-dev libssl-dev libcurl4-openssl-dev
    libsimpleini-dev libp11-dev nettle-dev libp11-kit-dev nlohmann-json3-dev libsqlite3-dev sqlite3 p11-kit softhsm2 opensc qt6-base-dev
    libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
    xmlsec1 openssl xvfb xauth procps time clang-format clang-tidy g++-mingw-w64-x86-64-posix python3
    dpkg-dev file lintian desktop-file-utils
)
faltam=()
for p in "${pacotes[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || faltam+=("$p")
done
if [ ${#faltam[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${faltam[@]}"
fi
