#!/usr/bin/env bash
# Loading a large database: `quor list` against `sqlite3 quor.db .dump` of the same file, the peak
# memory of `quor list`, and the time the window takes to show the project list.
#
#   bench/list_bench.sh [scratch-folder]
#
# Environment: QUOR_BUILD_DIR (default build/), BENCH_PROJECTS (200), BENCH_LEAKS (100000),
# BENCH_RUNS (5). The two commands alternate which goes first; the median of each counts.
# Targets: list at most 1.5 times the dump, peak RSS at most 120 MB, the list painted at most
# 1 s after the window's program started.
set -euo pipefail

projects=${BENCH_PROJECTS:-200}
leaks=${BENCH_LEAKS:-100000}
runs=${BENCH_RUNS:-5}

source "$(dirname "${BASH_SOURCE[0]}")/common.sh" quor generate_db window_start -- "$@"
data=$scratch/data
if [ ! -f "$data/quor/quor.db" ]; then
  "$build_dir/bench/generate_db" "$data" --projects "$projects" --leaks "$leaks"
fi
echo "database: $(du -h "$data/quor/quor.db" | cut -f1), $projects projects, $leaks leaks"

time_dump() {
  local start
  start=$(now)
  sqlite3 "$data/quor/quor.db" .dump >/dev/null
  echo $(( $(now) - start )) >>"$scratch/dump.ns"
}
time_list() {
  local start
  start=$(now)
  /usr/bin/time -f %M -o "$scratch/list.kb.1" "$build_dir/quor" --data-dir "$data" list >/dev/null
  echo $(( $(now) - start )) >>"$scratch/list.ns"
  cat "$scratch/list.kb.1" >>"$scratch/list.kb"
}
rm -f "$scratch"/*.ns "$scratch"/*.kb "$scratch/window.ms"
time_dump # warms the page cache
rm -f "$scratch/dump.ns"
for run in $(seq "$runs"); do
  if [ $((run % 2)) -eq 1 ]; then time_dump; time_list; else time_list; time_dump; fi
done
time_window "$data"

dump=$(median <"$scratch/dump.ns")
list=$(median <"$scratch/list.ns")
echo "median of $runs: sqlite3 .dump $(ms "$dump") ms, quor list $(ms "$list") ms," \
  "ratio $(ratio "$list" "$dump")"
echo "quor list peak RSS: $(median <"$scratch/list.kb" | awk '{ printf "%.0f", $1 / 1024 }') MB (median)," \
  "largest $(sort -n "$scratch/list.kb" | tail -1 | awk '{ printf "%.0f", $1 / 1024 }') MB"
echo "window: project list painted $(median <"$scratch/window.ms") ms after start (median of $runs)"
