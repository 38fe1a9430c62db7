#!/usr/bin/env bash
# The installed game on the test display: its window is titled "Korvanthex" and fills the
# screen; without DATA it opens the error window "Unhandled Error #76", and N ends it.
source "$(dirname "$0")/lib/common.bash"

GAME="$T/My Game"
install_game "$GAME"
[ -x "$GAME/korvanthex" ] || fail "korvanthex was not installed"
[ -d "$GAME/DATA" ] || fail "DATA was not installed"

step "the game starts full screen under its title"
start / "$GAME/korvanthex"
wid=$(find_window '^Korvanthex$')
screen=$(xdotool getdisplaygeometry | tr ' ' x)
size=""
for _ in $(seq 1 100); do
  geometry "$wid"
  size="${WIDTH}x$HEIGHT"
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
install_game "$BARE"
rm -rf "$BARE/DATA"
start / "$BARE/korvanthex"
wid=$(find_window '^Unhandled Error #76$')
# The box closes on the press: the release goes to whatever has the keyboard then. A key
# left down would be a key held from before in the next box on this display.
xdotool keydown --window "$wid" n keyup n
wait_end || fail "the game did not end after N"
[ "$CODE" = 0 ] || fail "the game ended with $CODE after N"

echo "game start-up end to end: every check passed"
