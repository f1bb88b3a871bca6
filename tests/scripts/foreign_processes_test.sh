#!/bin/bash
# The scripts that install and run the test servers stop only what they
# started. A stand-in for a server that is not theirs (a copy of sleep
# named innd) must outlive each of them:
#   foreign_processes_test.sh install SOURCE_DIR   the INN install script
#   foreign_processes_test.sh instance SOURCE_DIR  stopping a test instance
#                                                  whose pid files name it
# Exit status 77: skipped (needs root, as the scripts do).
set -euo pipefail
case_name=$1
source_dir=$2

if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: the scripts run as root"
    exit 77
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/velk-foreign.XXXXXX")
stand_in=""
cleanup() {
    [ -z "$stand_in" ] || kill "$stand_in" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

# A process that looks like a news server to pgrep and to a pid file, and
# belongs to no instance (no INNCONF in its environment).
start_stand_in() {
    cp "$(command -v sleep)" "$scratch/innd"
    env -u INNCONF "$scratch/innd" 300 &
    stand_in=$!
}

expect_alive() {
    if ! kill -0 "$stand_in" 2>/dev/null; then
        echo "FAIL: $1 stopped a process it did not start" >&2
        exit 1
    fi
}

# The package tools are stand-ins too, so that the run changes no package:
# inn2 counts as installed.
fake_package_tools() {
    mkdir -p "$scratch/bin"
    printf '#!/bin/sh\ncase "$*" in *Status*) printf "install ok installed" ;; *) printf 2.7.1-1 ;; esac\n' \
        >"$scratch/bin/dpkg-query"
    for tool in apt-get dpkg debconf-set-selections; do
        printf '#!/bin/sh\nexit 0\n' >"$scratch/bin/$tool"
    done
    chmod 755 "$scratch/bin"/*
}

check_install() {
    start_stand_in
    fake_package_tools
    local out
    out=$(PATH="$scratch/bin:$PATH" bash "$source_dir/.ci/install-inn.sh" 2>&1) || {
        echo "FAIL: the install script failed: $out" >&2
        exit 1
    }
    [[ $out == *"inn2 2.7.1-1 installed"* ]] || {
        echo "FAIL: the install script did not run to its end: $out" >&2
        exit 1
    }
    expect_alive "the INN install script"
}

# A crashed instance leaves pid files behind; by the time it is stopped
# their numbers may belong to anyone.
check_instance() {
    if [ ! -x /usr/lib/news/bin/innd ]; then
        echo "skipped: INN is not installed"
        exit 77
    fi
    start_stand_in
    local dir="$scratch/instance"
    mkdir -p "$dir/run"
    echo "$stand_in" >"$dir/run/innd.pid"
    echo "$stand_in" >"$dir/watcher.pid"
    chmod 755 "$scratch"
    chown -R news:news "$dir"
    bash "$source_dir/tests/support/inn/instance.sh" stop "$dir" || true
    expect_alive "instance.sh stop"
}

case $case_name in
install) check_install ;;
instance) check_instance ;;
*) echo "unknown case $case_name" >&2 && exit 2 ;;
esac
echo "ok: the stand-in survived"
