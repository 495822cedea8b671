#!/usr/bin/env bash
# The project screen with many leaks (see detail_bench.cpp):
#   - a project of 2,000 leaks (4,000 photos of 640x480, 4,000 memos) against one of 5: from
#     "Open Project" to the first painted screen; target ratio <= 3;
#   - scrolling it top to bottom and back: longest UI stall <= 100 ms, peak RSS <= 400 MB; the
#     same with 200 leaks whose photos are 4000x3000;
#   - saving one leak of the 2,000: longest stall <= 100 ms; a settings save with a unit change
#     (2,000 leaks converted) <= 2 times the same row updates made directly with SQLite;
#   - searching, filtering by repair status and sorting the 2,000 leaks: longest stall <= 100 ms.
#
#   bench/detail_bench.sh [scratch-folder]
# With OTHER_LEAKS=N the database holds N more leaks of 200 other projects.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh" quor generate_export generate_db detail_bench -- "$@"
export QT_QPA_PLATFORM=offscreen
gen() { # folder leaks project-id options...
  local folder=$1 leaks=$2 id=$3
  shift 3
  [ -f "$folder/project_leaks.json" ] || "$build_dir/bench/generate_export" "$folder" --leaks "$leaks" \
    --project-id "$id" --memo-seconds 1 "$@" >/dev/null
}
gen "$scratch/export-large" 2000 LARGE --photo-size 640x480
gen "$scratch/export-small" 5 SMALL --photo-size 640x480
gen "$scratch/export-big" 200 BIG --photo-size 4000x3000

data=$scratch/data
# OTHER_LEAKS=100000 puts the projects among that many leaks of 200 other projects.
if [ "${OTHER_LEAKS:-0}" -gt 0 ] && [ ! -f "$data/quor/quor.db" ]; then
  "$build_dir/bench/generate_db" "$data" --projects 200 --leaks "$OTHER_LEAKS" >/dev/null
fi
if ! "$build_dir/quor" --data-dir "$data" list 2>/dev/null | grep -q "^LARGE	"; then
  for e in large small big; do
    "$build_dir/quor" --data-dir "$data" import "$scratch/export-$e" --lang en >/dev/null 2>&1
  done
fi
run() { "$build_dir/bench/detail_bench" "$@" 2>/dev/null | grep -v "^preferred locales"; }
run open "$data" LARGE SMALL
echo "2,000 leaks of 640x480 photos:"
run scroll "$data" LARGE
echo "200 leaks of 4000x3000 photos:"
run scroll "$data" BIG
run save "$data" LARGE
run filter "$data" LARGE
