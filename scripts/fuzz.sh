#!/usr/bin/env bash
# Builds the fuzzers (clang, libFuzzer, AddressSanitizer + UndefinedBehaviorSanitizer, in
# build-fuzz/) and runs each for the given minutes, starting from the cases kept in
# tests/data/fuzz/<target>/. A fault found is written there as crash-*, timeout-* or leak-*: fix
# it and keep the file, the core tests replay every file of that folder in each build.
#
#   scripts/fuzz.sh [minutes (10)] [import|report|http ...]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
minutes=${1:-10}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(import report http)

export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
cd "$root"
cmake --preset fuzz >/dev/null
cmake --build build-fuzz --target "${targets[@]/%/_fuzzer}"

export QT_QPA_PLATFORM=offscreen
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0
for target in "${targets[@]}"; do
  corpus=$(mktemp -d "${TMPDIR:-/tmp}/quor-fuzz-$target.XXXXXX")
  echo "== $target: $minutes min"
  "$root/build-fuzz/tests/fuzz/${target}_fuzzer" "$corpus" "$root/tests/data/fuzz/$target" \
    -max_total_time=$((minutes * 60)) -timeout=30 -max_len=8192 -print_final_stats=1 \
    -artifact_prefix="$root/tests/data/fuzz/$target/" 2>&1 | grep -vE '^#[0-9]+\s+(NEW|REDUCE|pulse)' || true
  rm -rf "$corpus"
done
