#!/usr/bin/env bash
# The work order grows with its leaks: `quor work-order` of a project of 5,000 open leaks against
# one of 500, in the same run, with the peak memory of the larger.
#
#   bench/work_order_bench.sh [scratch-folder]
#
# Environment: QUOR_BUILD_DIR (default build/), BENCH_RUNS (3). The two alternate which goes
# first; the median of each counts.
# Targets: 5,000 leaks at most 12 times the time of 500; peak RSS at most 150 MB.
set -euo pipefail

runs=${BENCH_RUNS:-3}

source "$(dirname "${BASH_SOURCE[0]}")/common.sh" quor generate_db -- "$@"
for leaks in 500 5000; do
  if [ ! -f "$scratch/wo-$leaks/quor/quor.db" ]; then
    "$build_dir/bench/generate_db" "$scratch/wo-$leaks" --projects 1 --leaks "$leaks" >/dev/null
  fi
done

time_order() {
  local leaks=$1 start
  start=$(now)
  /usr/bin/time -f %M -o "$scratch/kb.1" "$build_dir/quor" --data-dir "$scratch/wo-$leaks" work-order P00001 \
    --lang en --out "$scratch/wo-$leaks.pdf" >/dev/null 2>&1
  echo $(($(now) - start)) >>"$scratch/$leaks.ns"
  cat "$scratch/kb.1" >>"$scratch/$leaks.kb"
}
rm -f "$scratch"/*.ns "$scratch"/*.kb
for run in $(seq "$runs"); do
  if [ $((run % 2)) -eq 1 ]; then time_order 500; time_order 5000; else time_order 5000; time_order 500; fi
done
small=$(median <"$scratch/500.ns")
large=$(median <"$scratch/5000.ns")
pages() { pdfinfo "$1" | awk '/^Pages:/ { print $2 }'; }
echo "pages: $(pages "$scratch/wo-500.pdf") for 500 leaks, $(pages "$scratch/wo-5000.pdf") for 5,000;" \
  "sizes $(du -h "$scratch/wo-500.pdf" | cut -f1) and $(du -h "$scratch/wo-5000.pdf" | cut -f1)"
echo "median of $runs: 500 leaks $(ms "$small") ms, 5,000 leaks $(ms "$large") ms," \
  "ratio $(awk -v a="$large" -v b="$small" 'BEGIN { printf "%.2f", a / b }') (target <= 12)"
echo "peak RSS: $(sort -n "$scratch/500.kb" | tail -1 | awk '{ printf "%.0f", $1 / 1024 }') MB for 500 leaks," \
  "$(sort -n "$scratch/5000.kb" | tail -1 | awk '{ printf "%.0f", $1 / 1024 }') MB for 5,000 (target <= 150)"
