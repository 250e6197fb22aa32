#!/usr/bin/env bash
# Whole-program benchmarks of fair-server against what a small fair would run instead, every
# server pinned to the same cores, the load generators on the others:
#   files     64 KiB and 2 MiB GETs: fair-server vs nginx in two configurations (tcp_nopush on, and
#             its best one for this workload: tcp_nopush off with open_file_cache); goal >= 0.9x
#             the better nginx; p99 reported
#   exchange  POST /target/submit + GET /record per client, fair-server vs nginx + PHP-FPM +
#             SQLite doing the same work (the target looked up, a durable row per post, a signed
#             cookie checked on the read); goal >= 3x, p99 <= 10 ms
#   slow      10,000 idle and 1,000 slowloris connections held open (reopened when the server
#             closes them) while normal clients fetch files: goal p99 < 50 ms, no errors; memory
#   storage   growth of fair-server's database after 1,000,000 posts of distinct made-up target
#             ids: goal < 1 MB
#   memory    RSS of fair-server after 100,000 distinct clients (each a new connection without a
#             cookie doing the pair): must stay bounded
# Usage: bench/server/run.sh BUILD_DIR   (a Release build with server/fair-server and
# tools/fair-demo-content). Everything runs on 127.0.0.1 in a temporary folder and is stopped at
# the end. Knobs: BENCH_CORES (2), BENCH_SECONDS (5), BENCH_CONNECTIONS (16), BENCH_CLIENTS (100000),
# BENCH_IDLE (10000), BENCH_SLOWLORIS (1000), BENCH_UNKNOWN_POSTS (1000000),
# BENCH_DB_THREADS (BENCH_CONNECTIONS), BENCH_PARTS ("files exchange memory storage slow").
set -euo pipefail

BUILD=$(cd "${1:?usage: run.sh BUILD_DIR}" && pwd)
HERE=$(cd "$(dirname "$0")" && pwd)
CORES=${BENCH_CORES:-2}
SECONDS_PER_RUN=${BENCH_SECONDS:-5}
CONNS=${BENCH_CONNECTIONS:-16}
CLIENTS=${BENCH_CLIENTS:-100000}
IDLE=${BENCH_IDLE:-10000}
SLOWLORIS=${BENCH_SLOWLORIS:-1000}
UNKNOWN_POSTS=${BENCH_UNKNOWN_POSTS:-1000000}
PARTS=" ${BENCH_PARTS:-files exchange memory storage slow} "
want() { [[ "$PARTS" == *" $1 "* ]]; }
SERVER_BIN=$BUILD/server/fair-server
GEN_BIN=$BUILD/tools/fair-demo-content

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

# --- packages for the benchmark only ------------------------------------------------------------
install_tools() {
  local missing=() p
  for p in wrk nginx php-fpm php-sqlite3 python3; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing for the benchmark: ${missing[*]}"
  # The packages' own services must not start: the benchmark runs private instances.
  local policy=0
  if [ ! -e /usr/sbin/policy-rc.d ]; then
    printf '#!/bin/sh\nexit 101\n' | as_root tee /usr/sbin/policy-rc.d >/dev/null
    as_root chmod 755 /usr/sbin/policy-rc.d
    policy=1
  fi
  as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
  [ $policy -eq 1 ] && as_root rm -f /usr/sbin/policy-rc.d
  return 0
}
install_tools
PHP_FPM=$(ls /usr/sbin/php-fpm* 2>/dev/null | sort -V | tail -1)
[ -x "$PHP_FPM" ] || { echo "php-fpm not found" >&2; exit 1; }

# --- cores: servers on the first CORES cores, the load generator on the others ------------------
NPROC=$(nproc)
(( CORES > NPROC )) && CORES=$NPROC
SERVER_CPUS="0-$((CORES - 1))"
if (( NPROC > CORES )); then LOAD_CPUS="$CORES-$((NPROC - 1))"; LOAD_CORES=$((NPROC - CORES));
else LOAD_CPUS="0-$((NPROC - 1))"; LOAD_CORES=$NPROC; fi
FILE_THREADS=$(( LOAD_CORES < 4 ? LOAD_CORES : 4 ))
(( FILE_THREADS > CONNS )) && FILE_THREADS=$CONNS

# --- temporary folder and clean-up ---------------------------------------------------------------
WORK=$(mktemp -d /tmp/fair-bench.XXXXXX)
chmod 755 "$WORK"
PIDS=()
cleanup() {
  local pid
  for pid in "${PIDS[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${PIDS[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# shellcheck source=../support/free_port.sh
source "$HERE/../support/free_port.sh"

# Waits until GET $2 on port $1 answers 200 (at most 10 s).
wait_http() {
  local port=$1 path=$2 line
  for _ in $(seq 200); do
    line=$( (exec 3<>"/dev/tcp/127.0.0.1/$port" &&
      printf 'GET %s HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n' "$path" >&3 &&
      IFS= read -r -t 2 l <&3 && echo "$l") 2>/dev/null) || true
    case "$line" in *" 200 "*) return 0 ;; esac
    sleep 0.05
  done
  echo "nothing answers on 127.0.0.1:$port$path" >&2
  return 1
}

# Resident and proportional set sizes in KiB, summed over the given processes.
rss_kib() { local s=0 p; for p in "$@"; do s=$((s + $(awk '/^VmRSS:/ {print $2}' "/proc/$p/status"))); done; echo $s; }
pss_kib() { local s=0 p; for p in "$@"; do s=$((s + $(awk '/^Pss:/ {print $2}' "/proc/$p/smaps_rollup"))); done; echo $s; }
tree_pids() { local p; for p in "$@"; do echo "$p"; pgrep -P "$p" || true; done; }

# load THREADS CONNECTIONS DURATION URL SCRIPT [script args] -> prints the script's RESULT line
load() {
  local threads=$1 conns=$2 duration=$3 url=$4 script=$5 extra=()
  shift 5
  [ $# -gt 0 ] && extra=(-- "$@")
  taskset -c "$LOAD_CPUS" wrk -t"$threads" -c"$conns" -d"$duration" --latency --timeout 10s \
    -s "$script" "$url" "${extra[@]}" | grep '^RESULT'
}
field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<<" $2"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }
per_s() { awk -v n="$1" -v s="$2" 'BEGIN { printf "%.0f", n / s }'; }
ms() { awk -v us="$1" 'BEGIN { printf "%.2f ms", us / 1000 }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f MiB", k / 1024 }'; }

# --- content: the demo fair plus two plain files --------------------------------------------------
# The generator writes the served folder DEMO/content and the import file and lists beside it.
DEMO=$WORK/demo
CONTENT=$DEMO/content
if [ -x "$GEN_BIN" ]; then
  "$GEN_BIN" --quiet "$DEMO"
else
  echo "note: $GEN_BIN missing; the exchange benchmarks need the demo content" >&2
  mkdir -p "$CONTENT"
fi
mkdir -p "$CONTENT/bench"
head -c $((64 * 1024)) /dev/urandom >"$CONTENT/bench/64k.bin"
head -c $((2 * 1024 * 1024)) /dev/urandom >"$CONTENT/bench/2m.bin"

# --- nginx + PHP-FPM + SQLite (the baselines) -----------------------------------------------------
# Two nginx configurations, both with sendfile: the common "tcp_nopush on", and the best one found
# for this workload on loopback (tcp_nopush off, open file cache). Each is measured alone.
mkdir -p "$WORK/php"
cp "$HERE/submit.php" "$HERE/record.php" "$WORK/php/"
BENCH_KEY=$(head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \n')
nginx_conf() {  # nginx_conf NAME PORT NOPUSH EXTRA
  local dir=$WORK/nginx-$1
  mkdir -p "$dir/tmp"
  cat >"$dir/nginx.conf" <<CONF
worker_processes $CORES;
user root root;
daemon off;
pid $dir/nginx.pid;
error_log $dir/error.log warn;
worker_rlimit_nofile 20000;
events { worker_connections 16384; }
http {
  access_log off;
  sendfile on;
  tcp_nopush $3;
  tcp_nodelay on;
  $4
  keepalive_timeout 65;
  keepalive_requests 1000;
  default_type application/octet-stream;
  types { image/png png; image/jpeg jpg; application/json json; text/html html; video/x-msvideo avi; }
  client_body_temp_path $dir/tmp/body;
  proxy_temp_path $dir/tmp/proxy;
  fastcgi_temp_path $dir/tmp/fastcgi;
  uwsgi_temp_path $dir/tmp/uwsgi;
  scgi_temp_path $dir/tmp/scgi;
  server {
    listen 127.0.0.1:$2;
    location /files/ { alias $CONTENT/; }
    location = /target/submit {
      include /etc/nginx/fastcgi_params;
      fastcgi_param SCRIPT_FILENAME $WORK/php/submit.php;
      fastcgi_pass unix:$WORK/php/fpm.sock;
      fastcgi_keep_conn on;
    }
    location = /record {
      include /etc/nginx/fastcgi_params;
      fastcgi_param SCRIPT_FILENAME $WORK/php/record.php;
      fastcgi_pass unix:$WORK/php/fpm.sock;
      fastcgi_keep_conn on;
    }
    location = /health { return 200 "ok"; }
  }
}
CONF
  taskset -c "$SERVER_CPUS" nginx -e "$dir/error.log" -p "$dir" -c "$dir/nginx.conf" &
  PIDS+=("$!")
  eval "NGINX_PID_$1=$!"
}
NGINX_PUSH_PORT=$(free_port 18180)
nginx_conf push "$NGINX_PUSH_PORT" on ""
NGINX_PORT=$(free_port $((NGINX_PUSH_PORT + 1)))
nginx_conf best "$NGINX_PORT" off "open_file_cache max=1000 inactive=60s; open_file_cache_valid 60s;"
NGINX_PID=$NGINX_PID_best
cat >"$WORK/php/fpm.conf" <<CONF
[global]
pid = $WORK/php/fpm.pid
error_log = $WORK/php/fpm.log
daemonize = no
[bench]
listen = $WORK/php/fpm.sock
pm = static
pm.max_children = $CONNS
php_admin_value[error_log] = $WORK/php/php-errors.log
env[FAIR_BENCH_DB] = $WORK/php/fair.sqlite
env[FAIR_BENCH_KEY] = $BENCH_KEY
CONF
if [ -f "$DEMO/import.json" ]; then
  php "$HERE/make_db.php" "$DEMO/import.json" "$WORK/php/fair.sqlite" "http://127.0.0.1:$NGINX_PORT"
  php -r '$f = json_decode(file_get_contents($argv[1]), true);
    foreach ($f["targets"] as $t) echo $t["id"], " ", $t["name"], " ", $t["target_id"], "\n";' \
    "$DEMO/targets.json" >"$WORK/targets.txt"
fi
taskset -c "$SERVER_CPUS" "$PHP_FPM" -R -F -y "$WORK/php/fpm.conf" &
FPM_PID=$!
PIDS+=("$FPM_PID")
wait_http "$NGINX_PUSH_PORT" /health
wait_http "$NGINX_PORT" /health

# --- fair-server ----------------------------------------------------------------------------------
FAIR_PORT=
FAIR_PID=
if [ -x "$SERVER_BIN" ] && [ -f "$DEMO/import.json" ]; then
  FAIR_PORT=$(free_port 18080)
  cat >"$WORK/fair.json" <<CONF
{
  "address": "127.0.0.1",
  "port": $FAIR_PORT,
  "public_base": "http://127.0.0.1:$FAIR_PORT",
  "content": "$CONTENT",
  "db": "sqlite:$WORK/fair.db",
  "session_secret": "$(head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \n')",
  "log_requests": false,
  "limits": { "threads": ${BENCH_DB_THREADS:-$CONNS}, "max_connections": 16384, "keep_alive_max_requests": 1000 }
}
CONF
  "$SERVER_BIN" --config "$WORK/fair.json" import "$DEMO/import.json" >"$WORK/import.log" 2>&1 ||
    { cat "$WORK/import.log" >&2; exit 1; }
  taskset -c "$SERVER_CPUS" "$SERVER_BIN" --config "$WORK/fair.json" serve >"$WORK/fair.log" 2>&1 &
  FAIR_PID=$!
  PIDS+=("$FAIR_PID")
  wait_http "$FAIR_PORT" /health || { cat "$WORK/fair.log" >&2; exit 1; }
else
  echo "note: $SERVER_BIN not built: only the baselines are measured"
fi

echo "cores: servers on CPUs $SERVER_CPUS ($CORES), load generator on CPUs $LOAD_CPUS;" \
  "$CONNS connections, ${SECONDS_PER_RUN}s per run"

# --- (a) files -------------------------------------------------------------------------------------
measure_files() {  # measure_files PORT PATH -> RESULT line (after a 1 s warm-up)
  load "$FILE_THREADS" "$CONNS" 1s "http://127.0.0.1:$1$2" "$HERE/files.lua" >/dev/null
  load "$FILE_THREADS" "$CONNS" "${SECONDS_PER_RUN}s" "http://127.0.0.1:$1$2" "$HERE/files.lua"
}
for f in $(want files && echo 64k 2m); do
  url_path=/files/bench/$f.bin
  push=$(measure_files "$NGINX_PUSH_PORT" "$url_path")
  push_rps=$(per_s "$(field requests "$push")" "$(field seconds "$push")")
  best=$(measure_files "$NGINX_PORT" "$url_path")
  best_rps=$(per_s "$(field requests "$best")" "$(field seconds "$best")")
  if [ -n "$FAIR_PID" ]; then
    fair=$(measure_files "$FAIR_PORT" "$url_path")
    fair_rps=$(per_s "$(field requests "$fair")" "$(field seconds "$fair")")
    # The better nginx once more after fair-server, so that a drift of the machine's load during
    # the runs shows and does not favour either side: its mean is the baseline.
    again=$(measure_files "$NGINX_PORT" "$url_path")
    again_rps=$(per_s "$(field requests "$again")" "$(field seconds "$again")")
    best_rps=$(( (best_rps + again_rps) / 2 ))
  fi
  if (( push_rps > best_rps )); then top_rps=$push_rps; top="tcp_nopush on"; else top_rps=$best_rps; top="tcp_nopush off"; fi
  echo "files $f: nginx tcp_nopush on $push_rps req/s (p99 $(ms "$(field p99us "$push")")), nginx tcp_nopush off" \
    "+ open_file_cache $best_rps req/s (p99 $(ms "$(field p99us "$best")")${again_rps:+; runs before and after fair-server: $(per_s "$(field requests "$best")" "$(field seconds "$best")") and $again_rps})"
  if [ -n "$FAIR_PID" ]; then
    echo "files $f: fair-server $fair_rps req/s (p99 $(ms "$(field p99us "$fair")"), errors $(field errors "$fair"))," \
      "ratio to the better nginx ($top) $(ratio "$fair_rps" "$top_rps") (goal >= 0.9)"
  else
    echo "files $f: fair-server n/a, ratio n/a (goal >= 0.9)"
  fi
done

# --- (b) exchange pairs with keep-alive -----------------------------------------------------------
if [ -f "$WORK/targets.txt" ] && want exchange; then
  pair_threads=$CONNS
  load "$pair_threads" "$CONNS" 1s "http://127.0.0.1:$NGINX_PORT" "$HERE/pair.lua" "$WORK/targets.txt" keep >/dev/null
  base=$(load "$pair_threads" "$CONNS" "${SECONDS_PER_RUN}s" "http://127.0.0.1:$NGINX_PORT" "$HERE/pair.lua" "$WORK/targets.txt" keep)
  base_pps=$(per_s "$(field pairs "$base")" "$(field seconds "$base")")
  base_note="p99 $(ms "$(field p99us "$base")"), mismatches $(field mismatches "$base")"
  if [ -n "$FAIR_PID" ]; then
    load "$pair_threads" "$CONNS" 1s "http://127.0.0.1:$FAIR_PORT" "$HERE/pair.lua" "$WORK/targets.txt" keep >/dev/null
    fair=$(load "$pair_threads" "$CONNS" "${SECONDS_PER_RUN}s" "http://127.0.0.1:$FAIR_PORT" "$HERE/pair.lua" "$WORK/targets.txt" keep)
    fair_pps=$(per_s "$(field pairs "$fair")" "$(field seconds "$fair")")
    echo "exchange: fair-server $fair_pps pairs/s (p99 $(ms "$(field p99us "$fair")") (goal <= 10 ms)," \
      "mismatches $(field mismatches "$fair"), errors $(field errors "$fair")), baseline nginx+PHP-FPM+SQLite" \
      "doing the same work $base_pps pairs/s ($base_note), ratio $(ratio "$fair_pps" "$base_pps") (goal >= 3)"
  else
    echo "exchange: fair-server n/a, baseline nginx+PHP-FPM+SQLite doing the same work $base_pps pairs/s ($base_note), ratio n/a (goal >= 3)"
  fi

fi
if [ -f "$WORK/targets.txt" ] && want memory; then
  # --- (c) memory after many distinct clients ----------------------------------------------------
  # wrk always runs for its whole duration, so new clients come in 2-second rounds until the count
  # is reached (or the time cap). Prints "CLIENTS MISMATCHES SECONDS".
  fresh_clients() {  # fresh_clients PORT COUNT MAX_SECONDS
    local port=$1 want=$2 cap=$3 got=0 bad=0 secs=0 r
    while (( got < want )) && awk -v s="$secs" -v c="$cap" 'BEGIN { exit !(s < c) }'; do
      r=$(load "$CONNS" "$CONNS" 2s "http://127.0.0.1:$port" "$HERE/pair.lua" "$WORK/targets.txt" fresh)
      got=$((got + $(field pairs "$r"))); bad=$((bad + $(field mismatches "$r")))
      secs=$(awk -v a="$secs" -v b="$(field seconds "$r")" 'BEGIN { print a + b }')
    done
    echo "$got $bad $secs"
  }
  base_start=$(pss_kib $(tree_pids "$NGINX_PID" "$FPM_PID"))
  read -r base_clients base_bad base_secs < <(fresh_clients "$NGINX_PORT" "$CLIENTS" 30)
  base_end=$(pss_kib $(tree_pids "$NGINX_PID" "$FPM_PID"))
  if [ -n "$FAIR_PID" ]; then
    fair_start=$(rss_kib "$FAIR_PID")
    read -r c1 bad1 s1 < <(fresh_clients "$FAIR_PORT" $((CLIENTS / 2)) 60)
    fair_mid=$(rss_kib "$FAIR_PID")
    read -r c2 bad2 s2 < <(fresh_clients "$FAIR_PORT" $((CLIENTS - c1)) 60)
    fair_end=$(rss_kib "$FAIR_PID")
    echo "memory: fair-server RSS $(mib "$fair_end") after $((c1 + c2)) clients" \
      "(start $(mib "$fair_start"), after $c1 $(mib "$fair_mid"); $(per_s $((c1 + c2)) "$(awk -v a="$s1" -v b="$s2" 'BEGIN { print a + b }')") new clients/s," \
      "mismatches $((bad1 + bad2))), baseline nginx+PHP-FPM PSS $(mib "$base_end") after $base_clients clients" \
      "(start $(mib "$base_start"), $(per_s "$base_clients" "$base_secs") new clients/s)," \
      "ratio $(ratio "$fair_end" "$base_end") (goal: bounded)"
  else
    echo "memory: fair-server n/a, baseline nginx+PHP-FPM PSS $(mib "$base_end") after $base_clients clients" \
      "(start $(mib "$base_start"), $(per_s "$base_clients" "$base_secs") new clients/s, mismatches $base_bad)," \
      "ratio n/a (goal: bounded)"
  fi
fi

# --- (e) storage after many made-up ids -----------------------------------------------------------
if [ -n "$FAIR_PID" ] && want storage; then
  size_of() { if [ -f "$1" ]; then stat -c %s "$1"; else echo 0; fi; }
  kib() { awk -v b="$1" 'BEGIN { printf "%.1f KiB", b / 1024 }'; }
  before=$(size_of "$WORK/fair.db")
  wal_before=$(size_of "$WORK/fair.db-wal")
  posted=0; errors=0; secs=0
  while (( posted < UNKNOWN_POSTS )) && awk -v s="$secs" 'BEGIN { exit !(s < 600) }'; do
    r=$(load "$FILE_THREADS" "$CONNS" 10s "http://127.0.0.1:$FAIR_PORT" "$HERE/unknown.lua")
    posted=$((posted + $(field requests "$r"))); errors=$((errors + $(field errors "$r") + $(field status "$r")))
    secs=$(awk -v a="$secs" -v b="$(field seconds "$r")" 'BEGIN { print a + b }')
  done
  after=$(size_of "$WORK/fair.db")
  wal_after=$(size_of "$WORK/fair.db-wal")
  # The write-ahead log is SQLite's scratch space: it is reused after each checkpoint (every
  # 1000 pages) and so stays near 4 MiB whatever the number of posts.
  echo "storage: $posted posts of distinct made-up ids in ${secs}s ($(per_s "$posted" "$secs") posts/s, $errors errors)" \
    "grew the database file by $(kib $((after - before))) (goal < 1 MB); its write-ahead log went from" \
    "$(kib "$wal_before") to $(kib "$wal_after")"
fi

# --- (d) slow connections ---------------------------------------------------------------------------
# 10,000 idle and 1,000 slowloris connections are held open (a connection the server closes is
# opened again) while normal clients fetch 64 KiB files for BENCH_SECONDS.
if [ -n "$FAIR_PID" ] && want slow; then
  ready=$WORK/slow.ready
  hold_s=$((SECONDS_PER_RUN + 4))
  taskset -c "$LOAD_CPUS" python3 "$HERE/slow_clients.py" "$FAIR_PORT" "$IDLE" "$SLOWLORIS" "$hold_s" "$ready" \
    >"$WORK/slow.out" 2>"$WORK/slow.err" &
  SLOW_PID=$!
  PIDS+=("$SLOW_PID")
  for _ in $(seq 600); do [ -f "$ready" ] && break; sleep 0.05; done
  rss_before=$(rss_kib "$FAIR_PID")
  normal=$(load "$FILE_THREADS" "$CONNS" "${SECONDS_PER_RUN}s" "http://127.0.0.1:$FAIR_PORT/files/bench/64k.bin" "$HERE/files.lua")
  rss_during=$(rss_kib "$FAIR_PID")
  wait "$SLOW_PID" 2>/dev/null || true
  held=$(grep '^RESULT' "$WORK/slow.out" || echo "RESULT idle_avg=? slow_avg=?")
  echo "slow: $IDLE idle + $SLOWLORIS slowloris connections (held on average: $(field idle_avg "$held") idle," \
    "$(field slow_avg "$held") slowloris; reopened after the server closed them: $(field closed_by_server "$held"))," \
    "normal clients $(per_s "$(field requests "$normal")" "$(field seconds "$normal")") req/s with p99" \
    "$(ms "$(field p99us "$normal")") (goal < 50 ms) and $(field errors "$normal") errors (goal 0);" \
    "fair-server RSS $(mib "$rss_before") with the connections open, $(mib "$rss_during") after the run"
fi
