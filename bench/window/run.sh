#!/usr/bin/env bash
# An idle `fairapp window` at 60 Hz with nothing changing: the CPU it uses over 5 seconds (after 2
# seconds to settle), as a share of one core, on a virtual X display, with Mesa's software
# rasteriser on 2 threads; then the scan screen with a camera that gives a new picture twice a
# second. Usage: bench/window/run.sh BUILD_DIR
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
# CPU of `fairapp window ARGS…` over 5 s after 2 s to settle, as a share of one core.
idle_cpu() {
  taskset -c 0,1 "$APP" window "$@" >/dev/null 2>&1 &
  APP_PID=$!
  sleep 2
  local hz t0 t1
  hz=$(getconf CLK_TCK)
  t0=$(awk '{print $14 + $15}' "/proc/$APP_PID/stat")
  sleep 5
  t1=$(awk '{print $14 + $15}' "/proc/$APP_PID/stat")
  kill "$APP_PID" 2>/dev/null || true
  wait "$APP_PID" 2>/dev/null || true
  APP_PID=
  awk -v d="$((t1 - t0))" -v hz="$hz" 'BEGIN { printf "%.1f", 100 * d / hz / 5 }'
}
idle_cpu --data "$WORK/install" >"$WORK/cpu"
echo "idle window: $(cat "$WORK/cpu") % of one core over 5 s (goal <= 3 %)"

# The same screen behind which a camera gives a new picture twice a second (a folder of one
# picture, looped): each new frame is copied to the GPU and drawn, nothing else.
mkdir -p "$WORK/pictures"
printf 'capture %s\n' "$WORK/pictures/camera.png" >"$WORK/shot.fair"
"$APP" run --quiet --screen 640x480 --data "$WORK/shot" --script "$WORK/shot.fair" >/dev/null 2>&1
mkdir -p "$WORK/install-camera/data"
printf Ok >"$WORK/install-camera/data/WT"  # the walkthrough was seen: the scan screen itself
idle_cpu --scene 0 --data "$WORK/install-camera" --camera "pictures:$WORK/pictures" >"$WORK/cpu"
echo "idle window, camera at 2 frames a second: $(cat "$WORK/cpu") % of one core over 5 s"
