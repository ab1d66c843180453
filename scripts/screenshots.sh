#!/usr/bin/env bash
# Makes the README's screenshots, one per tab, under a virtual X server with
# trayer as the notification area. It only shows the program: nothing is run
# and no network is touched.
# usage: scripts/screenshots.sh [OUTPUT_DIR]   (default docs/screenshots)
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/screenshots}
source scripts/deps.sh
ensure_packages "${BUILD_PACKAGES[@]}" xvfb trayer xdotool x11-utils imagemagick

cmake -S . -B build-screenshots -G Ninja -DCMAKE_BUILD_TYPE=Release -DPACKETSCOPIA_TESTS=OFF \
    -DPACKETSCOPIA_BENCH=OFF >/dev/null
cmake --build build-screenshots --target packetscopia
mkdir -p "$out"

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

./build-screenshots/src/packetscopia >/dev/null 2>&1 &
pids+=($!)
win=$(timeout 20 xdotool search --sync --onlyvisible --name '^Packetscopia$' | head -1)
eval "$(xdotool getwindowgeometry --shell "$win")"

# The mouse wheel over the tab strip moves to the next tab.
xdotool mousemove $((X + 30)) $((Y + 22))
for tab in ping trace dns about; do
    xdotool mousemove $((X + 30)) $((Y + 22))
    sleep 0.5  # let the window repaint before the shot
    import -window "$win" "$out/$tab.png"
    echo "wrote $out/$tab.png"
    xdotool click 5
done
