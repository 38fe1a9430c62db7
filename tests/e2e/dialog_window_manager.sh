#!/usr/bin/env bash
# The installed game's error reports under a window manager (openbox), on a display of this
# test's own: a report is a modal box of the game window that keeps the keyboard wherever
# the focus goes in the program; a key held from before it opened (Space, the laser) does
# not answer it; and the game's full-screen request goes to the game window even when a
# report opens before it is carried out.
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/own_display.bash"

on_fail() {
  [ -s "$T/openbox.log" ] && { echo "--- openbox:" >&2; cat "$T/openbox.log" >&2; }
  [ -s "$T/game.out" ] && { echo "--- game:" >&2; cat "$T/game.out" >&2; }
  return 0
}

own_display
start_openbox
GAME="$T/game"
install_test_game "$GAME" dialog-window-manager
REPORT='^(Unhandled|Critical) Error #'

# start_game CONFIG: the game with that CONFIG.CFG, from its own folder.
start_game() {
  printf '%s' "$1" >"$GAME/SAVE/CONFIG.CFG"
  start "$GAME" "$GAME/korvanthex" >"$T/game.out" 2>&1
}

# gone ID: until the window no longer exists (at most 10 s).
gone() {
  local deadline=$((SECONDS + 10))
  while xwininfo -id "$1" >/dev/null 2>&1; do
    [ $SECONDS -lt $deadline ] || fail "window $1 ($2) is still there"
    sleep 0.05
  done
}

# still_up ID WHAT: the report is still shown and the game still runs.
still_up() {
  kill -0 "$PID" 2>/dev/null || fail "the game ended: $2"
  xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable' || fail "the report went: $2"
}

# centre_of ID: the middle of the window on the screen.
centre_of() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1")"
  echo "$((X + WIDTH / 2)),$((Y + HEIGHT / 2))"
}

# ends_with_no: N answers the report No, and the game ends with exit code 0.
ends_with_no() {
  xdotool key n
  wait_end || fail "the game did not end after N"
  [ "$CODE" = 0 ] || fail "the game ended with $CODE after N"
}

step "Space held from before a report answers nothing; Enter held answers one report only"
hold_key space
start_game 'abc'
dlg=$(find_window '^Unhandled Error #62$')
wait_focus "$dlg"
sleep 2  # the held key's repeats reach the report
still_up "$dlg" "Space held from before it opened answered it"
let_go space
sleep 0.5
still_up "$dlg" "the release of Space held from before answered it"
# Pressed and let go in the report, Space answers Yes: the next report comes.
xdotool key space
gone "$dlg" "Space pressed in it"
dlg=$(find_window "$REPORT")
wait_focus "$dlg"
# Enter answers Yes as it goes down; held on, its repeats do not answer the next report.
hold_key Return
gone "$dlg" "Enter pressed in it"
dlg=$(find_window "$REPORT" "$dlg")
wait_focus "$dlg"
sleep 2
still_up "$dlg" "the repeats of Enter that answered the report before answered it"
let_go Return
ends_with_no

step "a click on the game window leaves the report with the keyboard"
start_game 'abc'
dlg=$(find_window '^Unhandled Error #62$')
wait_focus "$dlg"
# Away from the report, which sits in the middle of the screen. The window manager hands
# the keyboard back to the report, a modal box of the game window.
xdotool mousemove --sync 100 100 click 1
sleep 0.5
wait_focus "$dlg"
ends_with_no

step "keys that reach the game window while a report is up go to the report"
start_game 'abc'
dlg=$(find_window '^Unhandled Error #62$')
wait_focus "$dlg"
main=$(find_window '^Korvanthex$')
# As with a window manager that leaves the keyboard where it was put.
xdotool windowfocus --sync "$main"
[ "$(xdotool getwindowfocus)" = "$main" ] || fail "the game window did not take the keyboard"
ends_with_no

step "without DATA the first report is an ordinary box and the game window goes full screen"
mv "$GAME/DATA" "$GAME/DATA.away"
start_game $'60,0\r\n'
dlg=$(find_window '^Unhandled Error #76$')
wait_focus "$dlg"
state=$(xprop -id "$dlg" _NET_WM_STATE)
[[ $state != *FULLSCREEN* ]] || fail "the first report took the full-screen request: $state"
[[ $state == *MODAL* ]] || fail "the first report is not modal: $state"
first=$(centre_of "$dlg")
main=$(find_window '^Korvanthex$')
xdotool key y
gone "$dlg" "Y pressed in it"
dlg=$(find_window "$REPORT")
wait_focus "$dlg"
[ "$(centre_of "$dlg")" = "$first" ] ||
  fail "the first report was centred at $first, the next at $(centre_of "$dlg")"
deadline=$((SECONDS + 5))
until [[ $(xprop -id "$main" _NET_WM_STATE) == *FULLSCREEN* ]]; do
  [ $SECONDS -lt $deadline ] ||
    fail "the game window is not full screen: $(xprop -id "$main" _NET_WM_STATE)"
  sleep 0.05
done
eval "$(xdotool getwindowgeometry --shell "$main")"
[ "$WIDTH x $HEIGHT" = "1280 x 1024" ] || fail "the game window is ${WIDTH}x$HEIGHT, not the screen"
ends_with_no

echo "dialog_window_manager: ok"
