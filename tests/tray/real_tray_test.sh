#!/usr/bin/env bash
# The program in a real notification area: an Xvfb server with trayer as the
# tray host, driven by real mouse clicks (xdotool). No network is used.
# usage: real_tray_test.sh PROGRAM
# Exits 0 on success, 77 when a tool is missing (outside CI), 1 on failure.
set -u
prog=$1
here=$(cd "$(dirname "$0")" && pwd)

# shellcheck source-path=SCRIPTDIR source=session_lib.sh
. "$here/session_lib.sh"
require_tools Xvfb trayer xdotool xwininfo xprop import convert python3 timeout

fail_details() {
    local id
    for id in $(xwininfo -root -children 2>/dev/null | awk '/^ +0x/ {print $1}'); do
        echo "  $(xwininfo -id "$id" | awk -F': ' '/Map State/ {print $2}') $(xwininfo -root -children | grep "$id") \
$(xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null)"
    done
}

start_xvfb
export XDG_RUNTIME_DIR="$tmp/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY QT_QPA_PLATFORM

# Visible top-level windows of the program, by kind: "main" (managed like
# any window), "tip" or "menu" (override-redirect popups).
windows_of_kind() {  # KIND
    local id info kind
    for id in $(xwininfo -root -children 2>/dev/null | awk '/"Packetscopia"/ {print $1}'); do
        info=$(xwininfo -id "$id" 2>/dev/null)
        grep -q 'Map State: IsViewable' <<<"$info" || continue
        if grep -q 'Override Redirect State: no' <<<"$info"; then
            kind=main
        elif xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_TOOLTIP; then
            kind=tip
        else
            kind=menu
        fi
        [ "$kind" = "$1" ] && echo "$id"
    done
}
window_type() { xprop -id "$1" _NET_WM_WINDOW_TYPE | sed 's/.*= //'; }
main_window() { windows_of_kind main | head -1; }
has_main_window() { [ -n "$(main_window)" ]; }
no_main_window() { [ -z "$(main_window)" ]; }
menu_window() { windows_of_kind menu | head -1; }
has_menu() { [ -n "$(menu_window)" ]; }
no_menu() { [ -z "$(menu_window)" ]; }
has_tooltip() { [ -n "$(windows_of_kind tip)" ]; }

# Waits up to $2 seconds for process $1 (a child of this shell) to end; its exit status goes to $status.
await_exit() {
    timeout "$2" tail --pid="$1" -f /dev/null 2>/dev/null || return 1
    wait "$1"
    status=$?
}

step "without a notification area, closing the window ends the program"
"$prog" >"$tmp/prog1.log" 2>&1 &
p1=$!
pids+=($p1)
wait_for 20 has_main_window || fail "no main window"
# No notification area: the window keeps its task-bar button (a normal window).
window_type "$(main_window)" | grep -q '^_NET_WM_WINDOW_TYPE_NORMAL' || fail "not a normal window without a tray"
python3 "$here/x11_close.py" "$(main_window)"
await_exit "$p1" 10 || fail "the program went on after its window closed"
[ "$status" = 0 ] || fail "exit status $status"

step "trayer as the tray host"
start_trayer

"$prog" >"$tmp/prog2.log" 2>&1 &
p2=$!
pids+=($p2)
wait_for 20 has_main_window || fail "no main window at start-up"
wait_for 10 has_icon || fail "no icon in the notification area"
echo "icon at $(icon_centre)"
# With one, the window is a utility window, which task bars leave out.
window_type "$(main_window)" | grep -q '^_NET_WM_WINDOW_TYPE_UTILITY' || fail "the window would have a task-bar button"

step "the icon's tip"
# shellcheck disable=SC2046
xdotool mousemove $(icon_centre)
xdotool mousemove_relative 1 0
wait_for 10 has_tooltip || fail "no tip over the icon"

step "right click: three entries, Open greyed while the window is open"
open_menu
menu=$(menu_window)
top=$(menu_band_darkness "$menu" 0)
bottom=$(menu_band_darkness "$menu" 2)
echo "menu darkness: top $top bottom $bottom"
grey "$top" || fail "\"Open Packetscopia\" is not greyed while the window is open"
dark "$bottom" || fail "\"Quit\" is not shown enabled"
xdotool key Escape
wait_for 10 no_menu || fail "the menu did not close"

step "closing the window leaves the program in the tray"
python3 "$here/x11_close.py" "$(main_window)"
wait_for 10 no_main_window || fail "the window did not close"
running "$p2" || fail "the program ended when its window closed"

step "right click: Open enabled with the window closed, and it opens the window"
open_menu
menu=$(menu_window)
top=$(menu_band_darkness "$menu" 0)
echo "menu darkness: top $top"
dark "$top" || fail "\"Open Packetscopia\" is not enabled with the window closed"
# shellcheck disable=SC2046
xdotool mousemove $(entry_centre "$menu" 0) click 1
wait_for 10 has_main_window || fail "\"Open Packetscopia\" did not show the window"

step "a left click on the icon shows the closed window"
python3 "$here/x11_close.py" "$(main_window)"
wait_for 10 no_main_window || fail "the window did not close"

step "a left press alone, released away from the icon, opens nothing"
# The press goes to the icon and the release too (the pointer stays grabbed by
# it), then a right click: once its menu is up, the program has handled the
# left button's events before it, so a window opened by them would be up too.
# shellcheck disable=SC2046
xdotool mousemove $(icon_centre) mousedown 1 mousemove 512 400 mouseup 1
open_menu
no_main_window || fail "the left press opened the window before any release over the icon"
xdotool key Escape
wait_for 10 no_menu || fail "the menu did not close"

step "a right press released away from the icon opens no menu"
# shellcheck disable=SC2046
xdotool mousemove $(icon_centre) mousedown 3 mousemove 512 400 mouseup 3
# Once a left click's window is up, the right button's events were handled before it.
# shellcheck disable=SC2046
xdotool mousemove $(icon_centre) click 1
wait_for 10 has_main_window || fail "a left click after the right press did not show the window"
no_menu || fail "the right press, released away from the icon, opened the menu"

step "a right press alone opens no menu; its release over the icon does"
# While the button is held, the window is asked to close: once it has, the
# program has handled the press, and a menu shown for it would be up already.
# shellcheck disable=SC2046
xdotool mousemove $(icon_centre) mousedown 3
python3 "$here/x11_close.py" "$(main_window)"
wait_for 10 no_main_window || { xdotool mouseup 3; fail "the window did not close"; }
no_menu || { xdotool mouseup 3; fail "the right press alone opened the menu"; }
xdotool mouseup 3
wait_for 10 has_menu || fail "no menu after the right button's release over the icon"
xdotool key Escape
wait_for 10 no_menu || fail "the menu did not close"

step "--version while the program runs prints and opens nothing"
status=0
out=$(timeout 30 "$prog" --version 2>"$tmp/version.err") || status=$?
[ "$status" = 0 ] || fail "--version ended with status $status: $(cat "$tmp/version.err")"
grep -Eqx 'Packetscopia [0-9.]+' <<<"$out" || fail "--version printed: $out"
# The menu comes up after anything the running program was asked before it.
open_menu
top=$(menu_band_darkness "$(menu_window)" 0)
no_main_window || fail "--version opened the running program's window"
dark "$top" || fail "\"Open Packetscopia\" is greyed: --version opened the running program's window"
xdotool key Escape
wait_for 10 no_menu || fail "the menu did not close"

# shellcheck disable=SC2046
xdotool mousemove $(icon_centre) click 1
wait_for 10 has_main_window || fail "a left click did not show the window"

step "Save As blocks the icon while its dialog is open; Quit after it writes nothing"
# The window's layout is fixed: the host field, the "Resolve DNS Name(s)" box
# (cleared, so that nothing is looked up) and the list's first row.
eval "$(xdotool getwindowgeometry --shell "$(main_window)")"
xdotool mousemove $((X + 326)) $((Y + 92)) click 1 mousemove $((X + 150)) $((Y + 68)) click 1
xdotool type 127.0.0.1
xdotool key Return
has_dialog() { xwininfo -root -children | grep -q '"Save As"'; }
no_dialog() { ! has_dialog; }
try_save() {  # the context menu's Save As, once the ping has given rows
    xdotool mousemove $((X + 60)) $((Y + 322)) click 3
    wait_for 5 has_menu || return 1
    xdotool key s
    wait_for 2 has_dialog && return 0
    xdotool key Escape
    return 1
}
wait_for 30 try_save || fail "no Save As dialog"
# shellcheck disable=SC2046
xdotool mousemove $(icon_centre) click 3
xdotool key Escape
wait_for 10 no_dialog || fail "Escape did not close the dialog"
no_menu || fail "the icon's menu opened under the modal dialog"
[ -e results.csv ] && fail "a file was written"
running "$p2" || fail "the program ended"

step "Quit ends the program with status 0"
open_menu
menu=$(menu_window)
# shellcheck disable=SC2046
xdotool mousemove $(entry_centre "$menu" 2) click 1
await_exit "$p2" 10 || fail "Quit did not end the program"
[ "$status" = 0 ] || fail "exit status $status"
# Its socket and lock go with it.
left=$(ls -A "$XDG_RUNTIME_DIR")
[ -z "$left" ] || fail "left in the runtime folder: $left"
echo "PASS"
