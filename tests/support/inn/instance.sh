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
#
# INN insists on running as user news, so everything that touches DIR runs as
# news (through runuser as root, or sudo otherwise).
# start exits 3 when PORT is taken, so the caller can pick another.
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

as_news() {
    local env=(env "INNCONF=$DIR/etc/inn.conf" "HOME=$DIR")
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

innd_pid() {
    local pid
    pid=$(cat "$DIR/run/innd.pid" 2>/dev/null) || return 1
    [ -n "$pid" ] && [ -d "/proc/$pid" ] && echo "$pid"
}

write_config() {
    local port=$1 d
    for d in etc etc/filter db run log http tmp spool/articles spool/overview \
        spool/incoming/bad spool/outgoing spool/archive; do
        mkdir -p "$DIR/$d" || die "cannot create $DIR/$d"
    done
    cp "$HERE"/etc/* "$DIR/etc/" 2>/dev/null
    sed -e "s|@DIR@|$DIR|g" -e "s|@PORT@|$port|g" "$HERE/etc/inn.conf.in" >"$DIR/etc/inn.conf"
    rm -f "$DIR/etc/inn.conf.in"
    cp "$HERE/active" "$DIR/db/active"
    : >"$DIR/db/active.times"
    : >"$DIR/db/newsgroups"
    : >"$DIR/db/history"
    as_root chown -R news:news "$DIR" || die "cannot hand $DIR to user news"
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

# innd keeps whatever descriptors it inherits, and a pipe held open by a
# daemon makes whoever reads the other end wait for ever: close them all.
launch_innd() {
    (
        local fd
        for fd in "/proc/$BASHPID/fd/"*; do
            fd=${fd##*/}
            [ "$fd" -gt 2 ] && eval "exec $fd>&-"
        done
        # shellcheck disable=SC2016 # expanded by the inner shell
        as_news bash -c 'exec "$0" -u </dev/null >>"$1" 2>&1' "$INNBIN/innd" "$DIR/log/start.log"
    )
}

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
    as_root grep -lzxF "INNCONF=$DIR/etc/inn.conf" /proc/[0-9]*/environ 2>/dev/null |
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
        kill "$(cat "$DIR/watcher.pid")" 2>/dev/null
        as_news rm -f "$DIR/watcher.pid"
    fi
    if pid=$(innd_pid); then
        ctl shutdown 'instance stopped' >/dev/null 2>&1
        wait_settled "$pid"
        as_root kill -9 "$pid" 2>/dev/null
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

cmd_rnews() {
    as_news "$INNBIN/rnews" -N -v || die "rnews failed"
    ctl flush '' >/dev/null || die "flush failed"
}

main() {
    local cmd=${1:-}
    [ $# -ge 2 ] || die "usage: instance.sh start|stop|remove|newgroup|rmgroup|rnews|ctl|log DIR ..."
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
    *) die "unknown command $cmd" ;;
    esac
}

main "$@"
