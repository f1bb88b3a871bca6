#!/bin/bash
# Installs Debian's inn2 without questions and without starting the system
# innd: the tests and the demo start their own private instances. A news
# server that already runs here is the machine's own and is left alone.
# The caller has run apt-get update. Safe to run again.
set -euo pipefail

if [ "$(id -u)" -ne 0 ]; then
    exec sudo -E bash "$0" "$@"
fi

export DEBIAN_FRONTEND=noninteractive

installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

# The mailer inn2 depends on asks where mail goes; keep it local.
preanswer_exim() {
    debconf-set-selections <<'SEL'
exim4-config exim4/dc_eximconfig_configtype select local delivery only; not on a network
exim4-config exim4/dc_local_interfaces string 127.0.0.1 ; ::1
exim4-config exim4/mailname string localhost
exim4-config exim4/dc_other_hostnames string
exim4-config exim4/dc_relay_domains string
exim4-config exim4/dc_relay_nets string
exim4-config exim4/use_split_config boolean false
exim4-config exim4/dc_minimaldns boolean false
SEL
}

# Package scripts would start innd and exim; a policy-rc.d answering 101 stops
# that. Only remove it if we were the ones who put it there.
made_policy=""
block_daemons() {
    if [ ! -e /usr/sbin/policy-rc.d ]; then
        printf '#!/bin/sh\nexit 101\n' >/usr/sbin/policy-rc.d
        chmod 755 /usr/sbin/policy-rc.d
        made_policy=yes
    fi
}
unblock_daemons() {
    if [ -n "$made_policy" ]; then rm -f /usr/sbin/policy-rc.d; fi
}
trap unblock_daemons EXIT

# innconfval in the postinst fails when the host name has no dot, leaving inn2
# unconfigured; a domain in inn.conf mends it.
fix_domain() {
    local conf=/etc/news/inn.conf
    [ -f "$conf" ] || return 0
    if ! grep -Eq '^domain:[[:space:]]*[^[:space:]]' "$conf"; then
        sed -i '/^#*[[:space:]]*domain:/d' "$conf"
        echo 'domain: inn.test' >>"$conf"
    fi
}

preanswer_exim
block_daemons
if ! installed inn2; then
    apt-get install -y --no-install-recommends inn2 || true
fi
fix_domain
dpkg --configure -a
installed inn2 || { echo "inn2 did not install" >&2; exit 1; }
echo "inn2 $(dpkg-query -W -f='${Version}' inn2) installed"
