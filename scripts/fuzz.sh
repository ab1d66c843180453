#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and fuzzes each for a bounded time
# (FUZZ_SECONDS, default 30). Each target keeps its corpus in the build
# folder: the seeds of fuzz/corpus are copied in, and what a session finds
# stays there for the next one. Exits non-zero when a target finds a crash.
set -uo pipefail
cd "$(dirname "$0")/.."
dir=build-fuzz
seconds=${FUZZ_SECONDS:-30}
CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPACKETSCOPIA_FUZZ=ON \
    -DPACKETSCOPIA_WERROR=ON >/dev/null || exit 1
cmake --build "$dir" -j2 || exit 1
status=0
for target in icmp_parse_fuzz helper_request_fuzz helper_answer_fuzz; do
    corpus="$dir/corpus/$target"
    mkdir -p "$corpus"
    # Seeds: fuzz/corpus/<target>/ where targets have folders of their own,
    # else the files of fuzz/corpus itself; none where there is no corpus yet.
    seeds=fuzz/corpus/$target
    [ -d "$seeds" ] || seeds=fuzz/corpus
    if [ -d "$seeds" ]; then
        find "$seeds" -maxdepth 1 -type f -exec cp -n -t "$corpus" {} +
    fi
    echo "fuzzing $target for ${seconds} s ($(find "$corpus" -type f | wc -l) inputs in $corpus)"
    if ! "$dir/fuzz/$target" -max_total_time="$seconds" -max_len=2048 -artifact_prefix="$dir/$target-" \
            "$corpus" >"$dir/$target.log" 2>&1; then
        tail -40 "$dir/$target.log"
        echo "fuzz: $target FAILED (artifact under $dir/)" >&2
        status=1
    else
        tail -1 "$dir/$target.log"
        echo "corpus now $(find "$corpus" -type f | wc -l) inputs"
    fi
done
exit $status
