#!/usr/bin/env bash
# The installed game on the test display, driven by keys: the maker's notice, Enter to the
# title, Enter to the difficulty menu, "1" to the music menu, "1" to the "Please Wait..."
# banner; and Esc on the title, "y" and Enter end the game with exit code 0.
source "$(dirname "$0")/lib/common.bash"

on_fail() {
  keep_last_shot
}

GAME="$T/My Game"
install_test_game "$GAME" menus-e2e

# The colours that tell the screens apart.
declare -A RGB=(
  [grey]="191,191,191"  # the notice, "Please Wait..."
  [cyan]="0,191,191"    # "Press [ENTER]", the quit prompt
  [yellow]="255,255,0"  # the menus' headings
)

step "the intro, the title, the menus and the loading banner"
# Started from the root folder: the game makes its own folder current.
to_difficulty_menu "$GAME" /
difficulty_yellow=${COUNT[yellow]}
xdotool key 1
# "MUSIC:" is a shorter heading than "DIFFICULTY:".
wait_for "music menu" 10 '[ "${COUNT[yellow]}" -gt 0 ] && [ "${COUNT[yellow]}" -lt "$difficulty_yellow" ]'
xdotool key 1
wait_for "\"Please Wait...\" banner" 15 '[ "${COUNT[grey]}" -gt 0 ] && [ "${COUNT[yellow]}" = 0 ] && [ "${COUNT[cyan]}" = 0 ]'
no_error_window
"$WM_CLOSE" "$WID"
wait_end || fail "the game did not end when its window was closed"
[ "$CODE" = 0 ] || fail "the game ended with $CODE after its window was closed"

step "Esc on the title, \"y\" and Enter end the game"
to_title "$GAME" /
wid=$WID
title_cyan=$TITLE_CYAN
xdotool key Escape
# "QUIT? (Y/N):" joins "Press [ENTER]" in the same colour.
wait_for "quit prompt" 10 '[ "${COUNT[cyan]}" -gt $((title_cyan * 3 / 2)) ]'
xdotool key y
xdotool key Return
wait_end || fail "the game did not end after y and Enter"
[ "$CODE" = 0 ] || fail "the game ended with $CODE after y and Enter"

echo "intro, title, menus and quit prompt end to end: every check passed"
