#!/usr/bin/env bash
# An idle `fairapp window` at 60 Hz on the scan screen with nothing changing: the CPU it uses over
# 5 seconds (after 2 seconds to settle), as a share of one core, on a virtual X display, with
# Mesa's software rasteriser on 2 threads. Usage: bench/window/run.sh BUILD_DIR
set -euo pipefail
BUILD=$(cd "${1:?usage: bench/window/run.sh BUILD_DIR}" && pwd)
APP=$BUILD/host/fairapp
for program in Xvfb "$APP"; do
  command -v "$program" >/dev/null || { echo "idle window: $program is missing; skipped"; exit 0; }
done
WORK=$(mktemp -d)
cleanup() {
  [ -n "${APP_PID:-}" ] && kill "$APP_PID" 2>/dev/null || true
  [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 800x1000x24 -nolisten tcp 3>"$WORK/display" >/dev/null 2>&1 &
XVFB_PID=$!
for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$WORK/display") XDG_RUNTIME_DIR=$WORK LP_NUM_THREADS=2
taskset -c 0,1 "$APP" window --data "$WORK/install" >/dev/null 2>&1 &
APP_PID=$!
sleep 2
ticks() { awk '{print $14 + $15}' "/proc/$APP_PID/stat"; }
hz=$(getconf CLK_TCK)
t0=$(ticks)
sleep 5
t1=$(ticks)
awk -v d="$((t1 - t0))" -v hz="$hz" \
  'BEGIN { printf "idle window: %.1f %% of one core over 5 s (goal <= 3 %%)\n", 100 * d / hz / 5 }'
