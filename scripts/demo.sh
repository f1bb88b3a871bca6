#!/usr/bin/env bash
# Builds velk and lets you read news at once: a private INN server on a free
# loopback port, filled with sample groups, stopped again when velk ends.
#   bash scripts/demo.sh
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
top=$(pwd)
instance="$top/tests/support/inn/instance.sh"
sudo_cmd=""
[ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"

install_missing() {
    local missing=""
    for tool in cmake make g++ pkg-config; do
        command -v "$tool" >/dev/null || missing=yes
    done
    command -v pkg-config >/dev/null && ! pkg-config --exists ncursesw && missing=yes
    [ -x /usr/lib/news/bin/innd ] || missing=yes
    [ -n "$missing" ] || return 0
    export DEBIAN_FRONTEND=noninteractive
    $sudo_cmd apt-get update
    $sudo_cmd apt-get install -y --no-install-recommends cmake make g++ pkg-config libncurses-dev
    $sudo_cmd bash .ci/install-inn.sh
}

build() {
    cmake -S . -B build -DVELK_TESTS=OFF >/dev/null
    cmake --build build -j"$(nproc)"
}

# A random port may be taken; instance.sh says so with status 3.
start_server() {
    local status
    for _ in $(seq 1 20); do
        dir=$(mktemp -d "${TMPDIR:-/tmp}/velk-demo.XXXXXX")
        port=$((20000 + RANDOM % 20000))
        status=0
        bash "$instance" start "$dir" "$port" $$ || status=$?
        [ "$status" -eq 0 ] && return 0
        bash "$instance" remove "$dir" || true
        dir=""
        [ "$status" -eq 3 ] || exit 1
    done
    echo "demo: no free port found" >&2
    exit 1
}

# shellcheck disable=SC2317 # called by the EXIT trap
stop_server() {
    [ -z "${dir:-}" ] || bash "$instance" remove "$dir" || true
}

# ---- sample articles, as one rnews batch

when=1709280000 # 1 March 2024, 08:00 UTC; each article a little later

# article GROUP ID FROM SUBJECT REFERENCES BODY
article() {
    local refs="" text
    [ -z "$5" ] || refs="References: $5"$'\n'
    when=$((when + 1500 + RANDOM % 3000))
    text="Path: demo!not-for-mail
From: $3
Newsgroups: $1
Subject: $4
Date: $(printf '%(%a, %d %b %Y %H:%M:%S +0000)T' "$when")
Message-ID: <$2@demo.velk.test>
${refs}
$6
"
    printf '#! rnews %d\n%s' "${#text}" "$text"
}

announce() {
    local g=velk.demo.announce team="The velk team <team@velk.test>"
    article $g a1 "$team" "Welcome to velk" "" "Welcome! This server runs on your own machine, just for this demo.

Up and Down move the bar, Enter or F2 reads the article under it,
F7 and F8 go to the previous and next group with unread articles,
F1 shows help everywhere, and Q ends velk."
    article $g a2 "$team" "What is in the demo groups" "" "velk.demo.announce  this group
velk.demo.chat      a few conversations, with replies
velk.demo.test      test posts; read ranges show a group half read
velk.demo.large     a few hundred articles to page through"
    article $g a3 "Ada Lindqvist <ada@velk.test>" "Re: Welcome to velk" "<a1@demo.velk.test>" \
        "> Welcome! This server runs on your own machine, just for this demo.

Thanks, reading news again feels like home."
    article $g a4 "$team" "Tip: ROT13" "" "Shift-F1 in the article viewer turns ROT13 text into plain text and back."
}

chat() {
    local g=velk.demo.chat
    article $g c1 "Ada Lindqvist <ada@velk.test>" "Favourite terminal fonts?" "" \
        "Which font do you read news in? I am still on a plain 8x16 bitmap font."
    article $g c2 "Bo Marsh <bo@velk.test>" "Re: Favourite terminal fonts?" "<c1@demo.velk.test>" \
        "> Which font do you read news in?

Terminus, for years now. Crisp at every size."
    article $g c3 "Chidi Okafor <chidi@velk.test>" "Re: Favourite terminal fonts?" \
        "<c1@demo.velk.test> <c2@demo.velk.test>" "> Terminus, for years now.

Same here, although I switch to something larger in the evening."
    article $g c4 "Dana Kowalczyk <dana@velk.test>" "Tea or coffee while reading news?" "" \
        "A pot of tea and an unread group: the best start of a morning."
    article $g c5 "Bo Marsh <bo@velk.test>" "Re: Tea or coffee while reading news?" \
        "<c4@demo.velk.test>" "> A pot of tea and an unread group

Coffee. Strong. Then the groups."
    article $g c6 "Jörg Weiß <joerg@velk.test>" "Grüße aus Köln" "" \
        "Umlaute und ß kommen hier unverändert an: äöü ÄÖÜ ß — schön."
    article $g c7 "Ada Lindqvist <ada@velk.test>" "Re: Grüße aus Köln" "<c6@demo.velk.test>" \
        "> Umlaute und ß kommen hier unverändert an

Und sie sehen gut aus. Greetings back from Malmö!"
    article $g c8 "Chidi Okafor <chidi@velk.test>" "Does anyone still use 80x24?" "" \
        "My terminal opens at 80 columns and 24 rows, and I see no reason to change."
    article $g c9 "Dana Kowalczyk <dana@velk.test>" "Re: Does anyone still use 80x24?" \
        "<c8@demo.velk.test>" "> My terminal opens at 80 columns and 24 rows

Taller is nicer for long threads: velk uses every row you give it."
}

test_group() {
    local g=velk.demo.test i
    for i in $(seq 1 12); do
        article $g "t$i" "Tester $i <tester$i@velk.test>" "test $i, please ignore" "" \
            "This is test article number $i."
    done
    article $g t13 "Bo Marsh <bo@velk.test>" "Gur zntvp jbeqf ner fdhrnzvfu bffvsentr" "" \
        "Guvf negvpyr vf va EBG13: cerff Fuvsg-S1 gb ernq vg."
}

large() {
    local g=velk.demo.large i topics=(weather gardens trains chess bread bicycles)
    for i in $(seq 1 300); do
        local topic=${topics[i % ${#topics[@]}]} refs=""
        if ((i % 4 == 0)); then
            article $g "l$i" "Reader $((i % 17)) <reader$((i % 17))@velk.test>" \
                "Re: Notes on $topic, part $((i - 1))" "<l$((i - 1))@demo.velk.test>" \
                "> Notes on $topic, part $((i - 1))

Agreed, and thanks for part $((i - 1))."
        else
            article $g "l$i" "Writer $((i % 11)) <writer$((i % 11))@velk.test>" \
                "Notes on $topic, part $i" "" "Article $i of 300 in the large group.
It is about $topic, like every sixth one."
        fi
    done
}

fill_server() {
    local g
    for g in announce chat test large; do bash "$instance" newgroup "$dir" "velk.demo.$g" >/dev/null; done
    # Byte counts for the batch: the C locale counts bytes, not characters.
    (
        export LC_ALL=C TZ=UTC
        announce
        chat
        test_group
        large
    ) | bash "$instance" rnews "$dir" >/dev/null
}

write_subscriptions() {
    etc="${DEMO_ETC:-$top/build/demo-etc}"
    mkdir -p "$etc"
    printf '%s\n' velk.demo.announce velk.demo.chat "velk.demo.test 1 6" velk.demo.large \
        >"$etc/news.grp"
    # The last check for new groups was after the sample groups were made:
    # the server counts a group made in the very second it is asked about
    # as new, so the time recorded is a later second, and velk opens on the
    # groups at once.
    local made
    made=$(date -u +%s)
    while [ "$(date -u +%s)" -le "$made" ]; do sleep 0.1; done
    printf '%s' "$(date -u '+%y%m%d %H%M%S')" >"$etc/news.tim"
}

# The binary's place in the build tree is the build's business.
velk_binary() {
    local path
    for path in build/velk build/src/velk; do
        [ -x "$path" ] && echo "$path" && return 0
    done
    echo "demo: velk was not built" >&2
    exit 1
}

main() {
    install_missing
    build
    velk=$(velk_binary)
    trap stop_server EXIT
    start_server
    fill_server
    write_subscriptions
    status=0
    ETC="$etc" "$velk" "127.0.0.1:$port" || status=$?
    exit "$status"
}

# Sourced, the script only defines its steps (the tests run the set-up).
if [ "${BASH_SOURCE[0]}" = "$0" ]; then main; fi
