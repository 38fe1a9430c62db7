# Shared by the window tests: start the probe, wait for it (always with a time limit),
# find its windows, take screenshots. Sourced by tests/e2e/window_*.sh.
set -euo pipefail

: "${KX_BINARY_DIR:?set KX_BINARY_DIR to the build folder}"
if [ -z "${DISPLAY:-}" ]; then
  echo "FAIL: no DISPLAY: the window tests run under the Xvfb of scripts/run-tests.sh" >&2
  exit 1
fi
PROBE="$KX_BINARY_DIR/tests/e2e/kx_window_probe"
WM_CLOSE="$KX_BINARY_DIR/tests/e2e/kx_wm_close"
WORK=$(mktemp -d)
LOG="$WORK/log"
cd "$WORK"  # not the probe's folder: the program finds its own
PROBE_PID=""

cleanup() {
  if [ -n "$PROBE_PID" ] && kill -0 "$PROBE_PID" 2>/dev/null; then
    kill "$PROBE_PID" 2>/dev/null || true
    wait "$PROBE_PID" 2>/dev/null || true
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  if [ -f "$LOG" ]; then echo "--- probe log:" >&2; cat "$LOG" >&2; fi
  if [ -f "$WORK/probe.out" ]; then echo "--- probe output:" >&2; cat "$WORK/probe.out" >&2; fi
  exit 1
}

# start_probe MODE [EXTRA]
start_probe() {
  rm -f "$LOG"
  "$PROBE" "$1" "$LOG" "${2:-}" >"$WORK/probe.out" 2>&1 &
  PROBE_PID=$!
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
  local deadline=$((SECONDS + ${1:-15}))
  while kill -0 "$PROBE_PID" 2>/dev/null; do
    [ $SECONDS -lt $deadline ] || fail "the probe did not end"
    sleep 0.05
  done
  EXIT_CODE=0
  wait "$PROBE_PID" || EXIT_CODE=$?
  PROBE_PID=""
}

# find_window NAME-REGEX [NOT-THIS-ID]: prints the id of a window with that name.
find_window() {
  local deadline=$((SECONDS + 15)) id
  for (( ; ; )); do
    id=$(xdotool search --name "$1" 2>/dev/null | grep -vxF -- "${2:-none}" | tail -n 1 || true)
    if [ -n "$id" ]; then echo "$id"; return; fi
    [ $SECONDS -lt $deadline ] || fail "no window named '$1'"
    sleep 0.05
  done
}

# wait_viewable ID: until the window is mapped and can take input.
wait_viewable() {
  local deadline=$((SECONDS + 15))
  until xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; do
    [ $SECONDS -lt $deadline ] || fail "window $1 never showed"
    sleep 0.05
  done
}

# wait_focus ID: until the window has the keyboard focus.
wait_focus() {
  local deadline=$((SECONDS + 15))
  until [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; do
    [ $SECONDS -lt $deadline ] || fail "window $1 never took the keyboard"
    sleep 0.05
  done
}

# no_window NAME-REGEX: until no window has that name.
no_window() {
  local deadline=$((SECONDS + 15))
  while xdotool search --name "$1" >/dev/null 2>&1; do
    [ $SECONDS -lt $deadline ] || fail "window '$1' is still there"
    sleep 0.05
  done
}

# Sets X, Y, WIDTH, HEIGHT of a window.
geometry() {
  eval "$(xdotool getwindowgeometry --shell "$1")"
}

focus() {
  wait_viewable "$1"
  timeout 5 xdotool windowfocus --sync "$1" || fail "could not focus window $1"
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
