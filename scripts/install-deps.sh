#!/usr/bin/env bash
# Installs what building and testing velk needs on Debian.
set -euo pipefail
cd "$(dirname "$0")/.."
sudo_cmd=""
[ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo_cmd apt-get update
$sudo_cmd apt-get install -y --no-install-recommends \
    cmake make g++ clang pkg-config ca-certificates netbase \
    libncurses-dev libssl-dev openssl libgtest-dev libgmock-dev libvterm-dev libbenchmark-dev
$sudo_cmd bash .ci/install-inn.sh
