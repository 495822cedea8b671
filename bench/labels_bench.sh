#!/usr/bin/env bash
# The sheets of labels grow with their leaks: `quor labels` of a project of 2,000 leaks against one
# of 200, in the same run, with the peak memory of each.
#
#   bench/labels_bench.sh [scratch-folder]
#
# Environment: QUOR_BUILD_DIR (default build/), BENCH_RUNS (3). The two alternate which goes
# first; the median of each counts.
# Targets: 2,000 leaks at most 12 times the time of 200; peak RSS at most 150 MB.
set -euo pipefail

runs=${BENCH_RUNS:-3}

source "$(dirname "${BASH_SOURCE[0]}")/common.sh" quor generate_db -- "$@"
for leaks in 200 2000; do
  if [ ! -f "$scratch/lb-$leaks/quor/quor.db" ]; then
    "$build_dir/bench/generate_db" "$scratch/lb-$leaks" --projects 1 --leaks "$leaks" >/dev/null
  fi
done

time_labels() {
  local leaks=$1 start
  start=$(now)
  /usr/bin/time -f %M -o "$scratch/kb.1" "$build_dir/quor" --data-dir "$scratch/lb-$leaks" labels P00001 \
    --lang en --out "$scratch/lb-$leaks.pdf" >/dev/null 2>&1
  echo $(($(now) - start)) >>"$scratch/$leaks.ns"
  cat "$scratch/kb.1" >>"$scratch/$leaks.kb"
}
rm -f "$scratch"/*.ns "$scratch"/*.kb
for run in $(seq "$runs"); do
  if [ $((run % 2)) -eq 1 ]; then time_labels 200; time_labels 2000; else time_labels 2000; time_labels 200; fi
done
small=$(median <"$scratch/200.ns")
large=$(median <"$scratch/2000.ns")
pages() { pdfinfo "$1" | awk '/^Pages:/ { print $2 }'; }
echo "pages: $(pages "$scratch/lb-200.pdf") for 200 leaks, $(pages "$scratch/lb-2000.pdf") for 2,000;" \
  "sizes $(du -h "$scratch/lb-200.pdf" | cut -f1) and $(du -h "$scratch/lb-2000.pdf" | cut -f1)"
echo "median of $runs: 200 leaks $(ms "$small") ms, 2,000 leaks $(ms "$large") ms," \
  "ratio $(awk -v a="$large" -v b="$small" 'BEGIN { printf "%.2f", a / b }') (target <= 12)"
echo "peak RSS: $(sort -n "$scratch/200.kb" | tail -1 | awk '{ printf "%.0f", $1 / 1024 }') MB for 200 leaks," \
  "$(sort -n "$scratch/2000.kb" | tail -1 | awk '{ printf "%.0f", $1 / 1024 }') MB for 2,000 (target <= 150)"
