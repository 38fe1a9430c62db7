#!/usr/bin/env bash
# Builds everything and runs every test: unit, game scenarios and the real programs
# under a private Xvfb, with OpenAL Soft on its null output. Then builds the unit and
# game tests again with AddressSanitizer (leaks included) and UndefinedBehaviorSanitizer
# in a second build folder and runs them there; any report fails. KX_SANITIZERS=0 skips
# that second run.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${KX_SKIP_DEPS:-0}" != 1 ]; then bash scripts/install-deps.sh; fi

BUILD=${KX_BUILD_DIR:-build}
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD" -j"$(nproc)"

# A display of our own for the window tests, on a display number that is free.
XVFB_LOG=$(mktemp)
DISPLAY_FILE=$(mktemp)
if [ -n "${KX_TEST_DISPLAY:-}" ]; then
  Xvfb "$KX_TEST_DISPLAY" -screen 0 1280x1024x24 -nolisten tcp >"$XVFB_LOG" 2>&1 &
  echo "${KX_TEST_DISPLAY#:}" >"$DISPLAY_FILE"
else
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$DISPLAY_FILE" >"$XVFB_LOG" 2>&1 &
fi
XVFB_PID=$!
trap 'kill $XVFB_PID 2>/dev/null || true; rm -f "$XVFB_LOG" "$DISPLAY_FILE"' EXIT
DISPLAY_NUM=""
for _ in $(seq 1 100); do
  n=$(head -n 1 "$DISPLAY_FILE" 2>/dev/null || true)
  if [ -n "$n" ] && xdpyinfo -display ":$n" >/dev/null 2>&1; then DISPLAY_NUM=":$n"; break; fi
  sleep 0.1
done
if [ -z "$DISPLAY_NUM" ]; then
  echo "Xvfb did not start:" >&2
  cat "$XVFB_LOG" >&2
  exit 1
fi
export DISPLAY="$DISPLAY_NUM"
# No sound card here: OpenAL Soft plays into its null output unless a test says otherwise.
export ALSOFT_DRIVERS=null

status=0
(cd "$BUILD" && ctest --output-on-failure -j"$(nproc)" "$@") || status=$?

if [ "${KX_SANITIZERS:-1}" != 0 ]; then
  # A report ends the program with a failing exit code (-fno-sanitize-recover=all). The
  # test programs already run while they are built (CTest lists their cases), so the
  # options hold for the build as well.
  export ASAN_OPTIONS=detect_leaks=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  SAN_BUILD=${KX_SANITIZE_BUILD_DIR:-build-asan}
  cmake -S . -B "$SAN_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKX_SANITIZE=address,undefined -DKX_BUILD_BENCH=OFF
  cmake --build "$SAN_BUILD" -j"$(nproc)"
  (cd "$SAN_BUILD" && ctest --output-on-failure -j"$(nproc)" -L 'unit|game' "$@") || status=$?
fi
exit $status
