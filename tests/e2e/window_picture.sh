#!/usr/bin/env bash
# The real window shows the frames the program draws: at twice the size in the 640x400
# window, and at the largest size that keeps the shape in full screen, with black bars.
# Without a display the program ends with exit code 1.
source "$(dirname "$0")/desktop/lib.sh"

# --- windowed ----------------------------------------------------------------------------
start_probe draw "$WORK/expected.ppm"
wait_log ready
# The program runs in its executable's folder, wherever it was started from.
want_folder=$(cd "$(dirname "$PROBE")" && pwd -P)
grep -qxF "folder $want_folder" "$LOG" || fail "the program did not run in $want_folder"
id=$(find_window '^Untitled$')
[ "$(xdotool getwindowname "$id")" = "Untitled" ] || fail "the window is not titled Untitled"
geometry "$id"
[ "$WIDTH" = 640 ] && [ "$HEIGHT" = 400 ] || fail "window is ${WIDTH}x${HEIGHT}, not 640x400"
# Moved into view: the window redraws its last frame where it now is.
xdotool windowmove --sync "$id" 40 30
sleep 0.3
screenshot
convert "$WORK/expected.ppm" -sample 200% "$WORK/expected2x.png"
n=$(region_differs 640 400 40 30 "$WORK/expected2x.png")
[ "$n" = 0 ] || fail "windowed picture differs from the frame at 2x in $n pixels"
"$WM_CLOSE" "$id"
wait_exit
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE after closing the window"

# --- full screen with square pixels -------------------------------------------------------
start_probe full
wait_log ready
id=$(find_window '^Untitled$')
read -r SCREEN_W SCREEN_H < <(xdotool getdisplaygeometry)
deadline=$((SECONDS + 10))
for (( ; ; )); do
  geometry "$id"
  [ "$WIDTH" = "$SCREEN_W" ] && [ "$HEIGHT" = "$SCREEN_H" ] && [ "$X" = 0 ] && [ "$Y" = 0 ] && break
  [ $SECONDS -lt $deadline ] || fail "full screen window is ${WIDTH}x${HEIGHT}+$X+$Y on a ${SCREEN_W}x${SCREEN_H} screen"
  sleep 0.05
done
sleep 0.3
screenshot
# The largest picture of 320x200's shape that fits, centred.
if [ $((SCREEN_W * 200)) -le $((SCREEN_H * 320)) ]; then
  PW=$SCREEN_W; PH=$(((SCREEN_W * 200 + 160) / 320))
else
  PH=$SCREEN_H; PW=$(((SCREEN_H * 320 + 100) / 200))
fi
PX=$(((SCREEN_W - PW) / 2)); PY=$(((SCREEN_H - PH) / 2))
convert "$WORK/expected.ppm" -sample "${PW}x${PH}!" "$WORK/expected_full.png"
n=$(region_differs "$PW" "$PH" "$PX" "$PY" "$WORK/expected_full.png")
[ "$n" = 0 ] || fail "full-screen picture differs in $n pixels (expected ${PW}x${PH}+$PX+$PY)"
if [ "$PY" -gt 0 ]; then
  [ "$(region_max "$SCREEN_W" "$PY" 0 0)" = 0 ] || fail "the bar above the picture is not black"
  [ "$(region_max "$SCREEN_W" $((SCREEN_H - PY - PH)) 0 $((PY + PH)))" = 0 ] || fail "the bar below is not black"
fi
if [ "$PX" -gt 0 ]; then
  [ "$(region_max "$PX" "$SCREEN_H" 0 0)" = 0 ] || fail "the bar left of the picture is not black"
fi
"$WM_CLOSE" "$id"
wait_exit
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE after closing the full-screen window"

# --- no display ----------------------------------------------------------------------------
rc=0
env -u DISPLAY timeout 30 "$PROBE" draw "$LOG" >"$WORK/probe.out" 2>&1 || rc=$?
[ "$rc" = 1 ] || fail "without a display the exit code is $rc, not 1"

# A display without multisampling: Mesa's softpipe renderer offers none.
rm -f "$LOG"
rc=0
GALLIUM_DRIVER=softpipe timeout 10 "$PROBE" draw "$LOG" >"$WORK/probe.out" 2>&1 || rc=$?
if grep -qx ready "$LOG" 2>/dev/null; then
  echo "window_picture: softpipe offers multisampling here; that case is not checked"
else
  [ "$rc" = 1 ] || fail "without multisampling the exit code is $rc, not 1"
  grep -q 'multisampling' "$WORK/probe.out" || fail "no word on the missing display mode"
fi
echo "window_picture: ok"
