#!/usr/bin/env bash
# The programs read no arguments; the window system's own options go to freeglut as in any
# X program. kxreset works on the display that -display names, ends with exit code 1 when
# that display does not exist (writing nothing), and ignores arguments it does not know.
# A window opened with -geometry and -iconic takes both.
source "$(dirname "$0")/desktop/lib.sh"

GAME="$T/game"
install_game "$GAME" tools
mkdir -p "$GAME/SAVE" "$T/home"
printf '0,0,0,"","","","","",""\r\n' >"$T/empty table"

# A display number nobody serves.
unused=55
while [ -e "/tmp/.X11-unix/X$unused" ] || [ -e "/tmp/.X$unused-lock" ]; do unused=$((unused + 1)); done

# Each case: the DISPLAY variable, kxreset's arguments, the exit code wanted.
cases=(
  "$DISPLAY||0"
  ":$unused|-display $DISPLAY|0"
  "$DISPLAY|-display :$unused|1"
  ":$unused||1"
  "$DISPLAY|anything at all --help -x|0"
  "$DISPLAY|-geometry 1x1+0+0 -iconic -sync -gldebug --unknown|0"
)
for c in "${cases[@]}"; do
  IFS='|' read -r display args want <<<"$c"
  step "DISPLAY=$display kxreset ${args:-without arguments}"
  head -c 1000 /dev/urandom >"$GAME/SAVE/HS.DAT"
  cp "$GAME/SAVE/HS.DAT" "$T/before"
  code=0
  # shellcheck disable=SC2086  # the words of a case are separate arguments
  (cd / && DISPLAY=$display HOME="$T/home" XDG_DATA_HOME="$T/home" timeout 60 "$GAME/tools/kxreset" $args) \
    >"$T/out" 2>&1 || code=$?
  [ "$code" = "$want" ] || fail "kxreset $args on $display exited with $code, not $want: $(cat "$T/out")"
  if [ "$want" = 0 ]; then
    cmp -s "$GAME/SAVE/HS.DAT" "$T/empty table" || fail "kxreset $args did not empty the table"
  else
    cmp -s "$GAME/SAVE/HS.DAT" "$T/before" || fail "kxreset $args changed the table without a display"
  fi
done

step "a window with -display, -geometry, -iconic and an unknown argument"
real_display=$DISPLAY
DISPLAY=:$unused start_probe draw "" -display "$real_display" -geometry 300x200+10+20 -iconic --unknown
wait_log ready
id=$(find_window '^Untitled$')
info=$(xwininfo -id "$id")
grep -q 'Width: 300$' <<<"$info" || fail "the window is not 300 wide: $info"
grep -q 'Height: 200$' <<<"$info" || fail "the window is not 200 high: $info"
grep -q 'Absolute upper-left X: *10$' <<<"$info" || fail "the window is not at x 10: $info"
grep -q 'Absolute upper-left Y: *20$' <<<"$info" || fail "the window is not at y 20: $info"
xprop -id "$id" WM_HINTS | grep -q 'Initial state is Iconic State' || fail "the window does not start iconic"
"$WM_CLOSE" "$id"
wait_exit
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE"
echo "command_line: ok"
