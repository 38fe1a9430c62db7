#!/usr/bin/env bash
# Closing the window (its close button, Alt+F4, or while an error report is up) ends the
# program with exit code 0, and the files it left open are closed with their contents.
source "$(dirname "$0")/desktop/lib.sh"

check_data() {
  printf 'written before the close\r\n' >"$WORK/want"
  cmp -s "$WORK/data" "$WORK/want" || fail "the open file was not closed with its line: $(od -c "$WORK/data" | head -3)"
  rm -f "$WORK/data"
}

# The close button: the window manager's WM_DELETE_WINDOW.
start_probe close "$WORK/data"
wait_log ready
id=$(find_window '^Untitled$')
"$WM_CLOSE" "$id"
wait_exit
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE after the close button"
check_data
no_window '^Untitled$'

# Destroyed by another client (xdotool windowclose), with and without the audio device:
# the program ends as after the close button, closes its file and its audio device, and
# says nothing of X errors or of a device left open.
for mode in close close-audio; do
  start_probe "$mode" "$WORK/data"
  wait_log ready
  id=$(find_window '^Untitled$')
  xdotool windowclose "$id"
  wait_exit
  [ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE after the window was destroyed ($mode)"
  check_data
  ! grep -qiE 'X Error|device not closed' "$WORK/probe.out" ||
    fail "the program complained after its window was destroyed ($mode): $(cat "$WORK/probe.out")"
done

# Alt+F4, with no window manager to turn it into a close.
start_probe close "$WORK/data"
wait_log ready
id=$(find_window '^Untitled$')
focus "$id"
xdotool key alt+F4
wait_exit
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE after Alt+F4"
check_data

# Closed while a step is busy: the step's error is not reported (nobody answers here, so
# a report would hold the program up), and the program ends.
start_probe late
wait_log ready
id=$(find_window '^Untitled$')
focus "$id"
xdotool key alt+F4
wait_exit 10
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE after a close during a busy step"
! grep -qx 'after 30' "$LOG" || fail "the program went on after its window was closed"

# Closed while an error report waits for its answer: the report goes, the program ends
# without going on to its next step.
start_probe errors
wait_log ready
id=$(find_window '^Untitled$')
find_window '^Unhandled Error #5$' >/dev/null
"$WM_CLOSE" "$id"
wait_exit
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE after closing during a report"
! grep -qx 'after 10' "$LOG" || fail "the program went on after its window was closed"
no_window '^Unhandled Error #5$'

# Closing the report's own window answers it as No.
start_probe errors
wait_log ready
dlg=$(find_window '^Unhandled Error #5$')
"$WM_CLOSE" "$dlg"
wait_exit
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE after closing the report"
! grep -qx 'after 10' "$LOG" || fail "closing the report went on like Yes"
echo "window_close: ok"
