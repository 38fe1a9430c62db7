#!/usr/bin/env bash
# Runs present_bench on a private 1280x800 Xvfb (the window covers it in full screen).
# Usage: bench/run_present_bench.sh [BUILD-DIR] [benchmark flags...]
set -euo pipefail
BUILD=${1:-build}
shift || true
FD_FILE=$(mktemp)
exec 9>"$FD_FILE"
Xvfb -displayfd 9 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
XVFB_PID=$!
trap 'kill $XVFB_PID 2>/dev/null || true; rm -f "$FD_FILE"' EXIT
for _ in $(seq 1 100); do [ -s "$FD_FILE" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$FD_FILE")"
export ALSOFT_DRIVERS=null
"$BUILD/bench/present_bench" "$@"
