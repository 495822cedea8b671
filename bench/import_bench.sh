#!/usr/bin/env bash
# Times `quor import` of synthetic exports against `cp -r` of the same folder on the same file
# system, for two fixtures of 2,000 leaks each:
#   large: every leak with two photos of ~300 KB and two WAV memos of 3 s (8,001 files, 1.6 GB);
#   small: what a detector really writes, photos of ~60 KB, memos of 0.5 s, not every leak with
#          all four files (5,334 files).
#
#   bench/import_bench.sh [scratch-folder] [large|small ...]
#
# Environment: QUOR_BUILD_DIR (default build/), BENCH_LEAKS (2000), BENCH_RUNS (5). The page cache
# cannot be dropped without root: `cp -r` runs once first to warm it; before every timed run both
# outputs are removed and `sync` flushes what is left to write; the two alternate which goes
# first; the median of the runs of each counts. Target: the import takes at most 1.25 times as
# long as `cp -r`.
set -euo pipefail

leaks=${BENCH_LEAKS:-2000}
runs=${BENCH_RUNS:-5}

source "$(dirname "${BASH_SOURCE[0]}")/common.sh" quor generate_export -- "$@"
shift || true
fixtures=("$@")
[ ${#fixtures[@]} -gt 0 ] || fixtures=(large small)

seconds() { awk -v ns="$1" 'BEGIN { printf "%.3f", ns / 1e9 }'; }

for fixture in "${fixtures[@]}"; do
  export_dir=$scratch/export-$fixture
  case "$fixture" in
    large) options=(--photo-kb 300 --memo-seconds 3) ;;
    small) options=(--photo-kb 60 --memo-seconds 0.5 --sparse) ;;
    *) echo "unknown fixture $fixture" >&2; exit 2 ;;
  esac
  if [ ! -f "$export_dir/project_leaks.json" ]; then
    "$build_dir/bench/generate_export" "$export_dir" --leaks "$leaks" "${options[@]}" >/dev/null
  fi
  echo "$fixture export: $(du -sh "$export_dir" | cut -f1), $(find "$export_dir" -type f | wc -l) files"

  # Warm the cache with the export's content.
  cp -r "$export_dir" "$scratch/warm" && rm -rf "$scratch/warm"

  # Every timed run starts from the same state: no output of an earlier run on disk or in the
  # cache, nothing left to write back.
  clean() { rm -rf "$scratch/copy" "$scratch/data"; sync; }
  time_cp() {
    clean
    local start
    start=$(now)
    cp -r "$export_dir" "$scratch/copy"
    echo $(( $(now) - start )) >>"$scratch/cp.ns"
  }
  time_import() {
    clean
    local start
    start=$(now)
    "$build_dir/quor" --data-dir "$scratch/data" import "$export_dir" --lang en >/dev/null 2>"$scratch/import.err" \
      || { cat "$scratch/import.err" >&2; exit 1; }
    echo $(( $(now) - start )) >>"$scratch/import.ns"
  }

  rm -f "$scratch/cp.ns" "$scratch/import.ns"
  for run in $(seq "$runs"); do
    if [ $((run % 2)) -eq 1 ]; then time_cp; time_import; else time_import; time_cp; fi
    echo "  run $run: cp -r $(seconds "$(tail -1 "$scratch/cp.ns")") s, import $(seconds "$(tail -1 "$scratch/import.ns")") s"
  done
  rm -rf "$scratch/copy" "$scratch/data"
  cp_ns=$(median <"$scratch/cp.ns")
  import_ns=$(median <"$scratch/import.ns")
  echo "$fixture, median of $runs: cp -r $(seconds "$cp_ns") s, import $(seconds "$import_ns") s," \
    "ratio $(awk -v a="$import_ns" -v b="$cp_ns" 'BEGIN { printf "%.2f", a / b }')"
done
