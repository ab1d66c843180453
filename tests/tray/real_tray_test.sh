#!/usr/bin/env bash
# The program in a real notification area: an Xvfb server with trayer as the
# tray host, driven by real mouse clicks (xdotool). No network is used.
# usage: real_tray_test.sh PROGRAM
# Exits 0 on success, 77 when a tool is missing (outside CI), 1 on failure.
set -u
prog=$1
here=$(cd "$(dirname "$0")" && pwd)

for tool in Xvfb trayer xdotool xwininfo xprop import convert python3 timeout; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "missing tool: $tool" >&2
        [ -n "${CI:-}" ] && exit 1
        exit 77
    fi
done

tmp=$(mktemp -d)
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
    local id
    for id in $(xwininfo -root -children 2>/dev/null | awk '/^ +0x/ {print $1}'); do
        echo "  $(xwininfo -id "$id" | awk -F': ' '/Map State/ {print $2}') $(xwininfo -root -children | grep "$id") \
$(xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null)" >&2
    done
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

# The server picks a free display and reports it on the pipe.
mkfifo "$tmp/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
pids+=($!)
read -r -t 20 display <"$tmp/display" || fail "Xvfb did not start: $(cat "$tmp/xvfb.log")"
export DISPLAY=":$display"
export XDG_RUNTIME_DIR="$tmp/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY QT_QPA_PLATFORM
# In a sanitizer build, the libraries' leaks at exit must not change the exit status.
export ASAN_OPTIONS="detect_leaks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"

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

# The icon: the program's window docked inside trayer's panel, as "X Y" of its centre.
icon_centre() {
    xwininfo -root -tree 2>/dev/null | awk '
        /\("panel" "trayer"\)/ {inpanel = 1; next}
        inpanel && /"Packetscopia"/ {
            split($(NF-1), size, /[x+]/); split($NF, at, /\+/)
            if (size[1] > 0) { print at[2] + int(size[1] / 2), at[3] + int(size[2] / 2); exit }
        }'
}
has_icon() { [ -n "$(icon_centre)" ]; }

running() { kill -0 "$1" 2>/dev/null; }
# Waits up to $2 seconds for process $1 (a child of this shell) to end; its exit status goes to $status.
await_exit() {
    timeout "$2" tail --pid="$1" -f /dev/null 2>/dev/null || return 1
    wait "$1"
    status=$?
}

# Darkest grey (0..1) of a horizontal band of the open menu: band 0 top third, 2 bottom third.
menu_band_darkness() {
    local id=$1 band=$2 w h
    import -window "$id" "$tmp/menu.png" 2>/dev/null || return 1
    read -r w h < <(convert "$tmp/menu.png" -format '%w %h' info:)
    convert "$tmp/menu.png" -crop "$((w - 8))x$((h / 3))+4+$((band * h / 3))" +repage -colorspace Gray \
        -format '%[fx:minima]' info:
}
entry_centre() {  # ID BAND -> X Y on the screen
    local id=$1 band=$2 x y w h
    eval "$(xdotool getwindowgeometry --shell "$id")"
    x=$X; y=$Y; w=$WIDTH; h=$HEIGHT
    echo "$((x + w / 3)) $((y + band * h / 3 + h / 6))"
}
dark() { awk -v v="$1" 'BEGIN { exit !(v < 0.2) }'; }
grey() { awk -v v="$1" 'BEGIN { exit !(v > 0.3) }'; }

open_menu() {
    local xy
    xy=$(icon_centre)
    # shellcheck disable=SC2086
    xdotool mousemove $xy click 3
    wait_for 10 has_menu || fail "no popup menu after a right click"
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
trayer --edge top --align right --widthtype request --height 24 --transparent false \
    --SetDockType true >"$tmp/trayer.log" 2>&1 &
pids+=($!)
timeout 10 xdotool search --sync --class trayer >/dev/null || fail "trayer did not start"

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

# shellcheck disable=SC2046
xdotool mousemove $(icon_centre) click 1
wait_for 10 has_main_window || fail "a left click did not show the window"

step "Quit ends the program with status 0"
open_menu
menu=$(menu_window)
# shellcheck disable=SC2046
xdotool mousemove $(entry_centre "$menu" 2) click 1
await_exit "$p2" 10 || fail "Quit did not end the program"
[ "$status" = 0 ] || fail "exit status $status"
echo "PASS"
