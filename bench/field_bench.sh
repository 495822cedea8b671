#!/usr/bin/env bash
# The field page's server (`quor serve`) under load over loopback, on a project of 2,000 leaks
# imported into a local file and into a throwaway PostgreSQL server (scripts/test_server.sh):
#   reads:    20 keep-alive clients, 10,000 requests of one leak (`GET /api/projects/{p}/leaks/{l}`
#             with a paired device's token), and the same bytes as a static file from nginx on
#             another port with the same client, as the ceiling;
#   writes:   500 repair writes (`POST .../repair`, a fresh clientId each, the `state` of the last
#             answer), every client on leaks of its own, 409s counted; afterwards the database must
#             hold exactly one history row and one field change per applied write;
#   memory:   the server's peak resident memory (VmHWM) after the runs, and its resident memory
#             (VmRSS) before, while and after one client sends a 2 GiB photo body (declared, and
#             chunked) and while 500 idle connections are open beside one normal request.
# The load client is bench/field_load.py (Python standard library, asyncio, its clients split over
# a few processes pinned to other cores than the server's).
#
#   bench/field_bench.sh [scratch-folder]
#
# Environment: QUOR_BUILD_DIR (default build/), BENCH_LEAKS (2000), BENCH_CLIENTS (20),
# BENCH_REQUESTS (10000), BENCH_WRITES (500), BENCH_RUNS (3; medians of the runs count),
# BENCH_IDLE (500), BENCH_BODY_BYTES (2 GiB), BENCH_SERVER_CPUS (0,1: two cores as on CI),
# BENCH_CLIENT_CPUS (2-5), BENCH_ENGINES ("file server").
# Targets: reads >= 5,000 requests/s with p99 <= 20 ms, writes p99 <= 100 ms, peak RSS <= 200 MB,
# RSS flat (within 10 MB) under the 2 GiB body and the idle connections, and the normal request
# beside the idle ones answered.
set -euo pipefail

leaks=${BENCH_LEAKS:-2000}
clients=${BENCH_CLIENTS:-20}
requests=${BENCH_REQUESTS:-10000}
writes=${BENCH_WRITES:-500}
runs=${BENCH_RUNS:-3}
idle=${BENCH_IDLE:-500}
body_bytes=${BENCH_BODY_BYTES:-2147483648}
server_cpus=${BENCH_SERVER_CPUS:-0,1}
client_cpus=${BENCH_CLIENT_CPUS:-2-5}
engines=${BENCH_ENGINES:-file server}

source "$(dirname "${BASH_SOURCE[0]}")/common.sh" quor generate_export -- "$@"
command -v nginx >/dev/null || PATH=$PATH:/usr/sbin
command -v nginx >/dev/null || { echo "field_bench.sh: nginx is not installed (apt-get install nginx)" >&2; exit 1; }
load=(taskset -c "$client_cpus" python3 "$root/bench/field_load.py")
serve_pid=
nginx_pid=
cleanup() {
  [ -n "$serve_pid" ] && kill "$serve_pid" 2>/dev/null || true
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null || true
  "$root/scripts/test_server.sh" stop "$scratch/server" || true
  rm -rf "${scratch:?}/data"*
}
"$root/scripts/test_server.sh" start "$scratch/server"
trap cleanup EXIT
admin=$(cat "$scratch/server/conninfo")
field() { python3 -c 'import json,sys; print(json.load(sys.stdin)[sys.argv[1]])' "$1"; }
mb() { awk -v kb="$1" 'BEGIN { printf "%.1f", kb / 1024 }'; }
echo "machine: $(nproc) cores; server on cores $server_cpus, client on $client_cpus"

project=bench
export_dir=$scratch/export
if [ ! -f "$export_dir/project_leaks.json" ]; then
  "$build_dir/bench/generate_export" "$export_dir" --leaks "$leaks" --photo-kb 20 --memo-seconds 0.2 --sparse \
    --project-id "$project" >/dev/null
fi

# Starts `quor serve` on a free port on the server's cores; sets serve_pid and port.
start_serve() {
  taskset -c "$server_cpus" "$build_dir/quor" --data-dir "$data" "${db[@]}" serve --listen 127.0.0.1:0 \
    >"$scratch/serve.out" 2>"$scratch/serve.err" &
  serve_pid=$!
  for _ in $(seq 200); do
    grep -q "listening on" "$scratch/serve.out" 2>/dev/null && break
    sleep 0.05
  done
  port=$(sed -n 's/.*listening on http:\/\/127.0.0.1:\([0-9]*\).*/\1/p' "$scratch/serve.out")
  [ -n "$port" ] || { cat "$scratch/serve.err" >&2; exit 1; }
}

stop_serve() {
  kill -TERM "$serve_pid"
  wait "$serve_pid" || true
  serve_pid=
}

# Runs the reads `runs` times against the port, appending each run's JSON to $1.
time_reads() {
  local out=$1 port=$2 path=$3 token=${4:-}
  for _ in $(seq "$runs"); do
    "${load[@]}" reads --port "$port" --path "$path" ${token:+--token="$token"} --clients "$clients" \
      --requests "$requests" >>"$out"
  done
}

# The median of one figure over the JSON lines of a file.
med() { python3 -c 'import json,sys; [print(json.loads(l)[sys.argv[1]]) for l in open(sys.argv[2])]' "$1" "$2" | median; }
statuses() { python3 -c 'import json,sys; print(" ".join(json.dumps(json.loads(l)["statuses"]) for l in open(sys.argv[1])))' "$1"; }

for engine in $engines; do
  data=$scratch/data-$engine
  rm -rf "$data"
  db=()
  if [ "$engine" = server ]; then
    psql "$admin" -qc "DROP DATABASE IF EXISTS bench_field" -c "CREATE DATABASE bench_field" >/dev/null
    db=(--database "$admin dbname=bench_field")
  fi
  "$build_dir/quor" --data-dir "$data" "${db[@]}" import "$export_dir" >/dev/null 2>&1
  link=$("$build_dir/quor" --data-dir "$data" "${db[@]}" devices pair bench-phone --role repair)
  start_serve
  paired=$(curl -sf -X POST -H 'Content-Type: application/json' -d "{\"code\":\"${link##*/}\"}" \
    "http://127.0.0.1:$port/api/pair")
  token=$(field token <<<"$paired")
  csrf=$(field csrf <<<"$paired")
  # The costliest leak for the reads, the next ones for the writes, five for each client.
  ids=$(curl -sf -H "Authorization: Bearer $token" "http://127.0.0.1:$port/api/projects/$project/leaks" \
    | python3 -c 'import json,sys; print(",".join(l["id"] for l in json.load(sys.stdin)))')
  leak=${ids%%,*}
  write_leaks=$(tr , '\n' <<<"$ids" | sed -n "2,$((1 + clients * 5))p" | paste -sd,)
  path=/api/projects/$project/leaks/$leak
  rm -f "$scratch"/*.json
  time_reads "$scratch/reads.json" "$port" "$path" "$token"
  for _ in $(seq "$runs"); do
    "${load[@]}" writes --port "$port" --project "$project" --leaks="$write_leaks" --token="$token" --csrf="$csrf" \
      --clients "$clients" --writes "$writes" >>"$scratch/writes.json"
  done
  hwm=$(awk '/^VmHWM/ { print $2 }' "/proc/$serve_pid/status")
  "${load[@]}" body --port "$port" --path "/api/projects/$project/leaks/$leak/photos" --token="$token" \
    --csrf="$csrf" --bytes "$body_bytes" --pid "$serve_pid" >"$scratch/body.json"
  "${load[@]}" body --port "$port" --path "/api/projects/$project/leaks/$leak/photos" --token="$token" \
    --csrf="$csrf" --bytes "$body_bytes" --pid "$serve_pid" --chunked >"$scratch/chunked.json"
  "${load[@]}" idle --port "$port" --path "$path" --token="$token" --connections "$idle" --pid "$serve_pid" \
    --timeout 60 >"$scratch/idle.json"
  curl -sf -H "Authorization: Bearer $token" "http://127.0.0.1:$port$path" >"$scratch/leak.bytes"
  hwm_end=$(awk '/^VmHWM/ { print $2 }' "/proc/$serve_pid/status")
  stop_serve

  applied=$(python3 -c 'import json,sys; print(sum(json.loads(l)["applied"] for l in open(sys.argv[1])))' \
    "$scratch/writes.json")
  query="SELECT (SELECT count(*) FROM leak_repair_history WHERE note LIKE 'bench %') || ' ' ||
    (SELECT count(DISTINCT note) FROM leak_repair_history WHERE note LIKE 'bench %') || ' ' ||
    (SELECT count(*) FROM field_change)"
  if [ "$engine" = server ]; then
    read -r history distinct changes < <(psql "$admin dbname=bench_field" -Atc "$query")
  else
    read -r history distinct changes < <(sqlite3 "$(find "$data" -name quor.db | head -n 1)" "$query")
  fi
  echo "== $engine engine ($leaks leaks; medians of $runs runs)"
  echo "reads of one leak ($(python3 -c 'import json,sys; print(json.loads(open(sys.argv[1]).readline())["body_bytes"])' \
    "$scratch/reads.json") bytes): $(med per_second "$scratch/reads.json") requests/s," \
    "p50 $(med p50_ms "$scratch/reads.json") ms, p99 $(med p99_ms "$scratch/reads.json") ms;" \
    "answers $(statuses "$scratch/reads.json")"
  echo "repair writes: $(med per_second "$scratch/writes.json") writes/s, p50 $(med p50_ms "$scratch/writes.json") ms," \
    "p99 $(med p99_ms "$scratch/writes.json") ms; answers $(statuses "$scratch/writes.json")"
  echo "database: $applied writes applied, $history history rows ($distinct distinct), $changes field changes:" \
    "$([ "$applied" = "$history" ] && [ "$history" = "$distinct" ] && [ "$history" = "$changes" ] \
      && echo "each exactly once" || echo "MISMATCH")"
  echo "peak RSS (VmHWM) after reads and writes: $(mb "$hwm") MB; at the end: $(mb "$hwm_end") MB"
  for kind in body chunked; do
    python3 - "$scratch/$kind.json" <<'EOF'
import json, sys
r = json.load(open(sys.argv[1]))
how = "chunked" if r["chunked"] else f"declared {r['declared_bytes']} bytes"
print(f"photo body ({how}): answer {r['status']}, {r['sent_bytes'] / 1048576:.0f} MiB sent before the server "
      f"stopped it ({r['stopped']}, {r['seconds']} s); RSS {r['rss_before_kb'] / 1024:.1f} MB before, "
      f"{r['rss_peak_during_kb'] / 1024:.1f} MB at most while sending, {r['rss_after_kb'] / 1024:.1f} MB after")
EOF
  done
  python3 - "$scratch/idle.json" <<'EOF'
import json, sys
r = json.load(open(sys.argv[1]))
print(f"{r['opened']} idle connections: RSS {r['rss_before_kb'] / 1024:.1f} MB before, "
      f"{r['rss_idle_kb'] / 1024:.1f} MB with them open, {r['rss_after_close_kb'] / 1024:.1f} MB after closing; "
      f"a normal request beside them: {r['request_status']} after {r['request_seconds']} s")
EOF
done

# ---- the ceiling: nginx with the same bytes as a static file ----
mkdir -p "$scratch/nginx/www/api/projects/$project/leaks" "$scratch/nginx/tmp"
cp "$scratch/leak.bytes" "$scratch/nginx/www$path"
nginx_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat >"$scratch/nginx/nginx.conf" <<EOF
$([ "$(id -u)" -eq 0 ] && echo "user root;")
worker_processes 2;
daemon off;
pid $scratch/nginx/nginx.pid;
error_log $scratch/nginx/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $scratch/nginx/tmp/body;
  proxy_temp_path $scratch/nginx/tmp/proxy;
  fastcgi_temp_path $scratch/nginx/tmp/fastcgi;
  uwsgi_temp_path $scratch/nginx/tmp/uwsgi;
  scgi_temp_path $scratch/nginx/tmp/scgi;
  keepalive_requests 100000;
  default_type application/json;
  server {
    listen 127.0.0.1:$nginx_port;
    root $scratch/nginx/www;
  }
}
EOF
taskset -c "$server_cpus" nginx -c "$scratch/nginx/nginx.conf" -p "$scratch/nginx" 2>>"$scratch/nginx/error.log" &
nginx_pid=$!
for _ in $(seq 100); do
  curl -sf "http://127.0.0.1:$nginx_port$path" >/dev/null 2>&1 && break
  sleep 0.05
done
rm -f "$scratch/nginx.json"
time_reads "$scratch/nginx.json" "$nginx_port" "$path"
echo "== nginx, the same $(wc -c <"$scratch/leak.bytes") bytes as a static file, same client and cores" \
  "(medians of $runs runs): $(med per_second "$scratch/nginx.json") requests/s, p50 $(med p50_ms "$scratch/nginx.json")" \
  "ms, p99 $(med p99_ms "$scratch/nginx.json") ms; answers $(statuses "$scratch/nginx.json")"
kill "$nginx_pid" && wait "$nginx_pid" 2>/dev/null || true
nginx_pid=
