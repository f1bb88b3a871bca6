#!/usr/bin/env bash
# Builds velk and runs every test: `scripts/test.sh [plain|asan|tsan]`.
set -euo pipefail
cd "$(dirname "$0")/.."
kind="${1:-plain}"
case "$kind" in
    plain) options=() ;;
    asan) options=(-DVELK_ASAN=ON) ;;
    tsan) options=(-DVELK_TSAN=ON) ;;
    *) echo "usage: $0 [plain|asan|tsan]" >&2; exit 2 ;;
esac
if [ "${VELK_SKIP_INSTALL:-}" != 1 ]; then bash scripts/install-deps.sh; fi
build="build-$kind"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}"
cmake --build "$build" -j"$(nproc)"
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 180
