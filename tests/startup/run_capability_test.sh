#!/usr/bin/env bash
# ./run's capability step on a build tree whose helper was just linked: as
# root it gives the helper cap_net_raw, and nobody then pings 127.0.0.1
# through it in a namespace whose ICMP range is closed. Without sudo, a plain
# user is told the command instead. Needs root (status 77 otherwise).
# usage: run_capability_test.sh SOURCE-DIR HELPER LAB-PROGRAM
set -u
src=$1 helper=$2 program=$3
[ "$(id -u)" -eq 0 ] || { echo "needs root"; exit 77; }
for t in getcap setcap setpriv unshare ip; do
    command -v "$t" >/dev/null 2>&1 || { echo "missing $t"; exit 77; }
done

tmp=$(mktemp -d /tmp/ps-run-capability.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# A build tree as the build leaves it: a fresh helper, no capability, in a
# folder that nobody may reach.
tree=$tmp/build
mkdir -p "$tree/libexec/packetscopia"
cp "$helper" "$tree/libexec/packetscopia/packetscopia-icmp"
cp "$program" "$tmp/lab-program"
chmod -R a+rX "$tmp"
capped=$tree/libexec/packetscopia/packetscopia-icmp
[ -z "$(getcap "$capped")" ] || fail "a fresh copy already has a capability"

# Each step alone in a network namespace of its own with the range closed
# (a new namespace starts so); it ends with the step.
in_closed_ns() {
    unshare -n sh -c 'ip link set lo up && sysctl -q -w net.ipv4.ping_group_range="1 0" && exec "$@"' sh "$@"
}

# The step as nobody, with $tmp/bin first on the path; sets out and status.
step_as_nobody() {  # LABEL
    out=$(in_closed_ns setpriv --reuid=nobody --regid=nogroup --clear-groups \
          env PATH="$tmp/bin:/usr/sbin:/usr/bin:/sbin:/bin" bash "$src/scripts/icmp-permission.sh" "$tree" 2>&1 </dev/null)
    status=$?
    echo "--- as nobody, $1:"; echo "$out"
}

# A plain user without sudo: the command it should run, and the package.
mkdir "$tmp/bin"
step_as_nobody "without sudo"
[ $status -eq 0 ] || fail "the step ended with $status for a user who cannot set the capability"
grep -qF "setcap cap_net_raw+ep $capped" <<<"$out" || fail "the command that would do it is not named"
grep -q "Debian package" <<<"$out" || fail "the package is not offered"
[ -z "$(getcap "$capped")" ] || fail "the capability was set without root"

# A sudo that may be asked but refuses the command.
printf '#!/bin/sh\n[ "$*" = "-n true" ]\n' > "$tmp/bin/sudo"
chmod 755 "$tmp/bin/sudo"
step_as_nobody "sudo refused"
[ $status -eq 0 ] || fail "the step ended with $status when sudo refused"
grep -q "sudo refused" <<<"$out" || fail "a refusal is not told"
grep -qF "sudo setcap cap_net_raw+ep $capped" <<<"$out" || fail "the command is not named after the refusal"

# Root: no question, the capability, and a helper that starts with it.
out=$(in_closed_ns bash "$src/scripts/icmp-permission.sh" "$tree" 2>&1 </dev/null)
status=$?
echo "--- as root:"; echo "$out"
[ $status -eq 0 ] || fail "the step ended with $status as root"
grep -q "cap_net_raw=ep" <<<"$(getcap "$capped")" || fail "getcap: '$(getcap "$capped")'"
grep -q "starts with its capability (ready ipv4" <<<"$out" || fail "the helper's start is not confirmed"

# Asked again with the capability in place, it says nothing.
out=$(in_closed_ns bash "$src/scripts/icmp-permission.sh" "$tree" 2>&1 </dev/null)
[ -z "$out" ] || fail "a helper that has its capability is set again: $out"

# Nobody pings 127.0.0.1 through that helper: OK rows.
echo "--- a ping as nobody:"
in_closed_ns setpriv --reuid=nobody --regid=nogroup --clear-groups \
    env -i PATH=/usr/bin:/bin QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$tmp" PS_RUN_CAPABILITY_HELPER="$capped" \
    timeout 60 "$tmp/lab-program" --gtest_filter=RunCapability.PingOfLoopbackGivesOkRowsThroughTheHelper 2>&1 |
    tee "$tmp/ping.out" | sed 's/^/  | /'
grep -q "\[  PASSED  \] 1 test" "$tmp/ping.out" || fail "the ping as nobody did not pass"

[ $failures -eq 0 ] && echo "PASS" || exit 1
