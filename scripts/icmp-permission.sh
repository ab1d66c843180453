#!/usr/bin/env bash
# Gives the ICMP helper of a build tree the capability it needs to send echo
# requests, where this user may not open an ICMP datagram socket. ./run calls
# it after every build, because a relinked helper loses its capability.
# usage: scripts/icmp-permission.sh BUILD-DIR
# Always exits 0: the program starts all the same, and says why a ping fails.
set -uo pipefail

build=${1:?usage: $0 BUILD-DIR}
helper=$(realpath -m "$build/libexec/packetscopia/packetscopia-icmp")
say() { echo "Packetscopia: $*"; }

[ -x "$helper" ] || { say "no ICMP helper at $helper; Ping and Trace will not work."; exit 0; }

# Open to this user when one of its groups lies in the range.
range_open() {
    local low high g
    read -r low high < /proc/sys/net/ipv4/ping_group_range || return 1
    for g in $(id -G); do
        [ "$g" -ge "$low" ] && [ "$g" -le "$high" ] && return 0
    done
    return 1
}

has_capability() { getcap "$helper" 2>/dev/null | grep -q 'cap_net_raw[a-z_,]*[=+]ei\?p'; }

# The helper's start line: "ready ipv4 ipv6" once it has its raw sockets.
# Its input ends at once, and so does it.
# Root opens raw sockets without the capability: check as nobody, where
# nobody may reach the helper.
ready_line() {
    local line as=()
    if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null 2>&1 &&
        setpriv --reuid=nobody --regid=nogroup --clear-groups test -x "$helper" 2>/dev/null; then
        as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    fi
    line=$(timeout 5 "${as[@]}" "$helper" < /dev/null 2>/dev/null | head -n 1)
    echo "${line:-no answer}"
}

range_open && exit 0
command -v getcap >/dev/null 2>&1 || { say "getcap is missing (Debian package libcap2-bin); cannot check the ICMP helper."; exit 0; }
has_capability && exit 0

command=(setcap cap_net_raw+ep "$helper")
why="your groups are outside net.ipv4.ping_group_range ($(tr -s '\t' ' ' < /proc/sys/net/ipv4/ping_group_range)), so Ping and Trace need the helper's cap_net_raw"
if [ "$(id -u)" -eq 0 ]; then
    say "$why; giving it: ${command[*]}"
    "${command[@]}" || { say "setcap failed; Ping and Trace will say \"Unable to Create File Handle\"."; exit 0; }
elif command -v sudo >/dev/null 2>&1 && { sudo -n true 2>/dev/null || [ -t 0 ]; }; then
    say "$why; asking sudo for: sudo ${command[*]}"
    if ! sudo "${command[@]}"; then
        say "sudo refused. Ping and Trace will say \"Unable to Create File Handle\" until you run:"
        echo "    sudo ${command[*]}"
        echo "  or install the Debian package, whose helper gets the capability (README: Permission to send ICMP)."
        exit 0
    fi
else
    command -v sudo >/dev/null 2>&1 && whynot="sudo cannot ask for a password here" || whynot="there is no sudo to ask"
    say "$why, and $whynot. Ping and Trace will say \"Unable to Create File Handle\" until root runs:"
    echo "    ${command[*]}"
    echo "  or you install the Debian package, whose helper gets the capability (README: Permission to send ICMP)."
    exit 0
fi

line=$(ready_line)
if [[ $line == ready* ]]; then
    say "the ICMP helper starts with its capability ($line)."
elif findmnt -n -o OPTIONS --target "$helper" 2>/dev/null | tr ',' '\n' | grep -qx nosuid; then
    say "$(findmnt -n -o TARGET --target "$helper") is mounted nosuid, where file capabilities do not work:"
    echo "  build in a folder on another file system, or install the Debian package."
else
    say "the ICMP helper did not start with its capability (it said: $line)."
fi
exit 0
