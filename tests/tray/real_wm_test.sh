#!/usr/bin/env bash
# A minimized window comes back through the tray: Xvfb with openbox as the
# window manager and trayer as the tray host, driven by real clicks (xdotool).
# No network is used.
# usage: real_wm_test.sh PROGRAM
# Exits 0 on success, 77 when a tool is missing (outside CI), 1 on failure.
set -u
prog=$1

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source-path=SCRIPTDIR source=session_lib.sh
. "$here/session_lib.sh"
entry="$here/../../data/org.packetscopia.Packetscopia.desktop"
require_tools Xvfb openbox trayer xdotool xwininfo xprop import convert python3 timeout

main_id=""
fail_details() {
    [ -n "$main_id" ] && echo "  window $main_id: $(xwininfo -id "$main_id" 2>/dev/null | grep "Map State") $(xprop -id "$main_id" _NET_WM_STATE WM_STATE 2>/dev/null | tr "\n" " ") active: $(xdotool getactivewindow 2>/dev/null)"
}

start_xvfb
export HOME="$tmp/home" XDG_RUNTIME_DIR="$tmp/runtime" XDG_CONFIG_HOME="$tmp/home/.config" XDG_CACHE_HOME="$tmp/home/.cache"
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY QT_QPA_PLATFORM SESSION_MANAGER

openbox --sm-disable >"$tmp/openbox.log" 2>&1 &
pids+=($!)
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
wait_for 10 wm_running || fail "openbox did not start: $(cat "$tmp/openbox.log")"
start_trayer

# The main window: the managed client window named Packetscopia (the icon is
# another window of the same name, docked inside trayer).
# With "shown", only one that is mapped (a closed window may linger unmapped).
find_main() {
    local id
    for id in $(xdotool search --name '^Packetscopia$' 2>/dev/null); do
        xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_UTILITY || continue
        [ "${1:-}" = shown ] && ! xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' && continue
        main_id=$id
        return 0
    done
    return 1
}
viewable() { xwininfo -id "$main_id" 2>/dev/null | grep -q 'Map State: IsViewable'; }
minimized() { xprop -id "$main_id" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_HIDDEN && ! viewable; }
active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$main_id" ]; }
restored() { viewable && active; }
menu_id() {
    local id info
    for id in $(xwininfo -root -children 2>/dev/null | awk '/"Packetscopia"/ {print $1}'); do
        info=$(xwininfo -id "$id" 2>/dev/null)
        grep -q 'Map State: IsViewable' <<<"$info" && grep -q 'Override Redirect State: yes' <<<"$info" &&
            ! xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q TOOLTIP && { echo "$id"; return 0; }
    done
    return 1
}
has_menu() { menu_id >/dev/null; }
no_menu() { ! has_menu; }
minimize() {
    xdotool windowminimize "$main_id"
    wait_for 10 minimized || fail "openbox did not minimize the window"
}

"$prog" >"$tmp/prog.log" 2>&1 &
p=$!
pids+=($p)
wait_for 20 find_main || fail "no main window at start-up: $(cat "$tmp/prog.log")"
wait_for 10 viewable || fail "the main window is not shown"
wait_for 10 has_icon || fail "no icon in the notification area"

step "the desktop entry names the window's class; task bars leave the window out"
wm_class=$(xprop -id "$main_id" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = "[^"]*", "\([^"]*\)"$/\1/p')
entry_class=$(sed -n 's/^StartupWMClass=//p' "$entry")
echo "WM_CLASS class: $wm_class, StartupWMClass: $entry_class"
[ -n "$wm_class" ] && [ "$wm_class" = "$entry_class" ] || fail "WM_CLASS class \"$wm_class\" is not StartupWMClass \"$entry_class\""
skips_taskbar() { xprop -id "$main_id" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_SKIP_TASKBAR; }
skips_taskbar || fail "no _NET_WM_STATE_SKIP_TASKBAR: $(xprop -id "$main_id" _NET_WM_STATE)"

step "a minimized window comes back with a left click on the icon"
minimize
# shellcheck disable=SC2046
xdotool mousemove $(icon_centre) click 1
wait_for 10 restored || fail "a left click did not bring back the minimized window"

step "\"Open Packetscopia\" is enabled while the window is minimized, and brings it back"
minimize
open_menu
d=$(menu_band_darkness "$(menu_id)" 0)
echo "darkness of Open: $d"
dark "$d" || fail "\"Open Packetscopia\" is greyed while the window is minimized"
# shellcheck disable=SC2046
xdotool mousemove $(entry_centre "$(menu_id)" 0) click 1
wait_for 10 no_menu || fail "the menu did not close"
wait_for 10 restored || fail "\"Open Packetscopia\" did not bring back the minimized window"

step "greyed again once the window is back"
open_menu
d=$(menu_band_darkness "$(menu_id)" 0)
echo "darkness of Open: $d"
grey "$d" || fail "\"Open Packetscopia\" is enabled while the window is open"
xdotool key Escape
wait_for 10 no_menu || fail "the menu did not close"
step "a window closed and opened again still stays out of task bars"
python3 "$here/x11_close.py" "$main_id"
closed() { ! viewable; }
wait_for 10 closed || fail "the window did not close"
# shellcheck disable=SC2046
xdotool mousemove $(icon_centre) click 1
wait_for 10 find_main shown || fail "a left click did not open the window again"
skips_taskbar || fail "no _NET_WM_STATE_SKIP_TASKBAR after the window opened again: $(xprop -id "$main_id" _NET_WM_STATE)"
running "$p" || fail "the program ended"
echo "PASS"
