#!/bin/bash
# The demo's set-up records its last check for new groups in a second after
# the one its sample groups were made in: the server counts a group made in
# the very second it is asked about as new, and velk would offer the demo's
# own groups as new ones.
#   demo_setup_test.sh SOURCE_DIR
# Exit status 77: skipped (needs root and INN, as the demo's server does).
set -euo pipefail
source_dir=$1

if [ "$(id -u)" -ne 0 ] || [ ! -x /usr/lib/news/bin/innd ]; then
    echo "skipped: the test server runs as root with INN installed"
    exit 77
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/velk-demo-test.XXXXXX")
export DEMO_ETC="$scratch/etc"
# shellcheck source-path=SCRIPTDIR source=../../scripts/demo.sh
source "$source_dir/scripts/demo.sh"
cleanup() {
    stop_server
    rm -rf "$scratch"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# One command to the demo's server; its reply without CRs.
ask() {
    local reply
    # shellcheck disable=SC2154 # port is set by the demo's start_server
    exec 3<>"/dev/tcp/127.0.0.1/$port"
    printf '%s\r\nQUIT\r\n' "$1" >&3
    reply=$(tr -d '\r' <&3)
    exec 3<&-
    printf '%s\n' "$reply"
}

start_server
fill_server
write_subscriptions

recorded=$(cat "$DEMO_ETC/news.tim")
[[ "$recorded" =~ ^[0-9]{6}\ [0-9]{6}$ ]] || fail "news.tim holds '$recorded'"
recorded_second=$(date -u -d "20${recorded:0:2}-${recorded:2:2}-${recorded:4:2} \
${recorded:7:2}:${recorded:9:2}:${recorded:11:2}" +%s)
made=$(ask "LIST ACTIVE.TIMES velk.demo.*" | awk '$1 ~ /^velk\.demo\./ { print $2 }' | sort -n)
[ "$(wc -l <<<"$made")" -eq 4 ] || fail "the server lists these demo groups: $made"
[ "$recorded_second" -gt "$(tail -n 1 <<<"$made")" ] ||
    fail "news.tim ($recorded_second) is not after the groups were made ($made)"
offered=$(ask "NEWGROUPS $recorded GMT")
if grep -q '^velk\.demo\.' <<<"$offered"; then
    fail "the server offers the demo groups as new: $offered"
fi
echo "news.tim $recorded is after the groups' second $(tail -n 1 <<<"$made")"
