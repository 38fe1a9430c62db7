#!/usr/bin/env bash
# The programs ignore their command line: window-system options that freeglut would act on
# (another display, a geometry, iconic) change nothing. kxreset with them does what it does
# without them, on the test display, and ends with exit code 0.
source "$(dirname "$0")/lib/common.bash"

GAME="$T/game"
install_game "$GAME" tools
mkdir -p "$GAME/SAVE" "$T/home"
printf '0,0,0,"","","","","",""\r\n' >"$T/empty table"

# A display number nobody serves: a program that took -display from its arguments would
# fail to open it and end with exit code 1.
unused=55
while [ -e "/tmp/.X11-unix/X$unused" ] || [ -e "/tmp/.X$unused-lock" ]; do unused=$((unused + 1)); done

cases=(
  ""
  "-display :$unused"
  "-display :$unused -geometry 1x1+0+0 -iconic -sync -gldebug"
  "-direct -indirect"
  "anything at all --help"
)
for args in "${cases[@]}"; do
  step "kxreset ${args:-without arguments}"
  head -c 1000 /dev/urandom >"$GAME/SAVE/HS.DAT"
  code=0
  # shellcheck disable=SC2086  # the words of a case are separate arguments
  (cd / && HOME="$T/home" XDG_DATA_HOME="$T/home" timeout 60 "$GAME/tools/kxreset" $args) >"$T/out" 2>&1 || code=$?
  [ "$code" = 0 ] || fail "kxreset $args exited with $code: $(cat "$T/out")"
  cmp -s "$GAME/SAVE/HS.DAT" "$T/empty table" || fail "kxreset $args did not empty the table"
done
echo "command_line: ok"
