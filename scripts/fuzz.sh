#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and gives each a short bounded run.
# Exits non-zero when a target finds a crash.
set -uo pipefail
cd "$(dirname "$0")/.."
dir=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPACKETSCOPIA_FUZZ=ON >/dev/null || exit 1
cmake --build "$dir" -j2 || exit 1
status=0
for target in icmp_parse_fuzz; do
    corpus=$(mktemp -d)
    echo "fuzzing $target"
    if ! "$dir/fuzz/$target" -max_total_time="${FUZZ_SECONDS:-30}" -runs=5000000 -max_len=2048 \
            -artifact_prefix="$dir/$target-" "$corpus" >"$dir/$target.log" 2>&1; then
        tail -40 "$dir/$target.log"
        echo "fuzz: $target FAILED (artifact under $dir/)" >&2
        status=1
    else
        tail -1 "$dir/$target.log"
    fi
    rm -rf "$corpus"
done
exit $status
