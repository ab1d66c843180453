#!/usr/bin/env bash
# Makes the README's screenshots of the window at scale 2 and under a dark
# palette, offscreen, after a ping run over the tests' fake network (no
# network is touched), and a ping's round-trip window in the dark palette at
# scale 2.
# usage: scripts/theme-screenshots.sh [OUTPUT_DIR]   (default docs/screenshots)
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/screenshots}
source scripts/deps.sh
ensure_packages "${BUILD_PACKAGES[@]}" libgtest-dev libgmock-dev
cmake -S . -B build-theme-shots -G Ninja -DCMAKE_BUILD_TYPE=Release -DPACKETSCOPIA_BENCH=OFF >/dev/null
cmake --build build-theme-shots -j2 --target window_shot
mkdir -p "$out"
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
shot() { env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$runtime" "$@"; }
shot QT_SCALE_FACTOR=2 build-theme-shots/tests/window_shot "$out/scale2.png"
echo "wrote $out/scale2.png"
shot build-theme-shots/tests/window_shot --dark "$out/dark.png"
echo "wrote $out/dark.png"
shot QT_SCALE_FACTOR=2 build-theme-shots/tests/window_shot --dark --round-trips "$out/round-trips-dark.png"
echo "wrote $out/round-trips-dark.png"
