#!/usr/bin/env bash
# A desktop test whose server dies says so, with that server's log: Xvfb
# and the session bus are started as the desktop tests start them, one is
# killed, and the report must name it and show its log, and not the other.
# Exits 77 when a tool is missing (outside CI).
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source-path=SCRIPTDIR source=session_lib.sh
. "$here/session_lib.sh"
require_tools Xvfb xdpyinfo dbus-daemon dbus-send
start_xvfb
dbus-daemon --session --nofork --nopidfile --address="unix:path=$tmp/bus.socket" 2>"$tmp/dbus.log" &
pids+=($!)
export DBUS_SESSION_BUS_ADDRESS="unix:path=$tmp/bus.socket"
bus_up() { dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus.GetId; }
wait_for 20 bus_up >/dev/null 2>&1 || fail "dbus-daemon did not start"
watch_server "the session bus" "${pids[-1]}" "$tmp/dbus.log" "bus_up"

[ -z "$(servers_report)" ] || { servers_report; echo "FAIL: a report while every server runs" >&2; exit 1; }
echo "a line of the server's own" >>"$tmp/xvfb.log"
kill -9 "${pids[0]}"
wait_for 10 eval '! alive "${pids[0]}"' || { echo "FAIL: Xvfb outlived SIGKILL" >&2; exit 1; }
report=$(servers_report)
echo "$report"
grep -q "^Xvfb (pid ${pids[0]}) has died; its log" <<<"$report" || { echo "FAIL: the dead Xvfb is not named" >&2; exit 1; }
grep -q "  | a line of the server's own" <<<"$report" || { echo "FAIL: its log is not shown" >&2; exit 1; }
! grep -q "session bus" <<<"$report" || { echo "FAIL: the live bus is reported" >&2; exit 1; }
echo PASS
