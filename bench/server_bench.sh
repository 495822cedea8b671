#!/usr/bin/env bash
# The data on a PostgreSQL server against the local file, on a throwaway server of its own
# (scripts/test_server.sh; Unix socket, as the tests run it):
#   import: `quor import` of 2,000 leaks with media (the import bench's "small" fixture) into a new
#           server database, against the same import into a new local file;
#   list:   `quor list` with 100,000 leaks on the server (moved there with `migrate-to`, which is
#           timed once too), against `psql -c "\copy (select * from leak) to stdout"`, and for
#           comparison the same list from the local file;
#   window: the project list painted after the window's program started, with those leaks.
#
#   bench/server_bench.sh [scratch-folder]
#
# Environment: QUOR_BUILD_DIR (default build/), BENCH_LEAKS (2000), BENCH_LIST_LEAKS (100000),
# BENCH_RUNS (5). Commands alternate which goes first; the median of each counts.
# Targets: import at most 2 times the local import, list at most 2 times psql's \copy, the window's
# list within 1.5 s.
set -euo pipefail

leaks=${BENCH_LEAKS:-2000}
list_leaks=${BENCH_LIST_LEAKS:-100000}
runs=${BENCH_RUNS:-5}

source "$(dirname "${BASH_SOURCE[0]}")/common.sh" quor generate_export generate_db window_start -- "$@"
"$root/scripts/test_server.sh" start "$scratch/server"
trap '"$root/scripts/test_server.sh" stop "$scratch/server"; rm -rf "${scratch:?}/data"*' EXIT
admin=$(cat "$scratch/server/conninfo")

# ---- import ----
export_dir=$scratch/export
if [ ! -f "$export_dir/project_leaks.json" ]; then
  "$build_dir/bench/generate_export" "$export_dir" --leaks "$leaks" --photo-kb 60 --memo-seconds 0.5 --sparse \
    >/dev/null
fi
echo "export: $(du -sh "$export_dir" | cut -f1), $(find "$export_dir" -type f | wc -l) files"
cp -r "$export_dir" "$scratch/warm" && rm -rf "$scratch/warm"
rm -f "$scratch"/*.ns
time_file() {
  rm -rf "$scratch/data-file"; sync
  local start
  start=$(now)
  "$build_dir/quor" --data-dir "$scratch/data-file" import "$export_dir" >/dev/null 2>&1
  echo $(( $(now) - start )) >>"$scratch/file.ns"
}
time_server() {
  rm -rf "$scratch/data-server"
  psql "$admin" -qc "DROP DATABASE IF EXISTS bench_import" -c "CREATE DATABASE bench_import" >/dev/null
  sync
  local start
  start=$(now)
  "$build_dir/quor" --data-dir "$scratch/data-server" --database "$admin dbname=bench_import" \
    import "$export_dir" >/dev/null 2>&1
  echo $(( $(now) - start )) >>"$scratch/server.ns"
}
for run in $(seq "$runs"); do
  if [ $((run % 2)) -eq 1 ]; then time_file; time_server; else time_server; time_file; fi
done
file=$(median <"$scratch/file.ns")
server=$(median <"$scratch/server.ns")
stored=$(psql "$admin dbname=bench_import" -Atc "SELECT count(*) || ' leaks' FROM leak")
echo "import of $leaks leaks ($stored on the server), median of $runs: local file $(ms "$file") ms," \
  "server $(ms "$server") ms, ratio $(ratio "$server" "$file")"
# The server's own fastest way in for the same media: psql's binary \copy into a table like
# quor_media, the least an import that stores the bytes on the server can take.
psql "$admin dbname=bench_import" -qc "\\copy (SELECT project_id, path, size, data, sha256 FROM quor_media) TO \
'$scratch/media.copy' WITH (FORMAT binary)"
for run in $(seq "$runs"); do
  psql "$admin dbname=bench_import" -qc "DROP TABLE IF EXISTS media_floor" \
    -c "CREATE TABLE media_floor (LIKE quor_media INCLUDING ALL)" >/dev/null
  sync
  start=$(now)
  psql "$admin dbname=bench_import" -qc "\\copy media_floor FROM '$scratch/media.copy' WITH (FORMAT binary)"
  echo $(( $(now) - start )) >>"$scratch/floor.ns"
done
rm -f "$scratch/media.copy"
floor=$(median <"$scratch/floor.ns")
echo "the same media by psql's binary \\copy alone: $(ms "$floor") ms ($(ratio "$floor" "$file") times the local" \
  "import; the import is $(ratio "$server" "$floor") times it)"

# ---- list and window ----
data=$scratch/data-list
"$build_dir/bench/generate_db" "$data" --projects 200 --leaks "$list_leaks" >/dev/null
psql "$admin" -qc "CREATE DATABASE bench_list" >/dev/null
list_db="$admin dbname=bench_list"
start=$(now)
"$build_dir/quor" --data-dir "$data" migrate-to "$list_db" >/dev/null
echo "migrate-to of $list_leaks leaks: $(ms $(( $(now) - start ))) ms"
rm -f "$scratch"/*.ns "$scratch/window.ms"
time_copy() {
  local start
  start=$(now)
  psql "$list_db" -c "\\copy (select * from leak) to stdout" >/dev/null
  echo $(( $(now) - start )) >>"$scratch/copy.ns"
}
time_list() {
  local start
  start=$(now)
  "$build_dir/quor" --data-dir "$data" --database "$list_db" list >/dev/null
  echo $(( $(now) - start )) >>"$scratch/list.ns"
}
# The same list from the local file, for what building the records costs on either engine.
time_file_list() {
  local start
  start=$(now)
  "$build_dir/quor" --data-dir "$data" list >/dev/null
  echo $(( $(now) - start )) >>"$scratch/file_list.ns"
}
time_copy && rm -f "$scratch/copy.ns" # warms the server's cache
for run in $(seq "$runs"); do
  if [ $((run % 2)) -eq 1 ]; then time_copy; time_list; else time_list; time_copy; fi
  time_file_list
done
time_window "$data" QUOR_DATABASE="$list_db"
copy=$(median <"$scratch/copy.ns")
list=$(median <"$scratch/list.ns")
echo "list of $list_leaks leaks, median of $runs: psql \\copy $(ms "$copy") ms, quor list $(ms "$list") ms," \
  "ratio $(ratio "$list" "$copy"); the same list from the local file $(ms "$(median <"$scratch/file_list.ns")") ms"
echo "window: project list painted $(median <"$scratch/window.ms") ms after start (median of $runs)"
