#!/usr/bin/env bash
# The installed game on the test display: its window is titled "Korvanthex" and fills the
# screen; without DATA it opens the error window "Unhandled Error #76", and N ends it.
set -euo pipefail
: "${KX_BINARY_DIR:?}" "${DISPLAY:?}"
export ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null}

T=$(mktemp -d "/tmp/kx startup e2e XXXXXX")
GAME_PID=""
cleanup() {
  if [ -n "$GAME_PID" ]; then kill "$GAME_PID" 2>/dev/null || true; fi
  rm -rf "$T"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
step() { echo "--- $*"; }

WM_CLOSE="$KX_BINARY_DIR/tests/e2e/kx_wm_close"
[ -x "$WM_CLOSE" ] || fail "kx_wm_close was not built"

# Waits up to 20 s for a window whose title is exactly $1; prints its id.
wait_window() {
  local wid=""
  for _ in $(seq 1 200); do
    wid=$(xdotool search --name "^$1\$" 2>/dev/null | head -n 1 || true)
    [ -n "$wid" ] && { echo "$wid"; return 0; }
    kill -0 "$GAME_PID" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# Waits up to 10 s for the game to end and sets CODE to its exit code. (Not in a subshell:
# only this shell can wait for its child.)
wait_end() {
  for _ in $(seq 1 100); do
    if ! kill -0 "$GAME_PID" 2>/dev/null; then
      CODE=0
      wait "$GAME_PID" || CODE=$?
      GAME_PID=""
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# Width and height of a window, "WxH".
size_of() {
  xwininfo -id "$1" | awk '/^ *Width:/ {w=$2} /^ *Height:/ {h=$2} END {print w "x" h}'
}

GAME="$T/My Game"
cmake --install "$KX_BINARY_DIR" --prefix "$GAME" >/dev/null
[ -x "$GAME/korvanthex" ] || fail "korvanthex was not installed"
[ -d "$GAME/DATA" ] || fail "DATA was not installed"

step "the game starts full screen under its title"
(cd / && exec "$GAME/korvanthex") &
GAME_PID=$!
wid=$(wait_window Korvanthex) || fail "no window titled \"Korvanthex\""
screen=$(xwininfo -root | awk '/^ *Width:/ {w=$2} /^ *Height:/ {h=$2} END {print w "x" h}')
size=""
for _ in $(seq 1 100); do
  size=$(size_of "$wid")
  [ "$size" = "$screen" ] && break
  sleep 0.1
done
[ "$size" = "$screen" ] || fail "the window is $size, the screen $screen"
[ -z "$(xdotool search --name '^Unhandled Error' 2>/dev/null || true)" ] || fail "an error window opened"
"$WM_CLOSE" "$wid"
wait_end || fail "the game did not end when its window was closed"
[ "$CODE" = 0 ] || fail "the game ended with $CODE after its window was closed"

step "without DATA the game reports error 76 and N ends it"
BARE="$T/Bare Game"
cmake --install "$KX_BINARY_DIR" --prefix "$BARE" >/dev/null
rm -rf "$BARE/DATA"
(cd / && exec "$BARE/korvanthex") &
GAME_PID=$!
wid=$(wait_window "Unhandled Error #76") || fail "no window \"Unhandled Error #76\""
xdotool key --window "$wid" n
wait_end || fail "the game did not end after N"
[ "$CODE" = 0 ] || fail "the game ended with $CODE after N"

echo "game start-up end to end: every check passed"
