#!/usr/bin/env bash
# A whole game on the installed game, driven by real keys: the menus (hard, track 1), the ship
# flown right and firing, held in the asteroids' path until its health runs out, game over, a
# name typed, "HS.DAT" holding the entry, the high-score screen showing it, and the title
# again (without the intro) after a key.
source "$(dirname "$0")/lib/common.bash"

on_fail() {
  keep_last_shot
  [ -f "$GAME/SAVE/HS.DAT" ] && od -c "$GAME/SAVE/HS.DAT" >&2
}

GAME="$T/game"
install_test_game "$GAME" play-e2e
printf '0,0,0,"","","","","",""\r\n' >"$GAME/SAVE/HS.DAT"

# The colours that tell what the screen shows.
declare -A RGB=(
  [grey]="191,191,191"    # the notice, "Please Wait...", the status line
  [dim]="127,127,127"     # one shade of the title's stars
  [cyan]="0,191,191"      # "Press [ENTER]"
  [yellow]="255,255,0"    # the menus' headings, "HIGH SCORES"
  [red]="191,0,0"         # game over and the name entry
  [ship]="232,52,74"      # the stripe along the ship's body
  [laser]="106,232,255"   # the laser beam
  [blue]="0,0,255"        # place 1 of the table
  [green]="0,255,0"       # place 2
  [place3]="255,0,0"      # place 3
)
step "the menus: hard, track 1"
to_difficulty_menu "$GAME"
xdotool key 3
wait_for "music menu" 10 '[ "${COUNT[yellow]}" -gt 0 ]'
xdotool key 1
wait_for "the ship in play" 20 '[ "${COUNT[ship]}" -gt 0 ] && [ "${COUNT[yellow]}" = 0 ]'

step "the ship flies right and fires"
x0=$(box_x ship)
xdotool keydown Right
sleep 1
xdotool keyup Right
shoot
x1=$(box_x ship)
[ "$x1" -gt "$x0" ] || fail "the ship did not move right (x $x0, then $x1)"
# The first shot leaves once the fire delay of a new game has passed.
fired=0
for _ in 1 2 3 4 5 6; do
  xdotool key space
  sleep 0.15
  shoot
  if [ "${COUNT[laser]}" -gt 0 ]; then fired=1; break; fi
  sleep 0.3
done
[ "$fired" = 1 ] || fail "Space fired no laser"
no_error_window

step "held at the right edge in the asteroids' path until the health runs out"
xdotool keydown Right
sleep 6
xdotool keyup Right
wait_for "game over" 120 '[ "${COUNT[red]}" -gt 0 ]'
# "GAME OVER" is one row of text; "Press any key..." makes it two, over play's last picture.
wait_for "\"Press any key...\"" 15 '[ "$(box_h red)" -gt 16 ] && [ "${COUNT[grey]}" -gt 0 ]'
xdotool key space
# The name entry: a black screen, "GAME OVER" and "NAME?: " (a hard game's bonus earns place 1).
wait_for "name prompt" 10 '[ "${COUNT[red]}" -gt 0 ] && [ "${COUNT[grey]}" = 0 ] && [ "${COUNT[ship]}" = 0 ]'
xdotool type --delay 80 "KXTESTER"
xdotool key Return

step "the high-score screen and HS.DAT"
wait_for "high-score screen" 10 '[ "${COUNT[yellow]}" -gt 0 ] && [ "${COUNT[blue]}" -gt 0 ]'
no_error_window
hs=$(od -An -c "$GAME/SAVE/HS.DAT" | tr -s ' \n' ' ')
LC_ALL=C grep -Eq '^[0-9]+,0,0,"KXTESTER","",""," \[ON HARD\]","",""'$'\r''$' "$GAME/SAVE/HS.DAT" ||
  fail "HS.DAT does not hold the entry: $hs"
[ "$(wc -l <"$GAME/SAVE/HS.DAT")" = 1 ] || fail "HS.DAT holds more than one line: $hs"
[ "$(tail -c 2 "$GAME/SAVE/HS.DAT" | od -An -tx1 | tr -d ' \n')" = 0d0a ] || fail "HS.DAT does not end in CR LF: $hs"
stored=$(cut -d, -f1 "$GAME/SAVE/HS.DAT")
[ "$stored" -ge 150 ] || fail "the stored score $stored lacks the hard game's bonus of 150"
shown=$((stored - 150))
[ -z "$(ls -A "$GAME/SAVE" | grep -vx -e CONFIG.CFG -e HS.DAT)" ] || fail "SAVE holds more files: $(ls -A "$GAME/SAVE")"
# Place 1 at row 6 from column 6: "KXTESTER: ", the score with a blank before and after it,
# " [ON HARD]"; places 2 and 3 "< empty >".
chars=$((8 + 2 + ${#shown} + 2 + 10))
blue_w=$(box_w blue)
[ "$blue_w" -gt $(((chars - 1) * 8)) ] && [ "$blue_w" -le $((chars * 8)) ] ||
  fail "place 1 spans $blue_w pixels, not the $chars characters of its entry"
[ "${COUNT[green]}" -gt 0 ] && [ "${COUNT[place3]}" -gt 0 ] || fail "places 2 and 3 are not shown"
[ "$(box_w green)" -le $((9 * 8)) ] || fail "place 2 is not \"< empty >\""

step "a key: the title again, without the intro"
xdotool key space
# The notice is grey text alone; the title has stars of several shades and "Press [ENTER]".
wait_for "title screen" 15 \
  '[ "${COUNT[grey]}" -gt 0 ] && [ "${COUNT[dim]}" = 0 ] && fail "the intro came back after the high-score screen"
   [ "${COUNT[cyan]}" -gt 0 ]'
no_error_window
"$WM_CLOSE" "$WID"
wait_end || fail "the game did not end when its window was closed"
[ "$CODE" = 0 ] || fail "the game ended with $CODE after its window was closed"

echo "a whole game end to end: every check passed"
