#!/usr/bin/env bash
# Installs what building and testing velk needs on Debian;
# `install-deps.sh package` only what building its Debian package needs.
set -euo pipefail
cd "$(dirname "$0")/.."
sudo_cmd=""
[ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
export DEBIAN_FRONTEND=noninteractive
# The compiler and every library velk links.
build=(cmake make g++ pkg-config ca-certificates libncurses-dev libssl-dev
    libgmime-3.0-dev libcanlock-dev)
# Building the package and checking it and its manual page.
packaging=(dpkg-dev lintian mandoc man-db file gzip)
tests=(clang netbase openssl python3 libgtest-dev libgmock-dev libvterm-dev libbenchmark-dev)
$sudo_cmd apt-get update
if [ "${1:-}" = package ]; then
    $sudo_cmd apt-get install -y --no-install-recommends "${build[@]}" "${packaging[@]}"
    exit 0
fi
$sudo_cmd apt-get install -y --no-install-recommends "${build[@]}" "${packaging[@]}" "${tests[@]}"
$sudo_cmd bash .ci/install-inn.sh
