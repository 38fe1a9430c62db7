#!/usr/bin/env bash
# Installing again over a played game: the player's CONFIG.CFG and HS.DAT stay byte for byte,
# whatever the time stamps of either side, while DATA and the programs are brought up to
# date; a save file that is missing is put in as shipped.
source "$(dirname "$0")/lib/common.bash"

SHIPPED="$KX_BINARY_DIR/assets/SAVE"
[ -f "$SHIPPED/CONFIG.CFG" ] && [ -f "$SHIPPED/HS.DAT" ] || fail "the shipped saves were not built"
GAME="$T/My Game"
PLAYED_CFG=$'30,0\r\n'
PLAYED_HS=$'1234,0,0,"ALICE","",""," [ON EASY]","",""\r\n'

same() { cmp -s "$1" "$2" || fail "${1#"$T"/} differs from ${2#"$KX_BINARY_DIR"/}"; }
holds() { [ "$(cat "$1"; echo .)" = "$2." ] || fail "${1#"$T"/} holds [$(cat "$1")], not [$2]"; }
install_logged() { cmake --install "$KX_BINARY_DIR" --prefix "$1" >"$T/install.log" || fail "install into $1 failed"; }
play() { printf '%s' "$PLAYED_CFG" >"$GAME/SAVE/CONFIG.CFG"; printf '%s' "$PLAYED_HS" >"$GAME/SAVE/HS.DAT"; }

step "a first install puts in the shipped saves"
install_logged "$GAME"
same "$GAME/SAVE/CONFIG.CFG" "$SHIPPED/CONFIG.CFG"
same "$GAME/SAVE/HS.DAT" "$SHIPPED/HS.DAT"

# The build's files newer than the installed ones, or the other way round, and DATA and a
# program damaged: the install has reason to copy everything.
for stamps in "player's older" "player's newer"; do
  step "installing again keeps the played saves ($stamps) and updates DATA and the programs"
  play
  if [ "$stamps" = "player's older" ]; then
    touch -d '2001-01-01' "$GAME/SAVE/CONFIG.CFG" "$GAME/SAVE/HS.DAT"
    touch "$SHIPPED/CONFIG.CFG" "$SHIPPED/HS.DAT"
  else
    touch -d '+1 day' "$GAME/SAVE/CONFIG.CFG" "$GAME/SAVE/HS.DAT"
  fi
  printf 'damaged' >"$GAME/DATA/KXLOGO"
  printf 'damaged' >"$GAME/tools/kxreset"
  install_logged "$GAME"
  holds "$GAME/SAVE/CONFIG.CFG" "$PLAYED_CFG"
  holds "$GAME/SAVE/HS.DAT" "$PLAYED_HS"
  same "$GAME/DATA/KXLOGO" "$KX_BINARY_DIR/DATA/KXLOGO"
  cmp -s "$GAME/tools/kxreset" "$KX_BINARY_DIR/tools/kxreset" || fail "tools/kxreset was not updated"
  grep -q "Keeping: $GAME/SAVE/HS.DAT" "$T/install.log" || fail "the install did not say it kept HS.DAT"
done

step "a missing save file is put in as shipped, the other one kept"
rm "$GAME/SAVE/HS.DAT"
install_logged "$GAME"
same "$GAME/SAVE/HS.DAT" "$SHIPPED/HS.DAT"
holds "$GAME/SAVE/CONFIG.CFG" "$PLAYED_CFG"
rm -r "$GAME/SAVE"
install_logged "$GAME"
same "$GAME/SAVE/CONFIG.CFG" "$SHIPPED/CONFIG.CFG"
same "$GAME/SAVE/HS.DAT" "$SHIPPED/HS.DAT"

step "saves linked elsewhere stay links, their files untouched"
mkdir "$T/synced"
printf '%s' "$PLAYED_HS" >"$T/synced/HS.DAT"
ln -sf "$T/synced/HS.DAT" "$GAME/SAVE/HS.DAT"
ln -sf "$T/synced/gone.CFG" "$GAME/SAVE/CONFIG.CFG"  # a link whose file is not there (yet)
install_logged "$GAME"
[ -L "$GAME/SAVE/HS.DAT" ] && [ -L "$GAME/SAVE/CONFIG.CFG" ] || fail "a linked save was replaced"
holds "$T/synced/HS.DAT" "$PLAYED_HS"
[ ! -e "$T/synced/gone.CFG" ] || fail "the install wrote through a link"

step "a staged install (DESTDIR) looks at the staged folder"
STAGE="$T/stage"
PREFIX="/kx-staged-$$/korvanthex"  # a folder that is nowhere on this machine
DESTDIR="$STAGE" install_logged "$PREFIX"
same "$STAGE$PREFIX/SAVE/HS.DAT" "$SHIPPED/HS.DAT"
printf '%s' "$PLAYED_HS" >"$STAGE$PREFIX/SAVE/HS.DAT"
DESTDIR="$STAGE" install_logged "$PREFIX"
holds "$STAGE$PREFIX/SAVE/HS.DAT" "$PLAYED_HS"
[ ! -e "${PREFIX%/*}" ] || fail "the staged install wrote outside its stage"

# Where cmake puts a staged install: a relative prefix is taken from the folder the install
# runs in, then DESTDIR goes in front (itself from that folder when relative, with its back
# slashes made forward, a leading ~ made $HOME and ~user that user's home). The saves must be
# looked for there.
step "staged installs with every form of DESTDIR and prefix keep the played saves"
RUN="$T/run/here"  # the folder the install runs in
ABS="/kx-staged-$$/korvanthex"
STAGED=(
  # what | DESTDIR | prefix | where the game lands
  "no DESTDIR, relative prefix||../relp|$T/run/relp"
  "absolute DESTDIR, relative prefix|$T/stage|relp|$T/stage$RUN/relp"
  "absolute DESTDIR, ./ prefix|$T/stage|./relp|$T/stage$RUN/relp"
  "absolute DESTDIR, ../ prefix|$T/stage|../relp|$T/stage$T/run/relp"
  "absolute DESTDIR, prefix with a trailing slash|$T/stage|relp/|$T/stage$RUN/relp"
  "DESTDIR with doubled and trailing slashes|$T//stage//|./relp/|$T/stage$RUN/relp"
  "relative DESTDIR, absolute prefix|stage|$ABS|$RUN/stage$ABS"
  "relative DESTDIR, relative prefix|stage|relp|$RUN/stage$RUN/relp"
  "../ DESTDIR with a trailing slash, ../ prefix|../stage/|../relp|$T/run/stage$T/run/relp"
  "DESTDIR under ~|~/stage|relp|$T/home/stage$RUN/relp"
  "DESTDIR with a back slash|st\\age|relp|$RUN/st/age$RUN/relp"
)
# ~user names a user's home from the password database, not $HOME: this user's, where a
# folder of the test's own can be made and removed.
ME=$(id -un)
MY_HOME=$(getent passwd "$ME" | cut -d: -f6)
USER_STAGE="$MY_HOME/kx-stage-$$"
if [ -n "$MY_HOME" ] && [ -w "$MY_HOME" ] && [ "$MY_HOME" != "$T/home" ]; then
  trap 'rm -rf "$USER_STAGE"; kx_cleanup' EXIT
  STAGED+=(
    "DESTDIR under ~user, absolute prefix|~$ME/kx-stage-$$|$ABS|$USER_STAGE$ABS"
    "DESTDIR under ~user with a trailing slash, relative prefix|~$ME/kx-stage-$$/|relp|$USER_STAGE$RUN/relp"
  )
else
  echo "    (no ~user rows: $ME's home '$MY_HOME' cannot take a stage)"
fi
staged_install() {
  (cd "$RUN" && env -u DESTDIR HOME="$T/home" ${destdir:+DESTDIR="$destdir"} \
    cmake --install "$KX_BINARY_DIR" --prefix "$prefix") >"$T/install.log" 2>&1 ||
    fail "$what: the install failed: $(cat "$T/install.log")"
}
for row in "${STAGED[@]}"; do
  IFS='|' read -r what destdir prefix game <<<"$row"
  echo "    $what: DESTDIR=[$destdir] --prefix [$prefix]"
  rm -rf "$T/run" "$T/home" "$T/stage" "$USER_STAGE"
  mkdir -p "$RUN" "$T/home"
  staged_install
  [ -f "$game/DATA/KXLOGO" ] || fail "$what: the game is not in ${game#"$T"/}"
  same "$game/SAVE/HS.DAT" "$SHIPPED/HS.DAT"
  printf '%s' "$PLAYED_CFG" >"$game/SAVE/CONFIG.CFG"
  printf '%s' "$PLAYED_HS" >"$game/SAVE/HS.DAT"
  staged_install
  holds "$game/SAVE/CONFIG.CFG" "$PLAYED_CFG"
  holds "$game/SAVE/HS.DAT" "$PLAYED_HS"
  [ ! -e "${ABS%/*}" ] || fail "$what: the staged install wrote outside its stage"
done

echo "installing over a played game: every check passed"
