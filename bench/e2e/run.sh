#!/usr/bin/env bash
# End to end on the demo's camera video (e2e_latency.cpp): from the first camera frame that shows
# a logo to its content on the app's screen, against the floor (capture + one recognition round
# trip on the same server + the app's 0.1 s).
#   bench/e2e/run.sh BUILD_DIR [PASSES]     (./run bench runs it with build/bench; 2 passes)
# Writes the demo fair with its camera video into a temporary folder, imports it into a fresh
# SQLite database, serves it on a free loopback port (HTTP only) and runs the app on the video
# against it: PASSES fresh installs, each about 35 s of real time.
set -euo pipefail

BUILD=$(cd "${1:?usage: bench/e2e/run.sh BUILD_DIR [PASSES]}" && pwd)
PASSES=${2:-2}
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
GEN=$BUILD/tools/fair-demo-content
SERVER=$BUILD/server/fair-server
E2E=$BUILD/bench/e2e/e2e_latency
for program in "$GEN" "$SERVER" "$E2E"; do
  [ -x "$program" ] || { echo "e2e: $program is missing; the end-to-end benchmark is skipped"; exit 0; }
done

WORK=$(mktemp -d)
SERVER_PID=
cleanup() {
  if [ -n "$SERVER_PID" ]; then
    kill -TERM "$SERVER_PID" 2>/dev/null || true
    wait "$SERVER_PID" 2>/dev/null || true
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# shellcheck source=../support/free_port.sh
source "$ROOT/bench/support/free_port.sh"

PORT=$(free_port 18380)
BASE=http://127.0.0.1:$PORT
"$GEN" --quiet --base-url "$BASE" "$WORK/demo"
settings=(--quiet --address 127.0.0.1 --port "$PORT" --public-base "$BASE"
  --content "$WORK/demo/content" --db "sqlite:$WORK/fair.db")
"$SERVER" "${settings[@]}" import "$WORK/demo/import.json" >/dev/null 2>&1
"$SERVER" "${settings[@]}" serve >"$WORK/server.log" 2>&1 &
SERVER_PID=$!
for _ in $(seq 200); do
  (exec 3<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null && break
  kill -0 "$SERVER_PID" 2>/dev/null || { cat "$WORK/server.log" >&2; exit 1; }
  sleep 0.05
done

cat >"$WORK/app-config.json" <<JSON
{
  "target_submit": "$BASE/target/submit",
  "target_record": "$BASE/record",
  "barcode_submit": "$BASE/barcode/submit",
  "barcode_record": "$BASE/record",
  "recognition": "$BASE/recognition"
}
JSON
# The scenario's addresses name the demo server's port 8080; this one serves on $PORT.
sed "s|http://127.0.0.1:8080|$BASE|g" "$ROOT/scenarios/demo-camera.fair" >"$WORK/demo-camera.fair"
"$E2E" --config "$WORK/app-config.json" --video "$WORK/demo/camera.avi" \
  --timeline "$WORK/demo/camera.json" --scenario "$WORK/demo-camera.fair" --passes "$PASSES"
