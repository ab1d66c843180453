#!/usr/bin/env bash
# A minimized window comes back through the tray: Xvfb with openbox as the
# window manager and trayer as the tray host, driven by real clicks (xdotool).
# No network is used.
# usage: real_wm_test.sh PROGRAM
# Exits 0 on success, 77 when a tool is missing (outside CI), 1 on failure.
set -u
prog=$1

for tool in Xvfb openbox trayer xdotool xwininfo xprop import convert timeout; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "missing tool: $tool" >&2
        [ -n "${CI:-}" ] && exit 1
        exit 77
    fi
done

tmp=$(mktemp -d)
main_id=""
pids=()
cleanup() {
    local p
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    for p in "${pids[@]}"; do timeout 5 tail --pid="$p" -f /dev/null 2>/dev/null; kill -9 "$p" 2>/dev/null; done
    rm -rf "$tmp"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    [ -n "$main_id" ] && echo "  window $main_id: $(xwininfo -id "$main_id" 2>/dev/null | grep "Map State") $(xprop -id "$main_id" _NET_WM_STATE WM_STATE 2>/dev/null | tr "\n" " ") active: $(xdotool getactivewindow 2>/dev/null)" >&2
    exit 1
}
step() { echo "--- $*"; }
# Runs a check again and again for at most $1 seconds.
wait_for() {
    local limit=$1; shift
    local end=$((SECONDS + limit))
    until "$@"; do
        [ $SECONDS -ge $end ] && return 1
        sleep 0.1
    done
}

mkfifo "$tmp/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
pids+=($!)
read -r -t 20 display <"$tmp/display" || fail "Xvfb did not start: $(cat "$tmp/xvfb.log")"
export DISPLAY=":$display"
export HOME="$tmp/home" XDG_RUNTIME_DIR="$tmp/runtime" XDG_CONFIG_HOME="$tmp/home/.config" XDG_CACHE_HOME="$tmp/home/.cache"
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY QT_QPA_PLATFORM SESSION_MANAGER
export ASAN_OPTIONS="detect_leaks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"

openbox --sm-disable >"$tmp/openbox.log" 2>&1 &
pids+=($!)
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
wait_for 10 wm_running || fail "openbox did not start: $(cat "$tmp/openbox.log")"
trayer --edge top --align right --widthtype request --height 24 --transparent false \
    --SetDockType true >"$tmp/trayer.log" 2>&1 &
pids+=($!)
timeout 10 xdotool search --sync --class trayer >/dev/null || fail "trayer did not start"

# The main window: the managed client window named Packetscopia (the icon is
# another window of the same name, docked inside trayer).
find_main() {
    local id
    for id in $(xdotool search --name '^Packetscopia$' 2>/dev/null); do
        xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_UTILITY || continue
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
icon_centre() {
    xwininfo -root -tree 2>/dev/null | awk '
        /\("panel" "trayer"\)/ {inpanel = 1; next}
        inpanel && /"Packetscopia"/ {
            split($(NF-1), size, /[x+]/); split($NF, at, /\+/)
            if (size[1] > 0) { print at[2] + int(size[1] / 2), at[3] + int(size[2] / 2); exit }
        }'
}
has_icon() { [ -n "$(icon_centre)" ]; }
# Darkest grey (0..1) of the menu's top third, where "Open Packetscopia" is.
open_entry_darkness() {
    local w h
    import -window "$1" "$tmp/menu.png" 2>/dev/null || return 1
    read -r w h < <(convert "$tmp/menu.png" -format '%w %h' info:)
    convert "$tmp/menu.png" -crop "$((w - 8))x$((h / 3))+4+0" +repage -colorspace Gray -format '%[fx:minima]' info:
}
open_menu() {
    # shellcheck disable=SC2046
    xdotool mousemove $(icon_centre) click 3
    wait_for 10 has_menu || fail "no popup menu after a right click"
}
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

step "a minimized window comes back with a left click on the icon"
minimize
# shellcheck disable=SC2046
xdotool mousemove $(icon_centre) click 1
wait_for 10 restored || fail "a left click did not bring back the minimized window"

step "\"Open Packetscopia\" is enabled while the window is minimized, and brings it back"
minimize
open_menu
d=$(open_entry_darkness "$(menu_id)")
echo "darkness of Open: $d"
awk -v v="$d" 'BEGIN { exit !(v < 0.2) }' || fail "\"Open Packetscopia\" is greyed while the window is minimized"
read -r mx my mw mh < <(xdotool getwindowgeometry --shell "$(menu_id)" | awk -F= '{v[$1]=$2} END {print v["X"], v["Y"], v["WIDTH"], v["HEIGHT"]}')
xdotool mousemove $((mx + mw / 3)) $((my + mh / 6)) click 1
wait_for 10 no_menu || fail "the menu did not close"
wait_for 10 restored || fail "\"Open Packetscopia\" did not bring back the minimized window"

step "greyed again once the window is back"
open_menu
d=$(open_entry_darkness "$(menu_id)")
echo "darkness of Open: $d"
awk -v v="$d" 'BEGIN { exit !(v > 0.3) }' || fail "\"Open Packetscopia\" is enabled while the window is open"
xdotool key Escape
wait_for 10 no_menu || fail "the menu did not close"
running() { kill -0 "$p" 2>/dev/null; }
running || fail "the program ended"
echo "PASS"
