#!/usr/bin/env bash
# Makes the README's screenshots: each tab with the results of a real run,
# a ping of an IPv6 address, the result list's menu and a target's totals. Everything runs inside the
# network lab of the tests (tests/lab/lab.sh, as root): a virtual X server with
# trayer as the notification area and the program itself live in the lab's
# client namespace and reach only the lab's own hosts. The lab is taken down
# again at the end, whatever happens.
# With --round-trips it makes only the round-trip windows' pictures: a ping
# of 200 of the lab's responder that answers after 50 ms, with a share of the
# requests dropped by nftables in the lab's client namespace, and a trace.
# usage: sudo scripts/screenshots.sh [--round-trips] [OUTPUT_DIR]   (default docs/screenshots)
set -euo pipefail
cd "$(dirname "$0")/.."

# ---------------------------------------------------------------- inside the lab
if [ "${1:-}" = --in-lab ]; then
    out=$2 program=$3 set=${4:-all}
    tmp=$(mktemp -d)
    pids=()
    cleanup() {
        local p
        for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
        for p in "${pids[@]}"; do timeout 5 tail --pid="$p" -f /dev/null 2>/dev/null || kill -9 "$p" 2>/dev/null || true; done
        rm -rf "$tmp"
    }
    trap cleanup EXIT

    mkfifo "$tmp/display"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$tmp/display" 2>/dev/null &
    pids+=($!)
    read -r -t 20 display <"$tmp/display"
    export DISPLAY=":$display" XDG_RUNTIME_DIR="$tmp/runtime"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY QT_QPA_PLATFORM

    trayer --edge top --align right --widthtype request --height 24 --transparent false --SetDockType true \
        >/dev/null 2>&1 &
    pids+=($!)
    timeout 10 xdotool search --sync --class trayer >/dev/null

    "$program" >/dev/null 2>&1 &
    pids+=($!)
    win=$(timeout 20 xdotool search --sync --onlyvisible --name '^Packetscopia$' | head -1)
    eval "$(xdotool getwindowgeometry --shell "$win")"  # X Y WIDTH HEIGHT of the client area

    # Points of the window, in pixels from its client area's corner.
    at() { xdotool mousemove $((X + $1)) $((Y + $2)); }
    click() { at "$1" "$2"; xdotool click "${3:-1}"; }
    tab() {  # the tab's caption, clicked
        case $1 in ping) click 30 22 ;; trace) click 78 22 ;; dns) click 129 22 ;; about) click 179 22 ;; esac
    }
    # The picture of the views and the status bar, where results, menus and
    # tooltips appear (the caret's blinking is outside it).
    snap() { import -window root -crop 440x280+$((X + 20))+$((Y + 165)) rgb:- | md5sum; }
    # After an action: waits until that picture differs from the one before,
    # then until it stays the same for a second (a run has ended, a menu or
    # tooltip is up). Bounded to 25 seconds.
    act() {
        local before prev="" cur same=0 i
        before=$(snap)
        "$@"
        for i in $(seq 1 100); do
            cur=$(snap)
            if [ -n "$before" ]; then
                [ "$cur" != "$before" ] && before=""
            elif [ "$cur" = "$prev" ]; then
                same=$((same + 1))
                [ $same -ge 4 ] && return 0
            else
                same=0
            fi
            prev=$cur
            sleep 0.25
        done
        echo "screenshots: no settled change after: $*" >&2
        return 1
    }
    shot() {
        import -window root -crop "${WIDTH}x${HEIGHT}+$X+$Y" "$out/$1.png"
        echo "wrote $out/$1.png"
    }
    run() {  # the target typed into the host name box, then Execute
        click 212 67
        xdotool key ctrl+a
        xdotool type --delay 20 "$1"
        click 415 68
    }
    run_address() {  # the address typed into the address box, then Execute
        click 103 89  # Remote IP
        click 212 91
        xdotool key ctrl+a
        xdotool type --delay 20 "$1"
        click 415 68
    }

    # Waits until the views have not changed for `quiet` quarter seconds
    # (longer than a lost request's wait), within two minutes.
    settle() {
        local quiet=$1 prev="" cur same=0 i
        for i in $(seq 1 480); do
            cur=$(snap)
            if [ "$cur" = "$prev" ]; then
                same=$((same + 1))
                [ $same -ge "$quiet" ] && return 0
            else
                same=0
            fi
            prev=$cur
            sleep 0.25
        done
        echo "screenshots: the run did not settle" >&2
        return 1
    }
    packets() { click 180 122; xdotool key ctrl+a; xdotool type --delay 20 "$1"; }
    # A share of the client's echo requests dropped, in the lab's client namespace only.
    drop() {
        nft delete table inet ps_shots 2>/dev/null || true
        nft add table inet ps_shots
        nft add chain inet ps_shots out '{ type filter hook output priority 0; }'
        nft add rule inet ps_shots out icmp type echo-request numgen random mod 100 \< "$1" drop
    }
    round_trips() {  # Show Round Trips on the branch's line, then the picture of the window titled $2
        click 60 183 3
        sleep 0.5
        xdotool key r
        local rt
        rt=$(timeout 20 xdotool search --sync --onlyvisible --name "^Round trips: .*$2" | head -1)
        sleep 1
        import -window "$rt" "$out/$1.png"
        echo "wrote $out/$1.png"
        # Out of the main window's way: without a window manager it opens
        # over it, and nothing would move it.
        xdotool windowmove --sync "$rt" 0 620
    }
    if [ "$set" = round-trips ]; then
        drop 6
        packets 200
        run_address "$LAB_RESPONDER_DELAY50_ADDR"
        sleep 1
        settle 16
        round_trips round-trips "$LAB_RESPONDER_DELAY50_ADDR"
        click 103 69  # back to Remote Host
        act tab trace
        drop 20
        packets 3
        run "$LAB_TARGET_NAME"
        sleep 1
        settle 16
        round_trips round-trips-trace "$LAB_TARGET_NAME"
        nft delete table inet ps_shots
        exit 0
    fi

    tab ping  # shown at the start already
    act run "$LAB_TARGET_NAME"
    shot ping
    act at 60 183  # over the target's line: its totals
    shot ping-totals
    at 440 30
    act click 120 328 3  # right click on the list's first row
    shot list-menu
    xdotool key Escape

    act run_address "$LAB_TARGET6_ADDR"
    shot ping-ipv6
    click 103 69  # back to Remote Host

    act tab trace
    act run "$LAB_TARGET_NAME"
    shot trace

    act tab dns
    act run "$LAB_TARGET_NAME"
    shot dns

    act tab about
    shot about
    exit 0
fi

# ---------------------------------------------------------------- outside
set=all
if [ "${1:-}" = --round-trips ]; then
    set=round-trips
    shift
fi
out=$(realpath -m "${1:-docs/screenshots}")
[ "$(id -u)" -eq 0 ] || { echo "screenshots: run as root: the network lab needs it" >&2; exit 1; }
source scripts/deps.sh
ensure_packages "${BUILD_PACKAGES[@]}" xvfb trayer xdotool x11-utils imagemagick iproute2 nftables dnsmasq-base \
    traceroute iputils-ping util-linux

# The round trips' ping goes to the lab's responder, which the tests build.
tests=OFF lab=()
if [ "$set" = round-trips ]; then
    tests=ON
    lab=(--responder "$PWD/build-screenshots/tests/lab/lab_responder")
fi
cmake -S . -B build-screenshots -G Ninja -DCMAKE_BUILD_TYPE=Release -DPACKETSCOPIA_TESTS=$tests \
    -DPACKETSCOPIA_BENCH=OFF >/dev/null
cmake --build build-screenshots --target packetscopia $([ "$tests" = ON ] && echo lab_responder)
mkdir -p "$out"
bash tests/lab/lab.sh run "${lab[@]}" -- bash "$PWD/scripts/screenshots.sh" --in-lab "$out" \
    "$PWD/build-screenshots/src/packetscopia" "$set"
