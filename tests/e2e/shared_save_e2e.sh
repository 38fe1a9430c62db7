#!/usr/bin/env bash
# kxreset as installed, run by players who share SAVE through its group, and over an HS.DAT
# that is a link (a synced folder, say): the table keeps its group and mode, so every
# player of the group may still write it, and a link is written through and stays.
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/tools.bash"

if [ "$(id -u)" != 0 ]; then
  echo "SKIP: shared saves: only root can run kxreset as the players"
  exit 0
fi

SHARED=2000
# The temporary folder is 0700: the players must get in.
chmod 755 "$T"
GAME="$T/game"
install_game "$GAME" tools
mkdir -p "$GAME/SAVE" "$T/home"
chmod 1777 "$T/home"
printf '0,0,0,"","","","","",""\r\n' >"$T/empty table"

# share FOLDER: the group may write in it.
share() {
  mkdir -p "$1"
  chown "root:$SHARED" "$1"
  chmod 775 "$1"
}

# reset_as UID: kxreset run from elsewhere by that player, in the shared group; it must end
# by itself with exit code 0.
reset_as() {
  start / setpriv --reuid="$1" --regid="$1" --groups="$SHARED" env HOME="$T/home" "$GAME/tools/kxreset"
  if ! wait_end 30; then
    fail "kxreset as $1 did not end: $(xdotool search --name '^Unhandled Error' getwindowname 2>/dev/null || true)"
  fi
  [ "$CODE" = 0 ] || fail "kxreset as $1 ended with $CODE"
}

owner_and_mode() { stat -c '%u:%g %a' "$1"; }

share "$GAME/SAVE"
HS="$GAME/SAVE/HS.DAT"

step "players of SAVE's group take turns at resetting a table of mode 664"
printf 'old scores\r\n' >"$HS"
chown "1002:$SHARED" "$HS"
chmod 664 "$HS"
for player in 1001 1002 1001; do
  printf 'old scores\r\n' >"$HS"
  reset_as "$player"
  cmp -s "$HS" "$T/empty table" || fail "kxreset as $player did not write the empty table"
  [ "$(owner_and_mode "$HS")" = "$player:$SHARED 664" ] ||
    fail "after kxreset as $player HS.DAT is $(owner_and_mode "$HS"), not $player:$SHARED 664"
  folder_is "$GAME/SAVE" HS.DAT
done

# Each: what the link says, and whether its file is there before the reset.
share "$T/synced"
while IFS='|' read -r to there; do
  step "HS.DAT a link to [$to], its file there: $there"
  rm -f "$HS" "$T/synced/HS.DAT"
  if [ "$there" = yes ]; then
    printf 'old scores\r\n' >"$T/synced/HS.DAT"
    chown "1002:$SHARED" "$T/synced/HS.DAT"
    chmod 664 "$T/synced/HS.DAT"
  fi
  ln -s "$to" "$HS"
  reset_as 1001
  [ -L "$HS" ] || fail "HS.DAT is no longer a link"
  [ "$(readlink "$HS")" = "$to" ] || fail "HS.DAT now links to $(readlink "$HS")"
  cmp -s "$T/synced/HS.DAT" "$T/empty table" || fail "the linked file does not hold the empty table"
  if [ "$there" = yes ]; then
    [ "$(owner_and_mode "$T/synced/HS.DAT")" = "1001:$SHARED 664" ] ||
      fail "the linked file is $(owner_and_mode "$T/synced/HS.DAT"), not 1001:$SHARED 664"
  fi
  folder_is "$GAME/SAVE" HS.DAT
  folder_is "$T/synced" HS.DAT
done <<EOF
../../synced/HS.DAT|yes
../../synced/HS.DAT|no
$T/synced/HS.DAT|no
EOF

echo "shared saves: every check passed"
