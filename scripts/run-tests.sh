#!/usr/bin/env bash
# Builds everything and runs every test: unit, game scenarios and the real programs
# under a private Xvfb, with OpenAL Soft on its null output.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${KX_SKIP_DEPS:-0}" != 1 ]; then bash scripts/install-deps.sh; fi

BUILD=${KX_BUILD_DIR:-build}
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD" -j"$(nproc)"

# A display of our own for the window tests.
DISPLAY_NUM=${KX_TEST_DISPLAY:-:93}
XVFB_LOG=$(mktemp)
Xvfb "$DISPLAY_NUM" -screen 0 1280x1024x24 -nolisten tcp >"$XVFB_LOG" 2>&1 &
XVFB_PID=$!
trap 'kill $XVFB_PID 2>/dev/null || true; rm -f "$XVFB_LOG"' EXIT
for _ in $(seq 1 50); do
  if xdpyinfo -display "$DISPLAY_NUM" >/dev/null 2>&1; then break; fi
  sleep 0.1
done
export DISPLAY="$DISPLAY_NUM"
# No sound card here: OpenAL Soft plays into its null output unless a test says otherwise.
export ALSOFT_DRIVERS=null

cd "$BUILD"
ctest --output-on-failure -j"$(nproc)" "$@"
