#!/usr/bin/env bash
# Builds everything and runs every test: unit, game scenarios and the real programs
# under a private Xvfb, with OpenAL Soft on its null output.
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

cd "$BUILD"
ctest --output-on-failure -j"$(nproc)" "$@"
