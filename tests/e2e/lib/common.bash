# Shared by the end-to-end scripts (sourced): a temporary folder $T removed at exit, fail
# and step, starting a program in the background and waiting (always with a time limit)
# for its end and for its windows, keys held down and let go at exit, and installing the
# build into a game folder.
set -euo pipefail

: "${KX_BINARY_DIR:?set KX_BINARY_DIR to the build folder}"
if [ -z "${DISPLAY:-}" ]; then
  echo "FAIL: no DISPLAY: the end-to-end tests run under the Xvfb of scripts/run-tests.sh" >&2
  exit 1
fi
export ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null}

WM_CLOSE="$KX_BINARY_DIR/tests/e2e/kx_wm_close"

T=$(mktemp -d "/tmp/kx $(basename "$0" .sh) XXXXXX")
PID=""         # the program started last, until wait_end has seen it end
KX_RUNNING=()  # programs started and not yet seen to end; the cleanup ends them
KX_HELD=()     # keys held down by hold_key; the cleanup lets them go

kx_cleanup() {
  local p
  # A key left down would reach every later test on the display.
  [ ${#KX_HELD[@]} = 0 ] || xdotool keyup "${KX_HELD[@]}" 2>/dev/null || true
  for p in "${KX_RUNNING[@]}"; do
    kill "$p" 2>/dev/null || true
    wait "$p" 2>/dev/null || true
  done
  rm -rf "$T"
}
trap kx_cleanup EXIT

# A script may define on_fail to add what helps (a log, the last screenshot).
fail() {
  echo "FAIL: $*" >&2
  if declare -F on_fail >/dev/null; then on_fail || true; fi
  exit 1
}
step() { echo "--- $*"; }

# hold_key KEY / let_go KEY: xdotool keydown and keyup, the key let go at exit in any case.
hold_key() {
  xdotool keydown "$1"
  KX_HELD+=("$1")
}
let_go() {
  local k rest=()
  xdotool keyup "$1"
  for k in "${KX_HELD[@]}"; do [ "$k" = "$1" ] || rest+=("$k"); done
  KX_HELD=("${rest[@]}")
}

[ -x "$WM_CLOSE" ] || fail "kx_wm_close was not built"

# start FOLDER COMMAND...: runs the command in the background in that folder; its id in PID.
start() {
  local folder=$1
  shift
  (cd "$folder" && exec "$@") &
  PID=$!
  KX_RUNNING+=("$PID")
}

# wait_end [SECONDS]: until the program PID has ended (at most 15 s); its exit code in CODE.
# Returns 1 when it is still running. (Not in a subshell: only this shell can wait for it.)
wait_end() {
  local deadline=$((SECONDS + ${1:-15})) p rest=()
  [ -n "$PID" ] || return 1
  while kill -0 "$PID" 2>/dev/null; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.05
  done
  CODE=0
  wait "$PID" || CODE=$?
  for p in "${KX_RUNNING[@]}"; do [ "$p" = "$PID" ] || rest+=("$p"); done
  KX_RUNNING=("${rest[@]}")
  PID=""
}

# find_window NAME-REGEX [NOT-THIS-ID]: prints the id of a window with that name, waiting at
# most 20 s; fails when none shows or when the program PID ends first.
find_window() {
  local deadline=$((SECONDS + 20)) id
  for (( ; ; )); do
    id=$(xdotool search --name "$1" 2>/dev/null | grep -vxF -- "${2:-none}" | tail -n 1 || true)
    if [ -n "$id" ]; then echo "$id"; return; fi
    [ -z "$PID" ] || kill -0 "$PID" 2>/dev/null || fail "the program ended before a window '$1' showed"
    [ $SECONDS -lt $deadline ] || fail "no window named '$1'"
    sleep 0.05
  done
}

# no_window NAME-REGEX: until no window has that name (at most 15 s).
no_window() {
  local deadline=$((SECONDS + 15))
  while xdotool search --name "$1" >/dev/null 2>&1; do
    [ $SECONDS -lt $deadline ] || fail "window '$1' is still there"
    sleep 0.05
  done
}

# wait_viewable ID: until the window is mapped and can take input.
wait_viewable() {
  local deadline=$((SECONDS + 15))
  until xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; do
    [ $SECONDS -lt $deadline ] || fail "window $1 never showed"
    sleep 0.05
  done
}

# wait_focus ID: until the window has the keyboard focus.
wait_focus() {
  local deadline=$((SECONDS + 15))
  until [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; do
    [ $SECONDS -lt $deadline ] || fail "window $1 never took the keyboard"
    sleep 0.05
  done
}

focus() {
  wait_viewable "$1"
  timeout 5 xdotool windowfocus --sync "$1" || fail "could not focus window $1"
}

# Sets X, Y, WIDTH, HEIGHT of a window.
geometry() {
  eval "$(xdotool getwindowgeometry --shell "$1")"
}

# install_game FOLDER [COMPONENT]: installs the build (or one component of it) there.
install_game() {
  cmake --install "$KX_BINARY_DIR" --prefix "$1" ${2:+--component "$2"} >/dev/null ||
    fail "could not install into $1"
}

# install_test_game FOLDER NAME: the game installed there with the shipped frame-rate settings
# ("60,0"); on failure the last $T/small.png is kept as /tmp/kx-NAME-last.png.
install_test_game() {
  install_game "$1"
  [ -x "$1/korvanthex" ] || fail "korvanthex was not installed"
  [ -f "$1/DATA/KXLOGO" ] || fail "DATA was not installed"
  printf '60,0\r\n' >"$1/SAVE/CONFIG.CFG"
  LAST_SHOT_NAME=$2
}
keep_last_shot() {
  local shot=${1:-$T/small.png} kept="/tmp/kx-$LAST_SHOT_NAME-last.png"
  [ -f "$shot" ] && cp "$shot" "$kept" && echo "last screenshot: $kept" >&2
  return 0
}

# --- screens of the game, told by their colours: a script names them in the associative
# array RGB (each "red,green,blue"), and `shoot` counts them into COUNT (a script may define
# its own `shoot` that fills COUNT) ---------------------------------------------------------

declare -A COUNT
# A screenshot at the game's own resolution, in $T/small.png: the display shows every pixel
# of the 320 by 200 screen as a square block across its full width, without smoothing, so one
# pixel of each block keeps the colours exact.
shoot() {
  local hist c
  hist=$(xwd -root -silent | convert xwd:- -sample 320x -alpha off -write "$T/small.png" -depth 8 \
    -format %c histogram:info:)
  for c in "${!RGB[@]}"; do
    COUNT[$c]=$(awk -v rgb="(${RGB[$c]})" 'index($0, rgb) { n += $1 } END { print n + 0 }' <<<"$hist")
  done
}

# box WHAT: the bounding box (WxH+X+Y) of one colour on the last screenshot, in game pixels.
box() {
  convert "$T/small.png" -alpha off -fill black +opaque "rgb(${RGB[$1]})" -fill white -opaque "rgb(${RGB[$1]})" \
    -format '%@' info: 2>/dev/null
}
box_x() { local b; b=$(box "$1"); b=${b#*+}; echo "${b%%+*}"; }
box_w() { local b; b=$(box "$1"); echo "${b%%x*}"; }
box_h() { local b; b=$(box "$1"); b=${b#*x}; echo "${b%%+*}"; }

# to_title GAME [FROM]: starts the installed game (from FROM, else its own folder), sets WID
# to its window, and goes from the maker's notice to the title screen, whose cyan count is
# then TITLE_CYAN.
to_title() {
  start "${2:-$1}" "$1/korvanthex"
  WID=$(find_window '^Korvanthex$')
  focus "$WID"
  wait_for "maker's notice" 10 '[ "${COUNT[grey]}" -gt 0 ] && [ "${COUNT[cyan]}" = 0 ]'
  xdotool key Return
  wait_for "title screen" 15 '[ "${COUNT[cyan]}" -gt 0 ]'
  TITLE_CYAN=${COUNT[cyan]}
}

# to_difficulty_menu GAME-FOLDER [START-FOLDER]: starts the game installed there (from its own
# folder unless another is given), focuses its window (its id in WID) and goes from the
# maker's notice through the title to the difficulty menu. RGB names grey (the notice), cyan
# ("Press [ENTER]") and yellow (the menu's heading).
to_difficulty_menu() {
  to_title "$@"
  xdotool key Return
  wait_for "difficulty menu" 10 '[ "${COUNT[yellow]}" -gt 0 ] && [ "${COUNT[cyan]}" = 0 ]'
}

# wait_for WHAT SECONDS CONDITION: takes screenshots until the condition holds; fails when
# the game PID ends first or the time runs out, naming the counts of the last screenshot.
wait_for() {
  local deadline=$((SECONDS + $2)) c counts
  for (( ; ; )); do
    kill -0 "$PID" 2>/dev/null || fail "the game ended while waiting for $1"
    shoot
    if eval "$3"; then return 0; fi
    if [ $SECONDS -ge $deadline ]; then
      counts=""
      for c in "${!COUNT[@]}"; do counts+="$c ${COUNT[$c]}, "; done
      fail "no $1 (${counts%, })"
    fi
    sleep 0.1
  done
}

no_error_window() {
  [ -z "$(xdotool search --name '^(Unhandled|Critical) Error' 2>/dev/null || true)" ] || fail "an error window opened"
}
