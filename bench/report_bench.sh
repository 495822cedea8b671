#!/usr/bin/env bash
# The report of a survey of 500 leaks with phone-camera photos (1,000 photos of 4000x3000, 45
# locations, 12 groups, grades 0-5), against decoding the same photos at the size the report draws
# them with the same library and threads; then the same report for 2,000 leaks (sharing the
# photos), and the window's longest stall while it makes the report.
# Targets: report time <= 1.5 x the decoding; peak RSS <= 300 MB and no more for 2,000 leaks than
# for 500; at most 100 KB a photo in the PDF; longest stall <= 100 ms.
#
#   bench/report_bench.sh [scratch-folder]
# With OTHER_LEAKS=N the database holds N more leaks of 200 other projects.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh" quor generate_export generate_db report_bench -- "$@"
export QT_QPA_PLATFORM=offscreen
export_dir=$scratch/export-500
data=$scratch/data
if [ ! -f "$export_dir/project_leaks.json" ]; then
  "$build_dir/bench/generate_export" "$export_dir" --leaks 500 --project-id R500 --photo-size 4000x3000 \
    --memo-seconds 0.5 --locations 45 --groups 12 --grades 6 >/dev/null
fi
# OTHER_LEAKS=100000 puts the projects among that many leaks of 200 other projects.
if [ "${OTHER_LEAKS:-0}" -gt 0 ] && [ ! -f "$data/quor/quor.db" ]; then
  "$build_dir/bench/generate_db" "$data" --projects 200 --leaks "$OTHER_LEAKS" >/dev/null
fi
if ! "$build_dir/quor" --data-dir "$data" list 2>/dev/null | grep -q "^R500	"; then
  "$build_dir/quor" --data-dir "$data" import "$export_dir" --lang en >/dev/null 2>&1
  "$build_dir/bench/report_bench" clone "$data" R500 R2000 2000 2>/dev/null | grep -v "^preferred"
fi
run() { "$build_dir/bench/report_bench" "$@" 2>/dev/null | grep -v "^preferred locales"; }
sync
run baseline "$data" R500
run report "$data" R500 "$scratch/r500.pdf"
run baseline "$data" R500
run report "$data" R500 "$scratch/r500.pdf"
run report "$data" R2000 "$scratch/r2000.pdf"
run window "$data" R500

# Reports of big plants without photos: 1,000 and 10,000 leaks of one project each (generate_db),
# peak memory and how the time grows with the leaks.
# Targets: at most 300 MB for 10,000 leaks, time exponent at most 1.05.
declare -A seconds
for n in 1000 10000; do
  big=$scratch/big-$n
  [ -f "$big/quor/quor.db" ] || "$build_dir/bench/generate_db" "$big" --projects 1 --leaks "$n" >/dev/null
  line=$(run report "$big" P00001 "$scratch/big-$n.pdf")
  echo "$line"
  seconds[$n]=$(sed -n 's/.* leaks in \([0-9.]*\) s.*/\1/p' <<<"$line")
done
awk -v a="${seconds[1000]}" -v b="${seconds[10000]}" \
  'BEGIN { printf "time exponent from 1,000 to 10,000 leaks: %.2f\n", log(b / a) / log(10) }'
