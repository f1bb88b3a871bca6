#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/) with clang in build-fuzz and runs each on
# its corpus for a bounded time: `scripts/fuzz.sh [seconds]`, 10 by default.
# The targets run side by side. A crash or a broken property fails the
# script; the input that caused it is kept in build-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-10}"
if [ "${VELK_SKIP_INSTALL:-}" != 1 ]; then bash scripts/install-deps.sh; fi
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELK_FUZZ=ON -DVELK_TESTS=OFF
cmake --build build-fuzz -j"$(nproc)"

# Inputs long enough to take a block past its cap, or a file past its line
# pieces; the rest stay small and fast.
max_len() {
    case "$1" in
        framing | group_rows) echo 200000 ;;
        subscription_file | article_lines) echo 40000 ;;
        *) echo 8192 ;;
    esac
}

# New inputs go to build-fuzz/corpus; the seeds in fuzz/corpus stay as
# they are.
run_one() {
    local name="$1"
    mkdir -p "build-fuzz/corpus/$name" build-fuzz/artifacts
    "build-fuzz/fuzz/${name}_fuzz" -max_total_time="$seconds" -max_len="$(max_len "$name")" \
        -timeout=25 -rss_limit_mb=4096 -print_final_stats=1 \
        -artifact_prefix="build-fuzz/artifacts/$name-" \
        "build-fuzz/corpus/$name" "fuzz/corpus/$name" >"build-fuzz/$name.log" 2>&1
}

pids=()
names=()
for source in fuzz/*_fuzz.cpp; do
    name="$(basename "$source" _fuzz.cpp)"
    run_one "$name" &
    pids+=("$!")
    names+=("$name")
done
failed=0
for i in "${!pids[@]}"; do
    name="${names[$i]}"
    if wait "${pids[$i]}"; then
        runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "build-fuzz/$name.log")"
        printf '%-20s ok, %s runs\n' "$name" "${runs:-?}"
    else
        failed=1
        printf '%-20s FAILED, see build-fuzz/%s.log\n' "$name" "$name"
        grep -m1 -A30 -E 'ERROR|fuzz property broken' "build-fuzz/$name.log" || true
    fi
done
exit "$failed"
