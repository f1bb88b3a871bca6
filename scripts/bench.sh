#!/usr/bin/env bash
# Builds and runs the benchmarks against a private INN instance; each prints
# velk's figures beside a baseline from the same run.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${VELK_SKIP_INSTALL:-}" != 1 ]; then bash scripts/install-deps.sh; fi
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVELK_BENCH=ON

# The code before the core was rebuilt (VELK_OLD_COMMIT), built beside this
# one: the loading, memory and start-up benchmarks run both binaries in
# turn. VELK_OLD_BINARY may name such a build instead.
if [ -z "${VELK_OLD_BINARY:-}" ] && git rev-parse --git-dir >/dev/null 2>&1; then
    commit="${VELK_OLD_COMMIT:-a56836e}"
    old="build-bench/previous-$commit"
    if [ ! -f "$old/source/CMakeLists.txt" ]; then
        mkdir -p "$old/source"
        git archive "$commit" | tar -x -C "$old/source"
    fi
    cmake -S "$old/source" -B "$old/build" -DCMAKE_BUILD_TYPE=Release -DVELK_TESTS=OFF
    cmake --build "$old/build" -j"$(nproc)" --target velk
    export VELK_OLD_BINARY="$PWD/$old/build/src/velk"
fi
cmake --build build-bench -j"$(nproc)" --target loader_bench memory_bench overview_bench catalogue_bench headers_bench decode_bench read_ranges_bench threads_bench
build-bench/bench/loader_bench 200 100
build-bench/bench/memory_bench 1000000
build-bench/bench/overview_bench 5
build-bench/bench/headers_bench 100000
build-bench/bench/read_ranges_bench 200000 80000
build-bench/bench/decode_bench 100000
build-bench/bench/threads_bench 9
# The same comparison in instructions, which a busy machine does not blur.
if command -v valgrind >/dev/null; then
    count() {
        valgrind --tool=callgrind --callgrind-out-file="build-bench/decode-$1.out" \
            build-bench/bench/decode_bench 100000 "$1" >/dev/null 2>&1
        callgrind_annotate "build-bench/decode-$1.out" | awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1}'
    }
    setup=$(count setup) plain=$(count plain) decoded=$(count decoded)
    awk -v s="$setup" -v p="$plain" -v d="$decoded" 'BEGIN {
        printf "  instructions: building %d, velk decoding %d, ratio %.2fx (target within 1.5)\n",
            p - s, d - s, (d - s) / (p - s) }'
fi
build-bench/bench/catalogue_bench 100000
cmake --build build-bench -j"$(nproc)" --target startup_bench article_bench
build-bench/bench/loader_bench 20 5000
build-bench/bench/startup_bench 20 5000
# The first screen of one long group: drawn before the rest of it is in.
build-bench/bench/startup_bench 1 50000 5
# Enter to an article's first page and its last line, long, medium and
# short, on loopback and at a 50 ms round trip.
build-bench/bench/article_bench 9
cmake --build build-bench -j"$(nproc)" --target roundtrip_bench tls_bench
build-bench/bench/roundtrip_bench 200
build-bench/bench/tls_bench 200 100
# Across a distant link: 200 and 1,000 groups at 0, 10 and 50 ms round
# trips, and the round trips to the first subjects.
cmake --build build-bench -j"$(nproc)" --target latency_bench
build-bench/bench/latency_bench 5 200 1000
# A key in the viewer to the next article across a 50 ms round trip.
cmake --build build-bench -j"$(nproc)" --target article_ahead_bench
build-bench/bench/article_ahead_bench 3 50
