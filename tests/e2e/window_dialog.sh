#!/usr/bin/env bash
# An error left by a step opens the report window "Unhandled Error #5" while the game
# window keeps its last frame. Y and a click on Yes go on with the next step; N ends the
# program with exit code 0. Tab, Shift+Tab and the arrows move the focus between the
# buttons, Enter and Space press the focused one. A critical error offers OK alone. Only a
# key pressed while the report has the keyboard answers it.
source "$(dirname "$0")/desktop/lib.sh"

# The buttons (80x26, 8 apart) sit at the bottom right, 16 from the edge, centred in a
# 50-high band: their top is 38 above the bottom, their left this far from the right.
YES=184 NO=96 OK=96

# wait_focused ID FOCUSED [OTHER]: until the report's button FOCUSED (a distance from the
# right, as above) shows the blue focus edge and OTHER its plain face, one pixel inside
# their top-left corners.
wait_focused() {
  local deadline=$((SECONDS + 5)) y at_focused at_other
  geometry "$1"
  y=$((HEIGHT - 38 + 1))
  for (( ; ; )); do
    import -window "$1" "$WORK/report.png"
    at_focused=$(convert "$WORK/report.png" -format "%[hex:u.p{$((WIDTH - $2 + 1)),$y}]" info:)
    at_other=E1E1E1
    [ -z "${3:-}" ] ||
      at_other=$(convert "$WORK/report.png" -format "%[hex:u.p{$((WIDTH - $3 + 1)),$y}]" info:)
    [ "$at_focused $at_other" != "0078D7 E1E1E1" ] || return 0
    [ $SECONDS -lt $deadline ] || fail "focus edge not on button $2 ($at_focused, other $at_other)"
    sleep 0.05
  done
}

start_probe errors
wait_log ready
main=$(find_window '^Untitled$')
dlg=$(find_window '^Unhandled Error #5$')
wait_viewable "$dlg"
geometry "$dlg"
[ "$WIDTH" -ge 200 ] && [ "$HEIGHT" -ge 100 ] || fail "the report is only ${WIDTH}x${HEIGHT}"
DX=$X DY=$Y DW=$WIDTH DH=$HEIGHT
# It belongs to the program, as its game window does.
class=$(xprop -id "$dlg" WM_CLASS | sed -n 's/^[^=]* = //p')
[ "$class" = '"kx_window_probe", "Korvanthex"' ] || fail "the report's WM_CLASS is '$class'"

# The game window shows its last frame while the report is up, redrawn where it is moved.
xdotool windowmove --sync "$main" 0 0
sleep 0.3
screenshot
# The probe's pattern: dark red top-left quadrant, white bottom-right, at twice the size.
[ "$(convert "$WORK/shot.png" -format '%[hex:u.p{20,20}]' info:)" = C00000 ] || fail "game window lost its frame"
[ "$(convert "$WORK/shot.png" -format '%[hex:u.p{600,380}]' info:)" = FFFFFF ] || fail "game window lost its frame"
# The report is drawn: dark text on a light box.
[ "$(region_max "$DW" "$DH" "$DX" "$DY")" = 1 ] || fail "the report shows no light box"
dark=$(convert "$WORK/shot.png" -crop "${DW}x$((DH / 2))+$DX+$DY" +repage -threshold 50% -format '%[fx:int(w*h*(1-mean)+0.5)]' info:)
[ "$dark" -gt 100 ] || fail "the report shows no text ($dark dark pixels)"

# The report takes the keyboard, as a modal box does. Y: Yes.
wait_focus "$dlg"
xdotool key y
wait_log "after 10"
# The next report is a new window; a click on its Yes button answers Yes. The buttons
# (80x26, 8 apart) sit at the bottom right, 16 from the edge, centred in a 50-high band:
# Yes's centre is 16 + 80 + 8 + 40 = 144 from the right and 25 from the bottom.
dlg2=$(find_window '^Unhandled Error #5$' "$dlg")
wait_viewable "$dlg2"
geometry "$dlg2"
xdotool mousemove --sync $((X + WIDTH - 144)) $((Y + HEIGHT - 25)) click 1
wait_log "after 11"
# The focus starts on Yes; Tab moves it to No, and Enter presses No, which ends the program.
dlg3=$(find_window '^Unhandled Error #5$' "$dlg2")
wait_focus "$dlg3"
wait_focused "$dlg3" $YES $NO
xdotool key Tab
wait_focused "$dlg3" $NO $YES
xdotool key Return
wait_exit
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE after No"
! grep -qx 'after 12' "$LOG" || fail "No went on with the next step"

# The focus goes round: Shift+Tab from Yes reaches No, Left goes back, Right on again.
# Y answers Yes wherever the focus is.
start_probe errors
wait_log ready
dlg=$(find_window '^Unhandled Error #5$')
wait_focus "$dlg"
xdotool key shift+Tab
wait_focused "$dlg" $NO $YES
xdotool key Left
wait_focused "$dlg" $YES $NO
xdotool key Right
wait_focused "$dlg" $NO $YES
xdotool key y
wait_log "after 10"
# Tab twice comes back to Yes; N still answers No and ends the program.
dlg2=$(find_window '^Unhandled Error #5$' "$dlg")
wait_focus "$dlg2"
xdotool key Tab
wait_focused "$dlg2" $NO $YES
xdotool key Tab
wait_focused "$dlg2" $YES $NO
xdotool key n
wait_exit
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE after N"
! grep -qx 'after 11' "$LOG" || fail "N went on with the next step"

# A critical error: Y and N do nothing, the focus stays on OK, Space presses OK and the
# program ends.
start_probe critical
wait_log ready
crit=$(find_window '^Critical Error #300$')
wait_focus "$crit"
xdotool key y n
sleep 0.5
kill -0 "$PROBE_PID" 2>/dev/null || fail "Y or N answered a report that has OK alone"
xdotool key Tab Right
wait_focused "$crit" $OK
xdotool key space
wait_exit
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE after OK"
! grep -qx 'after 20' "$LOG" || fail "the program went on after a critical error"
# A key answers a report only if it went down while that report had the keyboard. Enter
# answers Yes as it goes down; held on, neither its repeats nor its release answer the next.
start_probe errors
wait_log ready
dlg=$(find_window '^Unhandled Error #5$')
wait_focus "$dlg"
hold_key Return
wait_log "after 10"
dlg2=$(find_window '^Unhandled Error #5$' "$dlg")
wait_focus "$dlg2"
sleep 1.5
let_go Return
sleep 0.5
! grep -qx 'after 11' "$LOG" || fail "Enter held from the report before answered the next"
# Space presses a button as it comes up: held down here, it has not answered yet. Y answers
# meanwhile, and Space, let go in the next report, does not answer that one.
hold_key space
sleep 0.5
! grep -qx 'after 11' "$LOG" || fail "Space answered as it went down"
xdotool key y
wait_log "after 11"
dlg3=$(find_window '^Unhandled Error #5$' "$dlg2")
wait_focus "$dlg3"
let_go space
sleep 0.5
! grep -qx 'after 12' "$LOG" || fail "Space held from the report before answered the next"
xdotool key n
wait_exit
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE after N"
# Alt+F4 in a report answers as its close button: No, and the program ends.
start_probe errors
wait_log ready
dlg=$(find_window '^Unhandled Error #5$')
wait_focus "$dlg"
xdotool key alt+F4
wait_exit
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE after Alt+F4"
! grep -qx 'after 10' "$LOG" || fail "Alt+F4 in the report went on with the next step"
echo "window_dialog: ok"
