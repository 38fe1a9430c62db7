#!/usr/bin/env bash
# kxreset, kxbackup and kxrestore as installed, on the test display: the files they write,
# the copies they start, their exit codes and the error window.
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/tools.bash"

# A game folder with the tools installed and an empty SAVE (the path has blanks).
GAME="$T/My Game"
install_game "$GAME" tools
for f in kxreset kxbackup kxrestore XCOPY; do
  [ -x "$GAME/tools/$f" ] || fail "tools/$f was not installed"
done
mkdir -p "$GAME/SAVE" "$T/home"

# Runs a tool from elsewhere, as a player would; it must end by itself with exit code 0.
run_tool() { # game-folder tool data-folder
  local code=0
  (cd / && HOME="$T/home" XDG_DATA_HOME="$3" timeout 60 "$1/tools/$2") || code=$?
  [ "$code" = 0 ] || fail "$2 exited with $code"
}

# Waits up to 15 s for a file to hold the bytes of another: the copies run after the tool.
wait_same() { # file expected
  for _ in $(seq 1 150); do
    if cmp -s "$1" "$2"; then return 0; fi
    sleep 0.1
  done
  fail "$1 does not hold the bytes of $2"
}

printf '0,0,0,"","","","","",""\r\n' >"$T/empty table"
[ "$(stat -c %s "$T/empty table")" = 25 ] || fail "the expected table is not 25 bytes"

step "kxreset over a long HS.DAT and over none, twice each"
DATA="$T/data home"
mkdir -p "$DATA"
head -c 200000 /dev/urandom >"$GAME/SAVE/HS.DAT"
for _ in 1 2; do
  run_tool "$GAME" kxreset "$DATA"
  cmp "$GAME/SAVE/HS.DAT" "$T/empty table" || fail "HS.DAT is not the empty table"
done
rm "$GAME/SAVE/HS.DAT"
for _ in 1 2; do
  run_tool "$GAME" kxreset "$DATA"
  cmp "$GAME/SAVE/HS.DAT" "$T/empty table" || fail "HS.DAT is not the empty table"
done
folder_is "$GAME/SAVE" HS.DAT

step "the first kxbackup creates KXSBD and both copies arrive"
printf '60,0\r\n' >"$GAME/SAVE/CONFIG.CFG"
printf '1234,50.5,1.234568E+07,"ALICE","BOB","","[ON EASY]","[ON HARD]",""\r\n' >"$GAME/SAVE/HS.DAT"
cp "$GAME/SAVE/CONFIG.CFG" "$T/config 1"
cp "$GAME/SAVE/HS.DAT" "$T/scores 1"
[ ! -e "$DATA/KXSBD" ] || fail "KXSBD is there before the first backup"
run_tool "$GAME" kxbackup "$DATA"
[ -d "$DATA/KXSBD" ] || fail "kxbackup did not create KXSBD"
wait_same "$DATA/KXSBD/CONFIG.CFG" "$T/config 1"
wait_same "$DATA/KXSBD/HS.DAT" "$T/scores 1"
folder_is "$DATA/KXSBD" CONFIG.CFG HS.DAT

step "a later kxbackup replaces the copies"
printf '30,2\r\n' >"$GAME/SAVE/CONFIG.CFG"
head -c 70000 /dev/urandom >"$GAME/SAVE/HS.DAT"
cp "$GAME/SAVE/CONFIG.CFG" "$T/config 2"
cp "$GAME/SAVE/HS.DAT" "$T/scores 2"
run_tool "$GAME" kxbackup "$DATA"
wait_same "$DATA/KXSBD/CONFIG.CFG" "$T/config 2"
wait_same "$DATA/KXSBD/HS.DAT" "$T/scores 2"
folder_is "$DATA/KXSBD" CONFIG.CFG HS.DAT

step "kxrestore brings them back"
printf '1,1\r\n' >"$GAME/SAVE/CONFIG.CFG"
cp "$T/empty table" "$GAME/SAVE/HS.DAT"
run_tool "$GAME" kxrestore "$DATA"
wait_same "$GAME/SAVE/CONFIG.CFG" "$T/config 2"
wait_same "$GAME/SAVE/HS.DAT" "$T/scores 2"
folder_is "$GAME/SAVE" CONFIG.CFG HS.DAT

step "kxrestore without a backup leaves SAVE as it was"
NO_BACKUP="$T/no backup"
mkdir -p "$NO_BACKUP"
run_tool "$GAME" kxrestore "$NO_BACKUP"
[ -d "$NO_BACKUP/KXSBD" ] || fail "kxrestore did not create KXSBD"
wait_copies "$GAME"
cmp "$GAME/SAVE/CONFIG.CFG" "$T/config 2" || fail "kxrestore without a backup changed CONFIG.CFG"
cmp "$GAME/SAVE/HS.DAT" "$T/scores 2" || fail "kxrestore without a backup changed HS.DAT"
folder_is "$GAME/SAVE" CONFIG.CFG HS.DAT

step "without SAVE each tool opens the error window, and N ends it with exit code 0"
BARE="$T/Bare Game"
install_game "$BARE" tools
for tool in kxreset kxbackup kxrestore; do
  # The window of the tool before may outlive its process for a moment.
  no_window '^Unhandled Error #76$'
  start / env HOME="$T/home" XDG_DATA_HOME="$DATA" "$BARE/tools/$tool"
  wid=$(find_window '^Unhandled Error #76$')
  [ -n "$(xdotool search --name '^Untitled$' 2>/dev/null)" ] || fail "$tool has no window \"Untitled\""
  # The window closes on the press: the release goes to whatever has the keyboard then. A
  # key left down would be a key held from before in the next box.
  xdotool keydown --window "$wid" n keyup n
  wait_end 10 || fail "$tool did not end after N"
  [ "$CODE" = 0 ] || fail "$tool ended with $CODE after N"
  folder_is "$BARE" tools
done
folder_is "$DATA/KXSBD" CONFIG.CFG HS.DAT

echo "tools end to end: every check passed"
