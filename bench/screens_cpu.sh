#!/usr/bin/env bash
# What the installed game costs on each screen: CPU (% of one core) and resident memory,
# read from /proc while the game sits on the screen. Not a test: it measures.
#
# Usage: bench/screens_cpu.sh GAME-FOLDER [GAME-FOLDER...]
#   Each folder holds an installed game (cmake --install BUILD --prefix FOLDER). Given
#   several (a build before and after a change), they are measured in one run, one after
#   the other, and then again in the opposite order; every figure is printed.
# Environment: SETTLE (seconds on a screen before its sample, 3), SAMPLE (seconds of the
#   sample, 10), INTRO_SAMPLE (5: the maker's notice lasts about 8 s), PASSES (2).
#
# Runs its own Xvfb at 1280x800 (the game covers it in full screen; no window manager)
# with OpenAL Soft on its null output, and drives the game with xdotool: the maker's
# notice ("intro"), Enter to the title ("title"), Enter to the difficulty menu ("menu"),
# "1" and "1" through the music menu and loading into an easy game ("play").
set -euo pipefail

[ $# -ge 1 ] || { echo "usage: $0 GAME-FOLDER [GAME-FOLDER...]" >&2; exit 2; }
for g in "$@"; do
  [ -x "$g/korvanthex" ] || { echo "$g holds no installed korvanthex" >&2; exit 2; }
done
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/install-deps.sh)" >&2; exit 2; }
done

SETTLE=${SETTLE:-3}
SAMPLE=${SAMPLE:-10}
INTRO_SAMPLE=${INTRO_SAMPLE:-5}
PASSES=${PASSES:-2}
TICKS=$(getconf CLK_TCK)

FD_FILE=$(mktemp)
exec 9>"$FD_FILE"
Xvfb -displayfd 9 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
XVFB_PID=$!
GAME_PID=""
cleanup() {
  if [ -n "$GAME_PID" ]; then kill "$GAME_PID" 2>/dev/null || true; wait "$GAME_PID" 2>/dev/null || true; fi
  kill "$XVFB_PID" 2>/dev/null || true
  rm -f "$FD_FILE"
}
trap cleanup EXIT
for _ in $(seq 1 100); do [ -s "$FD_FILE" ] && break; sleep 0.05; done
[ -s "$FD_FILE" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$FD_FILE")"
export ALSOFT_DRIVERS=null

# CPU ticks (user + system, all threads) of a process so far.
cpu_ticks() {
  local stat
  stat=$(<"/proc/$1/stat")
  stat=${stat##*) }  # past the command name, which may hold blanks
  set -- $stat
  echo $((${12} + ${13}))
}

# measure GAME SCREEN SECONDS: one row of figures for the running game.
measure() {
  local t0 c0 t1 c1 rss
  kill -0 "$GAME_PID" 2>/dev/null || { echo "the game ended before its $2 sample" >&2; exit 1; }
  t0=$(date +%s%N)
  c0=$(cpu_ticks "$GAME_PID")
  sleep "$3"
  c1=$(cpu_ticks "$GAME_PID")
  t1=$(date +%s%N)
  rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$GAME_PID/status")
  awk -v g="$1" -v s="$2" -v c=$((c1 - c0)) -v t=$((t1 - t0)) -v hz="$TICKS" -v r="$rss" \
    'BEGIN { printf "%-40s %-6s %7.1f %8.0f\n", g, s, c / hz / (t / 1e9) * 100, r / 1024 }'
}

key() { xdotool key "$1"; }

run_game() {
  local folder=$1 deadline
  (cd / && exec "$folder/korvanthex") >/dev/null 2>&1 &
  GAME_PID=$!
  deadline=$((SECONDS + 20))
  WID=""
  until [ -n "$WID" ]; do
    WID=$(xdotool search --name '^Korvanthex$' 2>/dev/null | tail -n 1 || true)
    [ $SECONDS -lt $deadline ] || { echo "no game window from $folder" >&2; exit 1; }
    sleep 0.05
  done
  xdotool windowfocus --sync "$WID" 2>/dev/null || true
  sleep 1
  measure "$folder" intro "$INTRO_SAMPLE"
  key Return
  sleep 2  # the notice scrolls off
  sleep "$SETTLE"
  measure "$folder" title "$SAMPLE"
  key Return
  sleep "$SETTLE"
  measure "$folder" menu "$SAMPLE"
  key 1
  sleep 0.5
  key 1
  sleep 2  # loading and its banner
  sleep "$SETTLE"
  measure "$folder" play "$SAMPLE"
  kill "$GAME_PID" 2>/dev/null || true
  wait "$GAME_PID" 2>/dev/null || true
  GAME_PID=""
}

printf '%-40s %-6s %7s %8s\n' game screen "CPU %" "RSS MB"
games=("$@")
for ((pass = 0; pass < PASSES; ++pass)); do
  if ((pass % 2 == 0)); then order=("${games[@]}"); else
    order=()
    for ((i = ${#games[@]} - 1; i >= 0; --i)); do order+=("${games[i]}"); done
  fi
  for g in "${order[@]}"; do run_game "$g"; done
done
