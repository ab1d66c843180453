# shellcheck shell=bash
# Sourced by the desktop test scripts: a private temporary folder, the
# processes started for the test and their removal at exit, and the helpers
# the scripts share. A script may define fail_details to add to a failure.

# Exits 77 (1 under CI, where nothing may be missing) with a message.
skip_missing() {
    echo "$*" >&2
    [ -n "${CI:-}" ] && exit 1
    exit 77
}
require_tools() {
    local tool
    for tool; do
        command -v "$tool" >/dev/null 2>&1 || skip_missing "missing tool: $tool"
    done
}

# In a sanitizer build, the libraries' leaks at exit must not change the exit status.
export ASAN_OPTIONS="detect_leaks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"

tmp=$(mktemp -d)
pids=()
cleanup() {
    local p
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    for p in "${pids[@]}"; do timeout 5 tail --pid="$p" -f /dev/null 2>/dev/null; kill -9 "$p" 2>/dev/null; done
    rm -rf "$tmp"
}
trap cleanup EXIT

# The desktop's servers, so that a failure can tell one that died or went
# deaf from a fault of the program: "name|pid|log|reachability check".
servers=()
watch_server() { servers+=("$1|$2|$3|$4"); }
# Alive, and not a zombie that this shell has yet to reap.
alive() { [ -r "/proc/$1/stat" ] && [ "$(sed 's/^.*) //; s/ .*//' "/proc/$1/stat" 2>/dev/null)" != Z ]; }
# Says of every server that died or cannot be reached, with its log.
servers_report() {
    local s name pid log check
    for s in "${servers[@]}"; do
        IFS='|' read -r name pid log check <<<"$s"
        if ! alive "$pid"; then
            echo "$name (pid $pid) has died; its log ($log):"
        elif ! eval "$check" >/dev/null 2>&1; then
            echo "$name (pid $pid) runs but cannot be reached; its log ($log):"
        else
            continue
        fi
        if [ -s "$log" ]; then sed 's/^/  | /' "$log"; else echo "  (empty)"; fi
    done
}

fail() {
    echo "FAIL: $*" >&2
    servers_report >&2
    if declare -F fail_details >/dev/null; then fail_details >&2; fi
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

running() { kill -0 "$1" 2>/dev/null; }

# A private X server: it picks a free display and reports it on the pipe.
start_xvfb() {
    mkfifo "$tmp/display"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
    pids+=($!)
    read -r -t 20 display <"$tmp/display" || fail "Xvfb did not start: $(cat "$tmp/xvfb.log")"
    export DISPLAY=":$display"
    watch_server Xvfb "${pids[-1]}" "$tmp/xvfb.log" "timeout 5 xdpyinfo -display :$display"
}

weston_up() { [ -S "$XDG_RUNTIME_DIR/$1" ] && [ -e "$XDG_RUNTIME_DIR/$1.lock" ]; }
# A headless weston on socket $1 in $XDG_RUNTIME_DIR. --debug lets
# weston-screenshooter take pictures. Weston has no way to report its
# readiness, so its socket is awaited (bounded).
start_weston() {
    local socket=$1
    weston --backend=headless-backend.so --use-pixman --width=1024 --height=768 --idle-time=0 \
        --socket="$socket" --debug >"$tmp/weston.log" 2>&1 &
    pids+=($!)
    wait_for 20 weston_up "$socket" || fail "weston did not start: $(cat "$tmp/weston.log")"
    watch_server weston "${pids[-1]}" "$tmp/weston.log" "weston_up $socket"
}

# trayer as the tray host, docked at the top right.
start_trayer() {
    trayer --edge top --align right --widthtype request --height 24 --transparent false \
        --SetDockType true >"$tmp/trayer.log" 2>&1 &
    pids+=($!)
    timeout 10 xdotool search --sync --class trayer >/dev/null || fail "trayer did not start"
}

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

# A right click on the icon; the script's has_menu tells when its menu is up.
open_menu() {
    # shellcheck disable=SC2046
    xdotool mousemove $(icon_centre) click 3
    wait_for 10 has_menu || fail "no popup menu after a right click"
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
