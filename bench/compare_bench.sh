#!/usr/bin/env bash
# Comparing two surveys of 10,000 leaks each: `quor compare` against `quor show` of both projects
# (the same tables read, the same number of leak lines written), in the same run.
#
#   bench/compare_bench.sh [scratch-folder]
#
# Environment: QUOR_BUILD_DIR (default build/), BENCH_LEAKS (10000 per survey), BENCH_RUNS (5).
# The two alternate which goes first; the median of each counts.
# Target: compare at most 2 times the two shows.
set -euo pipefail

leaks=${BENCH_LEAKS:-10000}
runs=${BENCH_RUNS:-5}

source "$(dirname "${BASH_SOURCE[0]}")/common.sh" quor generate_db -- "$@"
data=$scratch/compare-data
if [ ! -f "$data/quor/quor.db" ]; then
  "$build_dir/bench/generate_db" "$data" --projects 2 --leaks $((2 * leaks)) >/dev/null
fi
quor=("$build_dir/quor" --data-dir "$data")
echo "two surveys of $leaks leaks: $("${quor[@]}" list | cut -f1,3 | tr '\t\n' ': ')"

time_show() {
  local start
  start=$(now)
  "${quor[@]}" show P00001 --lang en >/dev/null
  "${quor[@]}" show P00002 --lang en >/dev/null
  echo $(($(now) - start)) >>"$scratch/show.ns"
}
time_compare() {
  local start
  start=$(now)
  "${quor[@]}" compare P00001 P00002 --lang en >"$scratch/compare.out"
  echo $(($(now) - start)) >>"$scratch/compare.ns"
}
rm -f "$scratch"/*.ns
time_show # warms the page cache
rm -f "$scratch/show.ns"
for run in $(seq "$runs"); do
  if [ $((run % 2)) -eq 1 ]; then time_show; time_compare; else time_compare; time_show; fi
done
show=$(median <"$scratch/show.ns")
compare=$(median <"$scratch/compare.ns")
echo "compare: $(grep -c . "$scratch/compare.out") lines"
echo "median of $runs: show of both $(ms "$show") ms, compare $(ms "$compare") ms," \
  "ratio $(awk -v a="$compare" -v b="$show" 'BEGIN { printf "%.2f", a / b }') (target <= 2)"
