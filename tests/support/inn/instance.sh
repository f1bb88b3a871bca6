#!/bin/bash
# A private INN server in a scratch directory, for the tests and the demo.
#
#   instance.sh start DIR PORT [OWNER_PID]  set up DIR and start innd on PORT;
#                                           with OWNER_PID, stop it when that
#                                           process is gone
#   instance.sh stop DIR                    stop innd and its readers
#   instance.sh remove DIR                  stop, then delete DIR
#   instance.sh newgroup DIR GROUP [FLAG]   create GROUP (flag y by default)
#   instance.sh rmgroup DIR GROUP
#   instance.sh rnews DIR                   feed an rnews batch from stdin
#   instance.sh ctl DIR ARGS...             any ctlinnd command
#   instance.sh log DIR                     the end of INN's logs
#   instance.sh tls DIR                     make the test CA and the server
#                                           certificates (once)
#   instance.sh reader DIR USER             let USER log in on the auth port,
#                                           with the password from stdin
#   instance.sh peers DIR                   take loopback clients for a peer
#                                           (innd's transit mode): readers must
#                                           send MODE READER first
#   instance.sh nnrpd DIR KIND PORT         start a reader daemon of its own on
#                                           PORT: auth (AUTHINFO required), tls
#                                           (TLS from the first byte),
#                                           wrongname (TLS with a certificate
#                                           for another host) or idle (drops
#                                           readers after a few idle seconds)
#
# INN insists on running as user news, so everything that touches DIR runs as
# news (through runuser as root, or sudo otherwise).
# start and nnrpd exit 3 when PORT is taken, so the caller can pick another.
set -uo pipefail

HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
INNBIN=/usr/lib/news/bin

die() {
    echo "instance.sh: $*" >&2
    exit 1
}

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo -n "$@"; fi
}

# CONF names another inn.conf in DIR/etc for one call.
as_news() {
    local env=(env "INNCONF=$DIR/etc/${CONF:-inn.conf}" "HOME=$DIR")
    if [ "$(id -u)" -eq 0 ]; then
        runuser -u news -- "${env[@]}" "$@"
    elif [ "$(id -un)" = news ]; then
        "${env[@]}" "$@"
    else
        sudo -n -u news "${env[@]}" "$@"
    fi
}

ctl() { as_news "$INNBIN/ctlinnd" -s -t 20 "$@"; }
ctl_verbose() { as_news "$INNBIN/ctlinnd" -t 20 "$@"; }

# The -e patterns that match the INNCONF of every daemon of the instance.
instance_patterns() {
    local config
    for config in "${CONFIGS[@]}"; do
        printf '%s\n' -e "INNCONF=$DIR/etc/${config%% *}"
    done
}

# The process carries this instance's INNCONF. A pid file left by a daemon
# that died may name an unrelated process by now: that one is not ours to
# stop.
ours() {
    local patterns
    mapfile -t patterns < <(instance_patterns)
    as_root grep -qzxF "${patterns[@]}" "/proc/$1/environ" 2>/dev/null
}

innd_pid() {
    local pid
    pid=$(cat "$DIR/run/innd.pid" 2>/dev/null) || return 1
    [ -n "$pid" ] && ours "$pid" && echo "$pid"
}

# The watcher runs "instance.sh watch DIR OWNER"; anything else that has
# come to hold its pid is left alone.
watcher_pid() {
    local pid args
    pid=$(cat "$DIR/watcher.pid" 2>/dev/null) || return 1
    [ -n "$pid" ] || return 1
    args=$(tr '\0' '\n' <"/proc/$pid/cmdline" 2>/dev/null) || return 1
    [[ $'\n'$args$'\n' == *$'\n'watch$'\n'"$DIR"$'\n'* ]] && echo "$pid"
}

# The inn.conf files of an instance: "NAME CERTIFICATE IDLE-SECONDS". The
# main one drops idle readers after INN's usual 30 minutes; the daemons of
# the wrong-name and idle ports differ only in their certificate or in
# dropping readers after a few idle seconds.
CONFIGS=("inn.conf localhost 1800" "inn-wrongname.conf wrongname 1800" "inn-idle.conf localhost 3")

# fill_template TEMPLATE OUTPUT PORT [CERTIFICATE IDLE-SECONDS]: etc/TEMPLATE.in
# with the instance's values filled in, as DIR/etc/OUTPUT.
fill_template() {
    sed -e "s|@DIR@|$DIR|g" -e "s|@PORT@|$3|g" -e "s|@CERT@|${4:-}|g" -e "s|@IDLE@|${5:-}|g" \
        "$HERE/etc/$1.in" >"$DIR/etc/$2"
}

write_config() {
    local port=$1 d
    for d in etc etc/filter db run log http tmp spool/articles spool/overview \
        spool/incoming/bad spool/outgoing spool/archive; do
        mkdir -p "$DIR/$d" || die "cannot create $DIR/$d"
    done
    cp "$HERE"/etc/* "$DIR/etc/" 2>/dev/null
    rm -f "$DIR"/etc/*.in
    local config name cert idle
    for config in "${CONFIGS[@]}"; do
        read -r name cert idle <<<"$config"
        fill_template inn.conf "$name" "$port" "$cert" "$idle"
    done
    fill_template readers-auth.conf readers-auth.conf "$port"
    : >"$DIR/etc/readers.passwd"
    cp "$HERE/active" "$DIR/db/active"
    : >"$DIR/db/active.times"
    : >"$DIR/db/newsgroups"
    : >"$DIR/db/history"
    as_root chown -R news:news "$DIR" || die "cannot hand $DIR to user news"
    as_root chmod 600 "$DIR/etc/readers.passwd"
    # Readable for whoever started it, for the logs.
    as_root chmod 755 "$DIR"
    as_news test -w "$DIR/db" || die "user news cannot write $DIR (is its parent reachable?)"
    as_news "$INNBIN/makedbz" -i -o -s 200000 >/dev/null || die "makedbz failed in $DIR"
}

port_taken() {
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# A reader greeting proves innd is listening and hands clients to nnrpd.
greets() {
    local line
    { exec 3<>"/dev/tcp/127.0.0.1/$1"; } 2>/dev/null || return 1
    IFS= read -r -t 5 line <&3
    printf 'QUIT\r\n' >&3
    exec 3>&-
    [[ $line == 200* || $line == 201* ]]
}

wait_ready() {
    local port=$1
    for _ in $(seq 1 200); do
        if innd_pid >/dev/null && ctl mode >/dev/null 2>&1; then
            greets "$port" && return 0
        fi
        # innd reports why it gave up in errlog.
        [ -s "$DIR/log/errlog" ] && [ -z "$(instance_pids)" ] && break
        sleep 0.02
    done
    return 1
}

start_watcher() {
    local owner=$1
    setsid bash "$HERE/instance.sh" watch "$DIR" "$owner" </dev/null >/dev/null 2>&1 &
    echo $! | as_news tee "$DIR/watcher.pid" >/dev/null
}

# Daemons keep whatever descriptors they inherit, and a pipe held open by a
# daemon makes whoever reads the other end wait for ever: close them all.
# launch PROGRAM ARGS...: runs it as news with its output in log/start.log.
launch() {
    (
        local fd
        for fd in "/proc/$BASHPID/fd/"*; do
            fd=${fd##*/}
            [ "$fd" -gt 2 ] && eval "exec $fd>&-"
        done
        # shellcheck disable=SC2016 # expanded by the inner shell
        as_news bash -c 'log=$1; shift; exec "$@" </dev/null >>"$log" 2>&1' \
            launch "$DIR/log/start.log" "$@"
    )
}

launch_innd() { launch "$INNBIN/innd" -u; }

cmd_start() {
    local port=$1 owner=${2:-}
    [ -x "$INNBIN/innd" ] || die "INN is not installed ($INNBIN/innd missing); run .ci/install-inn.sh"
    if port_taken "$port"; then exit 3; fi
    write_config "$port"
    launch_innd
    if ! wait_ready "$port"; then
        cmd_stop
        if grep -qi 'address already in use' "$DIR/log/"* 2>/dev/null; then exit 3; fi
        echo "instance.sh: innd did not start in $DIR; its logs:" >&2
        tail -n 20 "$DIR/log/"* >&2 2>/dev/null
        exit 1
    fi
    [ -n "$owner" ] && start_watcher "$owner"
    return 0
}

# Processes started for this instance: innd and the nnrpd it forked carry
# its INNCONF, also after innd has gone.
instance_pids() {
    local patterns
    mapfile -t patterns < <(instance_patterns)
    as_root grep -lzxF "${patterns[@]}" /proc/[0-9]*/environ 2>/dev/null |
        sed -e 's|^/proc/||' -e 's|/environ$||' | grep -vx "$$"
}

kill_leftovers() {
    local pids
    mapfile -t pids < <(instance_pids)
    [ ${#pids[@]} -eq 0 ] && return 0
    as_root kill "${pids[@]}" 2>/dev/null
    for _ in $(seq 1 50); do
        mapfile -t pids < <(instance_pids)
        [ ${#pids[@]} -eq 0 ] && return 0
        sleep 0.02
    done
    as_root kill -9 "${pids[@]}" 2>/dev/null
}

# Once shut down, innd has closed its history, active file and overview and
# then idles a second before it exits; there is nothing left to lose then.
# (Here an exited daemon can stay a zombie for seconds: that counts as gone.)
wait_settled() {
    local pid=$1 state
    for _ in $(seq 1 2000); do
        state=$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null) || return 0
        [ -z "$state" ] || [ "$state" = Z ] && return 0
        as_root find "/proc/$pid/fd" -lname "$DIR/db/*" -o -lname "$DIR/spool/*" 2>/dev/null |
            grep -q . || return 0
        sleep 0.01
    done
}

cmd_stop() {
    local pid
    if [ -s "$DIR/watcher.pid" ]; then
        if pid=$(watcher_pid); then kill "$pid" 2>/dev/null; fi
        as_news rm -f "$DIR/watcher.pid"
    fi
    if pid=$(innd_pid); then
        ctl shutdown 'instance stopped' >/dev/null 2>&1
        wait_settled "$pid"
        if ours "$pid"; then as_root kill -9 "$pid" 2>/dev/null; fi
    fi
    kill_leftovers
}

cmd_remove() {
    cmd_stop
    as_root rm -rf "$DIR" 2>/dev/null || rm -rf "$DIR"
}

# Runs detached: stops the instance once its owner has exited, however that
# happened (a crash or a test timeout included).
cmd_watch() {
    local owner=$1
    while kill -0 "$owner" 2>/dev/null; do sleep 0.5; done
    as_news rm -f "$DIR/watcher.pid"
    if [ -n "${VELK_KEEP_INN:-}" ]; then cmd_stop; else cmd_remove; fi
}

# A CA of the instance's own and two server certificates signed by it: one
# for the names the tests connect to, one for a host they never use (so
# that only the host name check fails on it). Made on first use: openssl
# would add a tenth to every start. Built aside, then moved into place, so
# a half-made set is never used.
make_certificate() {
    local dir=$1 name=$2 san=$3 first=${3#*:}
    printf 'subjectAltName=%s\nextendedKeyUsage=serverAuth\n' "$san" >"$dir/$name.ext"
    openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
        -subj "/CN=${first%%,*}" -keyout "$dir/$name.key" -out "$dir/$name.csr" 2>/dev/null &&
        openssl x509 -req -in "$dir/$name.csr" -CA "$dir/ca.pem" -CAkey "$dir/ca.key" \
            -set_serial "0x$(openssl rand -hex 8)" -days 30 -extfile "$dir/$name.ext" \
            -out "$dir/$name.pem" 2>/dev/null
}

cmd_tls() {
    [ -d "$DIR/tls" ] && return 0
    local new
    new=$(mktemp -d "$DIR/tls.XXXXXX") || die "cannot create a directory in $DIR"
    if ! openssl req -x509 -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
        -subj "/CN=velk test CA" -addext "basicConstraints=critical,CA:TRUE" \
        -addext "keyUsage=critical,keyCertSign,cRLSign" -days 30 \
        -keyout "$new/ca.key" -out "$new/ca.pem" 2>/dev/null ||
        ! make_certificate "$new" localhost "DNS:localhost,IP:127.0.0.1" ||
        ! make_certificate "$new" wrongname "DNS:wrong.test"; then
        die "openssl could not make the test certificates"
    fi
    rm -f "$new"/*.csr "$new"/*.ext "$new/ca.key"
    chmod 755 "$new" && chmod 644 "$new"/*.pem && chmod 600 "$new"/*.key
    if ! as_root chown -R news:news "$new" || ! mv "$new" "$DIR/tls"; then
        die "cannot install $DIR/tls"
    fi
}

cmd_reader() {
    local user=$1 hash
    [[ -n $user && $user != *[:[:space:]]* ]] || die "bad user name '$user'"
    hash=$(openssl passwd -6 -stdin) || die "openssl passwd failed"
    echo "$user:$hash" | as_news tee -a "$DIR/etc/readers.passwd" >/dev/null
}

# A server that also takes feeds: innd answers its peers itself and hands
# them to nnrpd only on MODE READER.
cmd_peers() {
    printf 'peer loopback {\n    hostname: "127.0.0.1"\n}\n' |
        as_news tee "$DIR/etc/incoming.conf" >/dev/null || die "cannot write incoming.conf"
    ctl reload incoming.conf velk || die "innd did not reload incoming.conf"
}

# nnrpd -D binds and listens before it forks, so its status says whether it
# got the port.
cmd_nnrpd() {
    local kind=$1 port=$2 conf=inn.conf args=(-D -b 127.0.0.1 -p "$2")
    case $kind in
    auth) args+=(-c readers-auth.conf) ;;
    tls) args+=(-S) && cmd_tls ;;
    wrongname) args+=(-S) conf=inn-wrongname.conf && cmd_tls ;;
    idle) conf=inn-idle.conf ;;
    *) die "unknown reader daemon $kind" ;;
    esac
    if port_taken "$port"; then exit 3; fi
    if ! CONF=$conf launch "$INNBIN/nnrpd" "${args[@]}"; then
        if port_taken "$port"; then exit 3; fi
        die "nnrpd ($kind) did not start on port $port"
    fi
    for _ in $(seq 1 100); do
        port_taken "$port" && return 0
        sleep 0.02
    done
    die "nnrpd ($kind) does not listen on port $port"
}

cmd_rnews() {
    as_news "$INNBIN/rnews" -N -v || die "rnews failed"
    ctl flush '' >/dev/null || die "flush failed"
}

main() {
    local cmd=${1:-}
    [ $# -ge 2 ] || die "usage: instance.sh COMMAND DIR ... (see the top of instance.sh)"
    DIR=$(cd "$2" 2>/dev/null && pwd) || die "no directory $2"
    shift 2
    case $cmd in
    start) cmd_start "$@" ;;
    stop) cmd_stop ;;
    remove) cmd_remove ;;
    watch) cmd_watch "$@" ;;
    newgroup) ctl newgroup "$1" "${2:-y}" velk ;;
    rmgroup) ctl rmgroup "$1" ;;
    rnews) cmd_rnews ;;
    ctl) ctl_verbose "$@" ;;
    log) as_news tail -n 20 "$DIR/log/news" "$DIR/log/errlog" "$DIR/log/start.log" ;;
    tls) cmd_tls ;;
    reader) cmd_reader "$@" ;;
    nnrpd) cmd_nnrpd "$@" ;;
    peers) cmd_peers ;;
    *) die "unknown command $cmd" ;;
    esac
}

main "$@"
