#!/bin/sh
# Builds the fuzz targets with clang in ./build-fuzz and runs each for SECONDS
# (default 60), all at once, on a working copy of its seed corpus. A crash, a leak or
# a failed property leaves the input in build-fuzz/findings/<target>/; add it to
# fuzz/corpus/<target>/ once it is fixed, so that the replay test keeps it fixed.
#   sh scripts/fuzz.sh [SECONDS] [TARGET...]
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
build=${GRINMARK_FUZZ_BUILD_DIR:-$src/build-fuzz}
seconds=${1:-60}
[ $# -gt 0 ] && shift

sh "$src/scripts/deps.sh"
if ! command -v clang++ >/dev/null 2>&1 || ! dpkg-query -W -f='${Status}' libclang-rt-14-dev 2>/dev/null | grep -q "ok installed"; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends clang libclang-rt-14-dev || {
        $sudo apt-get update
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends clang libclang-rt-14-dev
    }
fi
CC=clang CXX=clang++ cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DGRINMARK_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --parallel

targets=$*
[ -n "$targets" ] || targets=$(cd "$src/fuzz/corpus" && ls)
pids=""
for target in $targets; do
    mkdir -p "$build/corpus/$target" "$build/findings/$target"
    (
        cd "$build/findings/$target"
        # under set -e a failing fuzzer would end this shell before its report
        rc=0
        "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=4096 \
            "$build/corpus/$target" "$src/fuzz/corpus/$target" > "$build/fuzz-$target.log" 2>&1 || rc=$?
        echo "$target: exit $rc, $(grep -E '^#[0-9]+.*(DONE|cov:)' "$build/fuzz-$target.log" | tail -n 1)"
        [ "$rc" -eq 0 ] || echo "$target: FOUND something, see $build/findings/$target/ and $build/fuzz-$target.log"
        exit "$rc"
    ) &
    pids="$pids $!"
done
failed=0
for pid in $pids; do
    wait "$pid" || failed=1
done
echo "logs: $build/fuzz-*.log"
exit "$failed"
