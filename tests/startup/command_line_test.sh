#!/usr/bin/env bash
# The program's command line and its start without a display, run as a user
# would from a terminal. Needs no display and no network.
# usage: command_line_test.sh PROGRAM VERSION
set -u
prog=$1 version=$2
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source-path=SCRIPTDIR source=../tray/session_lib.sh
. "$here/../tray/session_lib.sh"
# shellcheck source-path=SCRIPTDIR source=../support/drawn_window.sh
. "$here/../support/drawn_window.sh"
require_tools timeout weston

# A display number with no server behind it, by socket file or abstract name.
free_display() {
    local n
    for n in $(seq 990 999); do
        [ -e "/tmp/.X11-unix/X$n" ] || grep -q "@/tmp/.X11-unix/X$n\$" /proc/net/unix 2>/dev/null || { echo ":$n"; return; }
    done
    fail "no free display number"
}
nodisplay=$(free_display)
mkdir -m 700 "$tmp/runtime"

# Runs the program with no desktop around it but what the row adds.
run_bare() {  # VAR=VALUE... -- ARG...
    local vars=()
    while [ "$1" != -- ]; do vars+=("$1"); shift; done
    shift
    env -u DISPLAY -u WAYLAND_DISPLAY -u WAYLAND_SOCKET -u QT_QPA_PLATFORM -u DBUS_SESSION_BUS_ADDRESS \
        XDG_RUNTIME_DIR="$tmp/runtime" "${vars[@]}" timeout 30 "$prog" "$@" >"$tmp/out" 2>"$tmp/err" </dev/null
}

failures=0
row_fail() { echo "FAIL [$1]: $2" >&2; failures=$((failures + 1)); }
# One row: its name, the status, a pattern for standard output ("" for none),
# and how many lines standard error has.
expect() {  # NAME STATUS OUT_PATTERN ERR_LINES VAR=VALUE... -- ARG...
    local name=$1 want=$2 pattern=$3 errlines=$4 status=0
    shift 4
    run_bare "$@" || status=$?
    [ "$status" = "$want" ] || row_fail "$name" "status $status, not $want; stderr: $(cat "$tmp/err")"
    if [ -z "$pattern" ]; then
        [ ! -s "$tmp/out" ] || row_fail "$name" "printed on standard output: $(cat "$tmp/out")"
    else
        grep -Eq -- "$pattern" "$tmp/out" || row_fail "$name" "standard output lacks /$pattern/: $(cat "$tmp/out")"
    fi
    [ "$(wc -l <"$tmp/err")" = "$errlines" ] || row_fail "$name" "standard error has not $errlines line(s): $(cat "$tmp/err")"
}

step "options, with a platform named"
expect "--help" 0 '^  -v, --version' 0 QT_QPA_PLATFORM=offscreen -- --help
expect "-h" 0 '^Usage: .*packetscopia \[options\]' 0 QT_QPA_PLATFORM=offscreen -- -h
expect "--help-all lists Qt's options" 0 '^  --platform <' 0 QT_QPA_PLATFORM=offscreen -- --help-all
expect "--version" 0 "^Packetscopia $version\$" 0 QT_QPA_PLATFORM=offscreen -- --version
expect "Qt's -reverse is taken" 0 "^Packetscopia $version\$" 0 QT_QPA_PLATFORM=offscreen -- -reverse --version
expect "unknown option" 2 "" 1 QT_QPA_PLATFORM=offscreen -- --no-such-option
expect "unknown short option" 2 "" 1 QT_QPA_PLATFORM=offscreen -- -q
expect "an argument" 2 "" 1 QT_QPA_PLATFORM=offscreen -- example.test

step "no display and no platform named"
expect "nothing set" 1 "" 1 --
expect "DISPLAY without a server" 1 "" 1 DISPLAY="$nodisplay" --
expect "WAYLAND_DISPLAY without a compositor" 1 "" 1 WAYLAND_DISPLAY=wayland-none --
expect "--version without a display" 0 "^Packetscopia $version\$" 0 --  --version
expect "--help without a display" 0 '^  -h, --help' 0 -- --help
run_bare -- || true
grep -q '^Packetscopia needs a desktop: .*DISPLAY.*WAYLAND_DISPLAY' "$tmp/err" ||
    row_fail "the line without a display" "it says: $(cat "$tmp/err")"
[ "$failures" = 0 ] || fail "$failures row(s) failed"

# Starts the program with the row's environment and waits until its window is drawn.
goes_on() {  # NAME VAR=VALUE... -- ARG...
    local name=$1 vars=() p
    shift
    while [ "$1" != -- ]; do vars+=("$1"); shift; done
    shift
    rm -f "$tmp/log" && mkfifo "$tmp/log"
    env -u DISPLAY -u WAYLAND_DISPLAY -u WAYLAND_SOCKET -u QT_QPA_PLATFORM -u DBUS_SESSION_BUS_ADDRESS \
        XDG_RUNTIME_DIR="$tmp/runtime" QT_LOGGING_RULES="qt.widgets.painting=true" "${vars[@]}" \
        "$prog" "$@" >/dev/null 2>"$tmp/log" &
    p=$!
    pids+=("$p")
    exec 3<"$tmp/log"
    await_drawn_window 3 60 || fail "[$name] no window drawn"
    exec 3<&-
    running "$p" || fail "[$name] the program ended by itself"
    kill "$p"
}

step "a platform named by option goes on"
goes_on "-platform offscreen" -- -platform offscreen

step "a Wayland compositor and no platform named: the program goes on"
export XDG_RUNTIME_DIR="$tmp/runtime"
start_weston wayland-cli
goes_on "weston" WAYLAND_DISPLAY=wayland-cli --
echo "PASS"
