#!/usr/bin/env bash
# Kills `quor` with SIGKILL at random moments during imports, settings saves and reports, and
# checks after each kill what a user would find: the database passes PRAGMA integrity_check, a
# project's leaks all carry the units of the project (a unit change is whole or not at all), and
# the report file is either the earlier good one or a complete new one. At the end an import that
# runs to its end completes every leak and every media file (same size as in the export).
#
#   tests/kill_test.sh [rounds]   (20 rounds of each by default; about two minutes on two cores)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${QUOR_BUILD_DIR:-$root/build}
rounds=${1:-20}
cmake --build "$build_dir" --target quor generate_export >/dev/null
quor=$build_dir/quor
scratch=$(mktemp -d "${TMPDIR:-/tmp}/quor-kill.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export QT_QPA_PLATFORM=offscreen
data=$scratch/data
db=$data/quor/quor.db
export_dir=$scratch/export

fail() { echo "kill test FAILED: $*" >&2; exit 1; }
"$build_dir/bench/generate_export" "$export_dir" --leaks 150 --project-id K1 --photo-size 1600x1200 \
  --memo-seconds 0.5 >/dev/null
leaks=150

# Starts the command, kills it after a random 0-`limit` ms, waits for it.
kill_during() {
  local limit=$1; shift
  "$quor" --data-dir "$data" "$@" >/dev/null 2>&1 &
  local pid=$!
  sleep "$(awk -v r=$RANDOM -v l="$limit" 'BEGIN { printf "%.3f", r / 32767 * l / 1000 }')"
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}
check_database() {
  [ "$(sqlite3 "$db" 'PRAGMA integrity_check')" = ok ] || fail "integrity_check after $1"
}
check_units() {
  local mixed
  mixed=$(sqlite3 "$db" "SELECT count(*) FROM leak l JOIN project p ON l.project_id = p.id
    WHERE l.flow_unit <> p.flow_unit OR l.pressure_unit <> p.pressure_unit")
  [ "$mixed" = 0 ] || fail "$mixed leaks with other units than their project after $1"
}

echo "imports killed at random moments ($rounds)"
cut=0
for i in $(seq "$rounds"); do
  kill_during 400 import "$export_dir" --lang en
  if [ -f "$db" ]; then
    check_database "import kill $i"
    if [ "$(sqlite3 "$db" "SELECT count(*) FROM leak")" = $leaks ]; then
      # The import ran to its end: the next round kills a first import again.
      rm -rf "$data"
    else
      cut=$((cut + 1))
    fi
  else
    cut=$((cut + 1))
  fi
done
echo "  $cut of $rounds kills came before the import had stored every leak"
"$quor" --data-dir "$data" import "$export_dir" --lang en >/dev/null 2>&1 || fail "import after the kills"
[ "$(sqlite3 "$db" "SELECT count(*) FROM leak WHERE project_id = 'K1'")" = $leaks ] || fail "leaks missing"
while IFS= read -r -d '' file; do
  relative=${file#"$export_dir"/}
  stored=$data/quor/storage/K1/$relative
  [ -f "$stored" ] || fail "$relative missing after the re-import"
  [ "$(stat -c %s "$file")" = "$(stat -c %s "$stored")" ] || fail "$relative not whole after the re-import"
done < <(find "$export_dir/images" "$export_dir/voices" -type f -print0)
echo "  database ok after every kill; the re-import completed $leaks leaks and every media file"

echo "settings saves with a unit change killed at random moments ($rounds)"
saved=0
for i in $(seq "$rounds"); do
  if [ $((i % 2)) = 0 ]; then unit=l/min; else unit=m3/h; fi
  kill_during 200 set-project K1 --flow-unit "$unit" --cost "$i"
  check_database "settings kill $i"
  check_units "settings kill $i"
  [ "$(sqlite3 "$db" "SELECT flow_unit FROM project WHERE id = 'K1'")" = "$unit" ] && saved=$((saved + 1))
done
echo "  database ok and every project's leaks in its units after every kill; $saved of $rounds saves ended before the kill"

echo "reports killed at random moments ($rounds)"
sqlite3 "$db" "INSERT OR REPLACE INTO customer VALUES ('K1', '1', '1', 'Acme', 'Dock 4', '', '', '', '', '');
  INSERT OR REPLACE INTO service_company VALUES ('0', '1', '1', 'Air Audit', 'Quay 2', '', '', '', '', '', '', '', '');"
report=$scratch/report.pdf
"$quor" --data-dir "$data" report K1 --out "$report" --lang en >/dev/null 2>&1 || fail "first report"
pages=$(pdfinfo "$report" | awk '/^Pages:/ { print $2 }')
replaced=0
for i in $(seq "$rounds"); do
  before=$(stat -c %Y.%i "$report")
  kill_during 6000 report K1 --out "$report" --lang en
  [ "$(pdfinfo "$report" 2>/dev/null | awk '/^Pages:/ { print $2 }')" = "$pages" ] \
    || fail "report kill $i left a report that is not whole"
  [ "$(stat -c %Y.%i "$report")" = "$before" ] || replaced=$((replaced + 1))
done
echo "  the report file was whole ($pages pages) after every kill; $replaced of $rounds runs ended before the kill"
left=$(find "$scratch" -name 'report.pdf.*' | wc -l)
echo "  temporary report files a kill left beside it: $left"
echo "kill test passed"
