#!/usr/bin/env bash
# The spreadsheet export of a project of 100,000 leaks, CSV and workbook, against `sqlite3 -csv`
# of the same rows (each leak with its repair) from the same file, in the same run, with the peak
# memory of each export.
#
#   bench/export_bench.sh [scratch-folder]
#
# Environment: QUOR_BUILD_DIR (default build/), BENCH_RUNS (5), BENCH_LEAKS (100000). The three
# take turns going first; the median of each counts.
# Targets: each export at most 3 times the time of `sqlite3 -csv`; peak RSS at most 150 MB.
set -euo pipefail

runs=${BENCH_RUNS:-5}
leaks=${BENCH_LEAKS:-100000}

source "$(dirname "${BASH_SOURCE[0]}")/common.sh" quor generate_db -- "$@"
data="$scratch/eb-$leaks"
if [ ! -f "$data/quor/quor.db" ]; then
  "$build_dir/bench/generate_db" "$data" --projects 1 --leaks "$leaks" >/dev/null
fi
db="$data/quor/quor.db"
query="SELECT l.*, r.status, r.assignee, r.due_date, r.note, r.repair_cost FROM leak l
  LEFT JOIN leak_repair r ON r.id = l.id WHERE l.project_id = 'P00001'"

timed() {
  local name=$1 start
  shift
  start=$(now)
  /usr/bin/time -f %M -o "$scratch/kb.1" "$@" >/dev/null 2>&1
  echo $(($(now) - start)) >>"$scratch/$name.ns"
  cat "$scratch/kb.1" >>"$scratch/$name.kb"
}
run_sqlite() { timed sqlite sh -c "sqlite3 -csv -header '$db' \"$query\" > '$scratch/sqlite.csv'"; }
run_csv() { timed csv "$build_dir/quor" --data-dir "$data" export P00001 --lang en --out "$scratch/leaks.csv"; }
run_xlsx() { timed xlsx "$build_dir/quor" --data-dir "$data" export P00001 --lang en --out "$scratch/leaks.xlsx"; }

rm -f "$scratch"/*.ns "$scratch"/*.kb
# Once to warm the page cache.
run_sqlite
rm -f "$scratch"/*.ns "$scratch"/*.kb
for run in $(seq "$runs"); do
  case $((run % 3)) in
    1) run_sqlite; run_csv; run_xlsx ;;
    2) run_csv; run_xlsx; run_sqlite ;;
    0) run_xlsx; run_sqlite; run_csv ;;
  esac
done
base=$(median <"$scratch/sqlite.ns")
echo "$leaks leaks; rows written: sqlite3 $(($(wc -l <"$scratch/sqlite.csv") - 1))," \
  "CSV $(($(grep -c $'\r$' "$scratch/leaks.csv") - 1)); sizes: sqlite3 $(du -h "$scratch/sqlite.csv" | cut -f1)," \
  "CSV $(du -h "$scratch/leaks.csv" | cut -f1), workbook $(du -h "$scratch/leaks.xlsx" | cut -f1)"
echo "median of $runs: sqlite3 -csv $(ms "$base") ms"
for name in csv xlsx; do
  t=$(median <"$scratch/$name.ns")
  echo "  export $name $(ms "$t") ms, ratio $(awk -v a="$t" -v b="$base" 'BEGIN { printf "%.2f", a / b }')" \
    "(target <= 3), peak RSS $(sort -n "$scratch/$name.kb" | tail -1 | awk '{ printf "%.0f", $1 / 1024 }') MB" \
    "(target <= 150)"
done
