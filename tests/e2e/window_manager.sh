#!/usr/bin/env bash
# The installed programs on a display of this test's own, first bare and then under a window
# manager (openbox): without a sound device the game ends with 111 before it makes a window;
# started minimised with -iconic, the tools do their work and end by themselves, and the game
# plays on, titled and classed, and shows where it is once restored.
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/tools.bash"
source "$(dirname "$0")/lib/own_display.bash"

on_fail() {
  keep_last_shot
  [ -s "$T/openbox.log" ] && { echo "--- openbox:" >&2; cat "$T/openbox.log" >&2; }
  return 0
}

own_display
GAME="$T/game"
install_test_game "$GAME" window-manager
DATA="$T/data"
mkdir -p "$DATA" "$T/home"

# run_tool TOOL [ARGUMENT...]: from another folder, as a player would; it must end by itself
# with exit code 0.
run_tool() {
  local code=0
  (cd / && HOME="$T/home" XDG_DATA_HOME="$DATA" timeout 30 "$GAME/tools/$1" "${@:2}") || code=$?
  [ "$code" = 0 ] || fail "$* exited with $code"
}
created() { grep -c '^CreateNotify event' "$T/root events" || true; }

step "without a sound device the game ends with 111 and makes no window"
xev -root -event substructure >"$T/root events" 2>&1 &
KX_RUNNING+=("$!")
# A window made by a tool shows that the watch on the screen is in place.
deadline=$((SECONDS + 15))
until [ "$(created)" -gt 0 ]; do
  [ $SECONDS -lt $deadline ] || fail "a tool's window was not seen being made"
  run_tool kxreset
done
sleep 0.5
before=$(created)
code=0
(cd / && ALSOFT_DRIVERS=no-such-driver timeout 30 "$GAME/korvanthex") || code=$?
[ "$code" = 111 ] || fail "without a sound device the game ended with $code, not 111"
sleep 0.5
[ "$(created)" = "$before" ] || fail "the game made a window before it found no sound device"

step "under a window manager"
start_openbox

printf '0,0,0,"","","","","",""\r\n' >"$T/empty table"
step "kxreset -iconic empties the table"
printf '1234,50,7,"ALICE","BOB","","[ON EASY]","[ON HARD]",""\r\n' >"$T/scores"
cp "$T/scores" "$GAME/SAVE/HS.DAT"
run_tool kxreset -iconic
cmp -s "$GAME/SAVE/HS.DAT" "$T/empty table" || fail "kxreset -iconic did not empty the table"

step "kxbackup -iconic and kxrestore -iconic copy both files"
cp "$T/scores" "$GAME/SAVE/HS.DAT"
cp "$GAME/SAVE/CONFIG.CFG" "$T/config"
run_tool kxbackup -iconic
wait_copies "$GAME"
cmp -s "$DATA/KXSBD/HS.DAT" "$T/scores" || fail "kxbackup -iconic did not copy HS.DAT"
cmp -s "$DATA/KXSBD/CONFIG.CFG" "$T/config" || fail "kxbackup -iconic did not copy CONFIG.CFG"
cp "$T/empty table" "$GAME/SAVE/HS.DAT"
printf '30,1\r\n' >"$GAME/SAVE/CONFIG.CFG"
run_tool kxrestore -iconic
wait_copies "$GAME"
cmp -s "$GAME/SAVE/HS.DAT" "$T/scores" || fail "kxrestore -iconic did not copy HS.DAT back"
cmp -s "$GAME/SAVE/CONFIG.CFG" "$T/config" || fail "kxrestore -iconic did not copy CONFIG.CFG back"

step "korvanthex -iconic plays on minimised, under its title and class"
declare -A RGB=([cyan]="0,191,191")
start / "$GAME/korvanthex" -iconic
WID=$(find_window '^Korvanthex$')
class=$(xprop -id "$WID" WM_CLASS | sed -n 's/^[^=]* = //p')
[ "$class" = '"korvanthex", "Korvanthex"' ] || fail "the minimised window's WM_CLASS is '$class'"
deadline=$((SECONDS + 10))
until xprop -id "$WID" WM_STATE | grep -q 'window state: Iconic'; do
  [ $SECONDS -lt $deadline ] || fail "the game window was not minimised: $(xprop -id "$WID" WM_STATE)"
  sleep 0.1
done
# The maker's notice stays 500 frames (over 8 s at 60 a second) unless a key is typed; then
# it scrolls away and the title comes. A game that waited to be shown would still be at the
# notice when restored.
sleep 12
xprop -id "$WID" WM_STATE | grep -q 'window state: Iconic' || fail "the game window did not stay minimised"
xdotool windowactivate --sync "$WID"
wait_viewable "$WID"
wait_for "title screen right after the window was restored" 3 '[ "${COUNT[cyan]}" -gt 0 ]'
"$WM_CLOSE" "$WID"
wait_end || fail "the game did not end when its window was closed"
[ "$CODE" = 0 ] || fail "the game ended with $CODE after its window was closed"

echo "window_manager: ok"
