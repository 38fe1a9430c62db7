# Shared by the window tests: start the probe, wait for its log lines and its end, take
# screenshots. Sourced by tests/e2e/window_*.sh, on top of tests/e2e/lib/common.bash.
source "$(dirname "${BASH_SOURCE[0]}")/../lib/common.bash"

PROBE="$KX_BINARY_DIR/tests/e2e/kx_window_probe"
WORK=$T
LOG="$WORK/log"
cd "$WORK"  # not the probe's folder: the program finds its own
PROBE_PID=""

on_fail() {
  if [ -f "$LOG" ]; then echo "--- probe log:" >&2; cat "$LOG" >&2; fi
  if [ -f "$WORK/probe.out" ]; then echo "--- probe output:" >&2; cat "$WORK/probe.out" >&2; fi
}

# start_probe MODE [EXTRA [ARGUMENT...]]: further arguments go on the probe's command line.
start_probe() {
  rm -f "$LOG"
  start "$WORK" "$PROBE" "$1" "$LOG" "${2:-}" "${@:3}" >"$WORK/probe.out" 2>&1
  PROBE_PID=$PID
}

# wait_log LINE [SECONDS]: until the probe has logged exactly that line.
wait_log() {
  local deadline=$((SECONDS + ${2:-15}))
  until [ -f "$LOG" ] && grep -qxF -- "$1" "$LOG"; do
    [ $SECONDS -lt $deadline ] || fail "the probe never logged '$1'"
    kill -0 "$PROBE_PID" 2>/dev/null || fail "the probe ended before logging '$1'"
    sleep 0.05
  done
}

# wait_exit [SECONDS]: until the probe has ended; its exit code in EXIT_CODE.
wait_exit() {
  wait_end "${1:-15}" || fail "the probe did not end"
  EXIT_CODE=$CODE
  PROBE_PID=""
}

screenshot() {
  import -window root "$WORK/shot.png"
}

# Number of pixels that differ between a region of the last screenshot and a picture.
# region_differs W H X Y PICTURE
region_differs() {
  convert "$WORK/shot.png" -crop "${1}x${2}+${3}+${4}" +repage "$WORK/region.png"
  compare -metric AE "$WORK/region.png" "$5" null: 2>&1 || true
}

# Brightest channel value (0..1) in a region of the last screenshot.
region_max() {
  convert "$WORK/shot.png" -crop "${1}x${2}+${3}+${4}" +repage -format '%[fx:maxima]' info:
}
