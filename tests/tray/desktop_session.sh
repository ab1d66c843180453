#!/usr/bin/env bash
# Runs a command inside a private desktop session of its own: a session bus
# (dbus-daemon) and either an Xvfb server or a headless weston compositor,
# with a runtime folder of its own. Everything is removed at the end.
# usage: desktop_session.sh x11|wayland COMMAND...
# Exits with the command's status, 77 when a tool is missing (outside CI).
set -u
mode=$1; shift

tools=(dbus-daemon timeout /usr/bin/python3)
case $mode in
    x11) tools+=(Xvfb xwininfo) ;;
    wayland) tools+=(weston weston-screenshooter) ;;
    *) echo "unknown mode: $mode" >&2; exit 2 ;;
esac
for tool in "${tools[@]}"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "missing tool: $tool" >&2
        [ -n "${CI:-}" ] && exit 1
        exit 77
    fi
done
if ! /usr/bin/python3 -c 'import dbus, gi' 2>/dev/null; then
    echo "missing python3-dbus or python3-gi" >&2
    [ -n "${CI:-}" ] && exit 1
    exit 77
fi

tmp=$(mktemp -d)
pids=()
cleanup() {
    local p
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    for p in "${pids[@]}"; do timeout 5 tail --pid="$p" -f /dev/null 2>/dev/null; kill -9 "$p" 2>/dev/null; done
    rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

export TEST_TMP=$tmp
export XDG_RUNTIME_DIR="$tmp/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM DBUS_SESSION_BUS_ADDRESS
# In a sanitizer build, the libraries' leaks at exit must not change the exit status.
export ASAN_OPTIONS="detect_leaks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"

# The bus and the X server report their address on a pipe once they are up.
mkfifo "$tmp/bus"
dbus-daemon --session --nofork --nopidfile --address="unix:path=$tmp/bus.socket" --print-address=3 \
    3>"$tmp/bus" 2>"$tmp/dbus.log" &
pids+=($!)
read -r -t 20 DBUS_SESSION_BUS_ADDRESS <"$tmp/bus" || fail "dbus-daemon did not start: $(cat "$tmp/dbus.log")"
export DBUS_SESSION_BUS_ADDRESS

case $mode in
x11)
    mkfifo "$tmp/display"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
    pids+=($!)
    read -r -t 20 display <"$tmp/display" || fail "Xvfb did not start: $(cat "$tmp/xvfb.log")"
    export DISPLAY=":$display"
    ;;
wayland)
    # --debug lets weston-screenshooter take pictures. Weston has no way to
    # report its readiness, so its socket is awaited (bounded).
    weston --backend=headless-backend.so --use-pixman --width=1024 --height=768 --idle-time=0 \
        --socket=wayland-test --debug >"$tmp/weston.log" 2>&1 &
    pids+=($!)
    end=$((SECONDS + 20))
    until [ -S "$XDG_RUNTIME_DIR/wayland-test" ] && [ -e "$XDG_RUNTIME_DIR/wayland-test.lock" ]; do
        [ $SECONDS -ge $end ] && fail "weston did not start: $(cat "$tmp/weston.log")"
        sleep 0.1
    done
    export WAYLAND_DISPLAY=wayland-test QT_QPA_PLATFORM=wayland
    ;;
esac

"$@"
status=$?
if [ $status -ne 0 ] && [ -s "$tmp/program.log" ]; then
    echo "program's output:" >&2
    sed 's/^/  /' "$tmp/program.log" >&2
fi
exit $status
