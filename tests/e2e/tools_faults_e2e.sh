#!/usr/bin/env bash
# kxbackup and kxrestore as installed, with their own copy program, where a hostile or
# unlucky user puts them: odd folder names, a backup folder that is SAVE itself, a copy
# killed half way, two copies that cannot see each other, a full disk, a data folder path
# near the system's limit. Each case ends with the save files and the old backup whole,
# byte for byte.
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/tools.bash"

MOUNTS=()
faults_cleanup() {
  local m
  for m in "${MOUNTS[@]}"; do umount "$m" 2>/dev/null || umount -l "$m" 2>/dev/null || true; done
  kx_cleanup
}
trap faults_cleanup EXIT

mkdir -p "$T/home"
# Installed once, then copied into each game folder: some of their names cannot be
# install prefixes.
install_game "$T/installed" tools

# lay_out GAME DATA: the tools installed in GAME, two save files in SAVE and an older
# backup of them in DATA/KXSBD, each with bytes of its own.
lay_out() {
  mkdir -p "$1"
  cp -a "$T/installed/tools" "$1/"
  save_files "$1" "$2"
}
save_files() { # game data
  mkdir -p "$1/SAVE" "$2/KXSBD"
  printf '60,%s\r\n' "$RANDOM" >"$1/SAVE/CONFIG.CFG"
  head -c 3000 /dev/urandom >"$1/SAVE/HS.DAT"
  printf '30,%s\r\n' "$RANDOM" >"$2/KXSBD/CONFIG.CFG"
  head -c 2000 /dev/urandom >"$2/KXSBD/HS.DAT"
}

# fingerprint FOLDER: every name below it, and the bytes of every file.
fingerprint() {
  (cd "$1" && find . -mindepth 1 \( -type f -exec sha1sum {} + -o -printf '%y %p\n' \)) | sort
}

# run_tool_only GAME TOOL DATA [ERROR KEY...]: runs the tool from elsewhere, answers each
# window "Unhandled Error #ERROR" with the next key and expects exit code 0.
run_tool_only() {
  local game=$1 tool=$2 data=$3 error=${4:-} key wid=none
  shift $(($# < 4 ? $# : 4))
  no_window '^Unhandled Error #'
  start / env HOME="$T/home" XDG_DATA_HOME="$data" "$game/tools/$tool"
  for key in "$@"; do
    wid=$(find_window "^Unhandled Error #$error\$" "$wid")
    # The window closes on the press; a key left down would answer nothing in the next one.
    xdotool keydown --window "$wid" "$key" keyup "$key"
  done
  wait_end 30 || fail "$tool did not end"
  [ "$CODE" = 0 ] || fail "$tool ended with $CODE"
}

# run_tool: the same, then waits for the copies the tool started.
run_tool() {
  run_tool_only "$@"
  wait_copies "$1"
}

same() { # file expected
  cmp -s "$1" "$2" || fail "${1#"$T"/} does not hold the bytes of ${2#"$T"/}"
}

# --- paths the copy command cannot carry --------------------------------------------------
# Each: tool, game folder, data folder below the case's folder. The tool reports 64 at both
# copy steps; Y to each; nothing changes, not even where the quotes or backslashes would
# lead once dropped or read as separators.
n=0
while IFS='|' read -r tool game data; do
  n=$((n + 1))
  step "$tool with game folder [$game] and data folder [$data] refuses the copies"
  C="$T/carry $n"
  lay_out "$C/$game" "$C/$data"
  # Where the paths lead with their quotes dropped or their backslashes read as separators.
  for other in "$C/${game//\"/}" "$C/${data//\"/}" "$C/${game//\\//}" "$C/${data//\\//}"; do
    [ -e "$other" ] || save_files "$other" "$other"
  done
  before=$(fingerprint "$C" | grep -v '/tools/')
  run_tool "$C/$game" "$tool" "$C/$data" 64 y y
  [ "$(fingerprint "$C" | grep -v '/tools/')" = "$before" ] || fail "$tool changed files"
done <<'EOF'
kxbackup|my "game"|data
kxbackup|game|da"ta
kxbackup|ga\me|data
kxrestore|game "1"|data
kxrestore|game|"data"
kxrestore|my\game|data
EOF

# --- a failed folder change ----------------------------------------------------------------
for tool in kxbackup kxrestore; do
  step "$tool without SAVE: Y on the report ends it without touching the game folder"
  C="$T/no save $tool"
  lay_out "$C/game" "$C/data"
  rm -r "$C/game/SAVE"
  printf 'not a save file' >"$C/game/CONFIG.CFG"
  printf 'nor this' >"$C/game/HS.DAT"
  before=$(fingerprint "$C" | grep -v '/tools/')
  run_tool "$C/game" "$tool" "$C/data" 76 y
  [ "$(fingerprint "$C" | grep -v '/tools/')" = "$before" ] || fail "$tool changed files"
done

# --- the backup folder is SAVE itself -------------------------------------------------------
step "KXSBD a symbolic link to SAVE: both tools leave the save files as they are"
C="$T/linked"
lay_out "$C/game" "$C/data"
rm -r "$C/data/KXSBD"
ln -s "$C/game/SAVE" "$C/data/KXSBD"
before=$(fingerprint "$C/game/SAVE")
inodes=$(stat -c '%n %i' "$C/game/SAVE"/*)
for tool in kxbackup kxrestore kxbackup; do
  run_tool "$C/game" "$tool" "$C/data"
  [ "$(fingerprint "$C/game/SAVE")" = "$before" ] || fail "$tool changed SAVE through the link"
  [ "$(stat -c '%n %i' "$C/game/SAVE"/*)" = "$inodes" ] || fail "$tool replaced a file with itself"
done

# --- a copy killed half way -----------------------------------------------------------------
step "kxrestore's copy of a large HS.DAT killed half way: SAVE keeps its file; the next copy clears up"
C="$T/killed"
lay_out "$C/game" "$C/data"
cp "$C/game/SAVE/HS.DAT" "$T/old scores"
truncate -s 512M "$C/data/KXSBD/HS.DAT"  # sparse: quick to make, long to copy
run_tool_only "$C/game" kxrestore "$C/data"
deadline=$((SECONDS + 60))
temporary=""
while [ -z "$temporary" ]; do
  for f in "$C/game/SAVE"/.HS.DAT.XCOPY-*; do [ -e "$f" ] && temporary=$f; done
  [ -n "$temporary" ] && break
  [ -n "$(copies_running "$C/game")" ] || fail "the copy ended before it could be killed"
  [ $SECONDS -lt $deadline ] || fail "no temporary file showed"
  sleep 0.02
done
pid=${temporary##*.XCOPY-}
pid=${pid%-*}
[ "$(readlink "/proc/$pid/exe")" = "$C/game/tools/XCOPY" ] || fail "$temporary is not being written by our copy"
kill -KILL "$pid"
wait_copies "$C/game"
[ -e "$temporary" ] || fail "the copy was not killed half way"
same "$C/game/SAVE/HS.DAT" "$T/old scores"
same "$C/game/SAVE/CONFIG.CFG" "$C/data/KXSBD/CONFIG.CFG"
head -c 5000 /dev/urandom >"$C/data/KXSBD/HS.DAT"
run_tool "$C/game" kxrestore "$C/data"
same "$C/game/SAVE/HS.DAT" "$C/data/KXSBD/HS.DAT"
folder_is "$C/game/SAVE" CONFIG.CFG HS.DAT
rm "$C/data/KXSBD/HS.DAT"

# --- a live copy that another copy cannot see ------------------------------------------------
# The first copy's rename is held back 5 s (strace delays the call) while a second copy into
# the same folder runs in a pid namespace of its own, where the first one's pid names no
# process. The second must leave the first one's temporary file alone, and the first must
# still put its file in place.
if ! unshare --pid --fork --mount-proc true 2>/dev/null; then
  echo "SKIP: a copy in another pid namespace: this machine does not let us make one"
elif ! strace -qq -o /dev/null true 2>/dev/null; then
  echo "SKIP: a copy in another pid namespace: strace is missing or may not trace here"
else
  step "a copy in another pid namespace leaves a live copy's temporary file alone"
  C="$T/namespaces"
  mkdir -p "$C/first" "$C/second" "$C/destination"
  head -c 3000 /dev/urandom >"$C/first/HS.DAT"
  head -c 2000 /dev/urandom >"$C/second/HS.DAT"
  printf 'old scores' >"$C/destination/HS.DAT"
  xcopy="$T/installed/tools/XCOPY"
  start / strace -f -qq -o /dev/null -e inject=rename,renameat,renameat2:delay_enter=5000000 \
    "$xcopy" /Y /A "$C/first/HS.DAT" "$C/destination"
  first=$PID
  deadline=$((SECONDS + 30))
  temporary=""
  while [ -z "$temporary" ]; do
    for f in "$C/destination"/.HS.DAT.XCOPY-*; do [ -e "$f" ] && temporary=$f; done
    [ -n "$temporary" ] && break
    kill -0 "$first" 2>/dev/null || fail "the first copy ended before it made its temporary file"
    [ $SECONDS -lt $deadline ] || fail "the first copy made no temporary file"
    sleep 0.02
  done
  unshare --pid --fork --mount-proc "$xcopy" /Y /A "$C/second/HS.DAT" "$C/destination" ||
    fail "the copy in another pid namespace failed"
  kill -0 "$first" 2>/dev/null || fail "the first copy was not held back long enough for the check"
  [ -e "$temporary" ] || fail "the copy in another pid namespace removed a live copy's temporary file"
  same "$C/destination/HS.DAT" "$C/second/HS.DAT"
  wait_end 30 || fail "the first copy did not end"
  [ "$CODE" = 0 ] || fail "the first copy ended with $CODE"
  same "$C/destination/HS.DAT" "$C/first/HS.DAT"
  folder_is "$C/destination" HS.DAT
fi

# --- a full disk ----------------------------------------------------------------------------
# The destination on a 16 KB file system filled to the last byte: no copy fits.
for tool in kxbackup kxrestore; do
  C="$T/full $tool"
  mkdir -p "$C/game/SAVE" "$C/data/KXSBD"
  target="$C/data/KXSBD"
  [ "$tool" = kxbackup ] || target="$C/game/SAVE"
  if ! mount -t tmpfs -o size=16k,mode=755 tmpfs "$target" 2>/dev/null; then
    echo "SKIP: a full destination disk with $tool: this machine does not let us mount a tmpfs"
    continue
  fi
  MOUNTS+=("$target")
  step "$tool into a full disk keeps the old files"
  lay_out "$C/game" "$C/data"
  head -c 100000 /dev/zero >"$target/filler" 2>/dev/null || true
  before=$(fingerprint "$target")
  run_tool "$C/game" "$tool" "$C/data"
  [ "$(fingerprint "$target")" = "$before" ] || fail "$tool changed files on the full disk"
  umount "$target"
  MOUNTS=()
done

# --- a data folder path near the system's limit ---------------------------------------------
step "a data folder path of 4070 characters: both tools copy whole"
C="$T/long"
DATA="$C/data"
while [ ${#DATA} -lt 4070 ]; do
  room=$((4070 - ${#DATA}))
  if [ $room -le 201 ]; then part=$((room - 1)); else part=$((room - 3 < 200 ? room - 3 : 200)); fi
  DATA="$DATA/$(head -c "$part" /dev/zero | tr '\0' d)"
done
[ ${#DATA} = 4070 ] || fail "the data folder path is ${#DATA} characters"
lay_out "$C/game" "$DATA"
run_tool "$C/game" kxbackup "$DATA"
same "$DATA/KXSBD/CONFIG.CFG" "$C/game/SAVE/CONFIG.CFG"
same "$DATA/KXSBD/HS.DAT" "$C/game/SAVE/HS.DAT"
folder_is "$DATA/KXSBD" CONFIG.CFG HS.DAT
head -c 4000 /dev/urandom >"$DATA/KXSBD/HS.DAT"
run_tool "$C/game" kxrestore "$DATA"
same "$C/game/SAVE/HS.DAT" "$DATA/KXSBD/HS.DAT"
same "$C/game/SAVE/CONFIG.CFG" "$DATA/KXSBD/CONFIG.CFG"
folder_is "$C/game/SAVE" CONFIG.CFG HS.DAT

echo "tools under faults: every check passed"
