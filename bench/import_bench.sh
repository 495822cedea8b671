#!/usr/bin/env bash
# Times `quor import` of a synthetic export (2,000 leaks, 4,000 photos of ~300 KB, 4,000 WAV
# memos) against `cp -r` of the same folder on the same file system.
#
#   bench/import_bench.sh [scratch-folder]
#
# Environment: QUOR_BUILD_DIR (default build/), BENCH_LEAKS (2000), BENCH_PHOTO_KB (300),
# BENCH_MEMO_SECONDS (3), BENCH_RUNS (3). The page cache cannot be dropped without root, so cp
# runs once first to warm it, then cp and the import alternate and the best run of each counts.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${QUOR_BUILD_DIR:-$root/build}
leaks=${BENCH_LEAKS:-2000}
photo_kb=${BENCH_PHOTO_KB:-300}
memo_seconds=${BENCH_MEMO_SECONDS:-3}
runs=${BENCH_RUNS:-3}

if [ ! -f "$build_dir/build.ninja" ]; then
  QUOR_BUILD_DIR=$build_dir "$root/scripts/dev.sh" build
fi
cmake --build "$build_dir" --target quor generate_export --parallel 2 >/dev/null

scratch=${1:-}
if [ -z "$scratch" ]; then
  scratch=$(mktemp -d "${TMPDIR:-/var/tmp}/quor-bench.XXXXXX")
  trap 'rm -rf "$scratch"' EXIT
fi
export_dir=$scratch/export
if [ ! -f "$export_dir/project_leaks.json" ]; then
  "$build_dir/bench/generate_export" "$export_dir" --leaks "$leaks" --photo-kb "$photo_kb" \
    --memo-seconds "$memo_seconds"
fi
echo "export: $(du -sh "$export_dir" | cut -f1), $(find "$export_dir" -type f | wc -l) files"

now() { date +%s%N; }
seconds() { awk -v ns="$1" 'BEGIN { printf "%.3f", ns / 1e9 }'; }

# Warm the cache with the export's content.
cp -r "$export_dir" "$scratch/warm" && rm -rf "$scratch/warm"

# Every timed run starts from the same state: no output of an earlier run on disk or in the
# cache, nothing left to write back. Runs alternate which of the two goes first.
clean() { rm -rf "$scratch/copy" "$scratch/data"; sync; }
time_cp() {
  clean
  local start
  start=$(now)
  cp -r "$export_dir" "$scratch/copy"
  cp_ns=$(( $(now) - start ))
}
time_import() {
  clean
  local start
  start=$(now)
  "$build_dir/quor" --data-dir "$scratch/data" import "$export_dir" --lang en >/dev/null 2>"$scratch/import.err" \
    || { cat "$scratch/import.err" >&2; exit 1; }
  import_ns=$(( $(now) - start ))
}

best_cp=
best_import=
for run in $(seq "$runs"); do
  if [ $((run % 2)) -eq 1 ]; then time_cp; time_import; else time_import; time_cp; fi
  echo "run $run: cp -r $(seconds $cp_ns) s, import $(seconds $import_ns) s"
  if [ -z "$best_cp" ] || [ "$cp_ns" -lt "$best_cp" ]; then best_cp=$cp_ns; fi
  if [ -z "$best_import" ] || [ "$import_ns" -lt "$best_import" ]; then best_import=$import_ns; fi
done
rm -rf "$scratch/copy" "$scratch/data"

echo "best of $runs: cp -r $(seconds $best_cp) s, import $(seconds $best_import) s," \
  "ratio $(awk -v a="$best_import" -v b="$best_cp" 'BEGIN { printf "%.2f", a / b }')"
