#!/usr/bin/env bash
# A boss fight in the installed game, driven by real keys: a game on hard, the hidden code
# for a boss typed at the quit prompt, the red "BOSS FIGHT!" banner, the boss at x 303, the
# boss track heard in what OpenAL Soft's wave output records, and Esc with "y" in the fight
# restarting the game at the title.
export ALSOFT_DRIVERS=wave
source "$(dirname "$0")/lib/common.bash"

on_fail() {
  keep_last_shot "$T/shot.png"
}

GAME="$T/game"
install_test_game "$GAME" boss-e2e

# tone_wav FILE HZ AMPLITUDE: one second of a sine, 16-bit mono at 44100 Hz.
tone_wav() {
  LC_ALL=C awk -v hz="$2" -v amp="$3" '
    function u16(v) { printf "%c%c", v % 256, int(v / 256) % 256 }
    function u32(v) { u16(v % 65536); u16(int(v / 65536)) }
    BEGIN {
      n = 44100
      printf "RIFF"; u32(36 + 2 * n); printf "WAVEfmt "; u32(16); u16(1); u16(1); u32(44100); u32(88200)
      u16(2); u16(16); printf "data"; u32(2 * n)
      for (i = 0; i < n; i++) {
        v = int(amp * sin(2 * 3.14159265358979 * hz * i / 44100))
        if (v < 0) v += 65536
        u16(v)
      }
    }' >"$1"
}
# A boss track that can be told apart in the recording: a 1000 Hz tone, looping.
tone_wav "$GAME/DATA/KXBF" 1000 20000

# The wave output: 16-bit stereo at 44100 Hz, into a file.
REC="$T/out.wav"
cat >"$T/alsoft.conf" <<EOF
[general]
drivers=wave
channels=stereo
sample-type=int16
frequency=44100
output-limiter=false
dither=false
hrtf=false
stereo-mode=speakers

[wave]
file=$REC
EOF
export ALSOFT_CONF="$T/alsoft.conf"

# tone_share: of the last second recorded but a quarter, the share of the left channel's
# power that lies at 1000 Hz (1 for the tone alone, near 0 without it).
tone_share() {
  local size skip
  size=$(stat -c %s "$REC")
  skip=$(((size - 44100 * 4 * 5 / 4) / 4 * 4))
  [ "$skip" -gt 0 ] || fail "the wave output recorded too little ($size bytes)"
  dd if="$REC" iflag=skip_bytes,count_bytes skip="$skip" count=$((44100 * 4)) bs=65536 status=none |
    od -An -v -td2 -w4 |
    awk 'BEGIN { w = 2 * 3.14159265358979 * 1000 / 44100; c = 2 * cos(w) }
         { x = $1; s = x + c * s1 - s2; s2 = s1; s1 = s; e += x * x; n++ }
         END { p = s1 * s1 + s2 * s2 - c * s1 * s2; printf "%.3f\n", (e > 0 ? 2 * p / (n * e) : 0) }'
}

# share_is WHEN TEST FAILURE: the share of 1000 Hz now must pass the awk test on s.
share_is() {
  local share
  share=$(tone_share)
  echo "share of 1000 Hz $1: $share"
  awk -v s="$share" "BEGIN { exit !($2) }" || fail "$3 ($share)"
}

declare -A RGB=(
  [grey]="#BFBFBF"    # the maker's notice
  [cyan]="#00BFBF"    # the prompts, "Press [ENTER]"
  [yellow]="#FFFF00"  # the menus' headings
  [red]="#BF0000"     # "BOSS FIGHT!" and the fight's status line
  [ship]="#E8344A"    # the stripe along the ship's body
  [boss]="#8E4CB8"    # a purple only the boss has; its leftmost is the boss's column 3
)
# Screenshots are taken down to one pixel per pixel of the game's screen (it fills the
# display's width with square pixels, without smoothing), then counted by colour.
declare -A COUNT
shoot() {
  import -window root "$T/shot.png"
  convert "$T/shot.png" -sample "$((320 * 100 / DISPLAY_W))%" "$T/small.png"
  convert "$T/small.png" -format %c histogram:info: >"$T/hist.txt"
  local c
  for c in "${!RGB[@]}"; do
    COUNT[$c]=$(awk -v hex="${RGB[$c]}" '$0 ~ hex { n += $1 } END { print n + 0 }' "$T/hist.txt")
  done
}
# The leftmost column of a colour on the game's screen.
left_of() {
  convert "$T/small.png" -alpha off -fill black +opaque "${RGB[$1]}" -fill white -opaque "${RGB[$1]}" \
    -format '%@' info: 2>/dev/null | awk -F+ '{ print $2 }'
}
DISPLAY_W=$(xdpyinfo | awk '/dimensions:/ { split($2, d, "x"); print d[1] }')

step "a game on hard"
to_difficulty_menu "$GAME"
wid=$WID
title_cyan=$TITLE_CYAN
xdotool key 3
wait_for "music menu" 10 '[ "${COUNT[yellow]}" -gt 0 ]'
xdotool key 1
wait_for "the ship in play" 20 '[ "${COUNT[ship]}" -gt 0 ] && [ "${COUNT[yellow]}" = 0 ]'
sleep 2
share_is "in play" "s < 0.3" "the game track already sounds like the boss track"

step "the hidden code for a boss at the quit prompt"
xdotool key Escape
wait_for "quit prompt" 10 '[ "${COUNT[cyan]}" -gt 0 ]'
prompt_cyan=${COUNT[cyan]}
xdotool type --delay 80 "vorpa"
xdotool key Return
wait_for "code prompt" 10 '[ "${COUNT[cyan]}" -gt $((prompt_cyan * 5 / 4)) ]'
xdotool type --delay 80 "wimbercot"
xdotool key Return

step "the banner and the boss"
# The banner alone on a cleared screen: red text, no ship, no boss yet.
wait_for "\"BOSS FIGHT!\" banner" 10 '[ "${COUNT[red]}" -gt 0 ] && [ "${COUNT[ship]}" = 0 ] && [ "${COUNT[boss]}" = 0 ]'
no_error_window
wait_for "the boss" 10 '[ "${COUNT[boss]}" -gt 0 ]'
for _ in 1 2 3; do
  shoot
  [ "${COUNT[boss]}" -gt 0 ] || fail "the boss is not on this frame"
  bx=$(($(left_of boss) - 3))
  [ "$bx" = 303 ] || fail "the boss stands at x $bx, not 303"
  sleep 0.2
done

step "the boss track in the wave output"
sleep 2
share_is "in the fight" "s > 0.7" "the boss track is not heard"

step "Esc and \"y\" in the fight restart the game at the title"
xdotool key Escape
wait_for "quit prompt in the fight" 10 '[ "${COUNT[cyan]}" -gt 0 ]'
xdotool key y
xdotool key Return
# Without the intro: the title with "Press [ENTER]" alone in its colour, no boss.
wait_for "title screen" 15 '[ "${COUNT[cyan]}" = "$title_cyan" ] && [ "${COUNT[boss]}" = 0 ] && [ "${COUNT[red]}" = 0 ]'
no_error_window
kill -0 "$PID" 2>/dev/null || fail "the game ended instead of restarting"
"$WM_CLOSE" "$wid"
wait_end || fail "the game did not end when its window was closed"
[ "$CODE" = 0 ] || fail "the game ended with $CODE after its window was closed"

echo "boss fight end to end: every check passed"
