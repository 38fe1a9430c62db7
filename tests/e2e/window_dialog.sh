#!/usr/bin/env bash
# An error left by a step opens the report window "Unhandled Error #5" while the game
# window keeps its last frame. Y and a click on Yes go on with the next step; N ends the
# program with exit code 0. A critical error offers OK alone.
source "$(dirname "$0")/desktop/lib.sh"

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
# N: No ends the program.
dlg3=$(find_window '^Unhandled Error #5$' "$dlg2")
wait_focus "$dlg3"
xdotool key n
wait_exit
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE after No"
! grep -qx 'after 12' "$LOG" || fail "No went on with the next step"

# A critical error: Y and N do nothing, Enter is OK and the program ends.
start_probe critical
wait_log ready
crit=$(find_window '^Critical Error #300$')
wait_focus "$crit"
xdotool key y n
sleep 0.5
kill -0 "$PROBE_PID" 2>/dev/null || fail "Y or N answered a report that has OK alone"
xdotool key Return
wait_exit
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE after OK"
! grep -qx 'after 20' "$LOG" || fail "the program went on after a critical error"
echo "window_dialog: ok"
