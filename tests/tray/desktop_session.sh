#!/usr/bin/env bash
# Runs a command inside a private desktop session of its own: a session bus
# (dbus-daemon) and either an Xvfb server or a headless weston compositor,
# with a runtime folder of its own. Everything is removed at the end.
# usage: desktop_session.sh x11|wayland COMMAND...
# Exits with the command's status, 77 when a tool is missing (outside CI).
set -u
mode=$1; shift

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source-path=SCRIPTDIR source=session_lib.sh
. "$here/session_lib.sh"

tools=(dbus-daemon timeout /usr/bin/python3)
case $mode in
    x11) tools+=(Xvfb xwininfo) ;;
    wayland) tools+=(weston weston-screenshooter) ;;
    *) echo "unknown mode: $mode" >&2; exit 2 ;;
esac
require_tools "${tools[@]}"
/usr/bin/python3 -c 'import dbus, gi' 2>/dev/null || skip_missing "missing python3-dbus or python3-gi"

export TEST_TMP=$tmp
export XDG_RUNTIME_DIR="$tmp/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM DBUS_SESSION_BUS_ADDRESS

# The bus reports its address on a pipe once it is up.
mkfifo "$tmp/bus"
dbus-daemon --session --nofork --nopidfile --address="unix:path=$tmp/bus.socket" --print-address=3 \
    3>"$tmp/bus" 2>"$tmp/dbus.log" &
pids+=($!)
read -r -t 20 DBUS_SESSION_BUS_ADDRESS <"$tmp/bus" || fail "dbus-daemon did not start: $(cat "$tmp/dbus.log")"
export DBUS_SESSION_BUS_ADDRESS
watch_server "the session bus" "${pids[-1]}" "$tmp/dbus.log" \
    "timeout 5 dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus.GetId"

case $mode in
x11)
    start_xvfb
    ;;
wayland)
    start_weston wayland-test
    export WAYLAND_DISPLAY=wayland-test QT_QPA_PLATFORM=wayland
    ;;
esac

"$@"
status=$?
[ $status -ne 0 ] && servers_report >&2
if [ $status -ne 0 ] && [ -s "$tmp/program.log" ]; then
    echo "program's output:" >&2
    sed 's/^/  /' "$tmp/program.log" >&2
fi
exit $status
