#!/usr/bin/env bash
# A throwaway PostgreSQL server for the tests and benchmarks, from Debian's packages:
#   scripts/test_server.sh start <state-dir>   initdb in a new temporary folder, start the server on
#                                              a Unix socket only, write the connection string to
#                                              <state-dir>/conninfo
#   scripts/test_server.sh stop <state-dir>    stop it and remove its folder
# The server refuses to run as root, so under root it runs as the unprivileged user `postgres`
# (made by the postgresql package). It trusts local connections and does not sync to disk: it
# holds nothing but test data and lives only as long as one test run.
set -euo pipefail

mode=${1:?usage: test_server.sh start|stop <state-dir>}
state=${2:?usage: test_server.sh start|stop <state-dir>}
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -n "$bin" ] || { echo "test_server.sh: PostgreSQL is not installed (apt-get install postgresql)" >&2; exit 1; }

as_server_user() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

stop_server() {
  [ -f "$state/folder" ] || return 0
  local folder
  folder=$(cat "$state/folder")
  if [ -f "$folder/data/postmaster.pid" ]; then
    as_server_user "$bin/pg_ctl" -D "$folder/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$folder"
  rm -f "$state/folder" "$state/conninfo"
}

case "$mode" in
  start)
    mkdir -p "$state"
    stop_server
    # A short path: a socket's path may not be longer than 107 bytes.
    folder=$(mktemp -d /tmp/quor-pg.XXXXXX)
    chmod 755 "$folder"
    if [ "$(id -u)" -eq 0 ]; then chown postgres: "$folder"; fi
    echo "$folder" > "$state/folder"
    as_server_user "$bin/initdb" -D "$folder/data" -U quor_test -A trust -E UTF8 --no-locale \
      --no-sync >"$folder/initdb.log" 2>&1 || { cat "$folder/initdb.log" >&2; exit 1; }
    as_server_user "$bin/pg_ctl" -D "$folder/data" -l "$folder/server.log" -w -t 60 \
      -o "-c listen_addresses='' -c unix_socket_directories='$folder' -c fsync=off \
-c synchronous_commit=off -c full_page_writes=off -c max_connections=200" start >/dev/null \
      || { cat "$folder/server.log" >&2; exit 1; }
    echo "host=$folder user=quor_test dbname=postgres" > "$state/conninfo"
    ;;
  stop)
    stop_server
    ;;
  *)
    echo "usage: test_server.sh start|stop <state-dir>" >&2
    exit 2
    ;;
esac
