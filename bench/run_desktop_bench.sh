#!/usr/bin/env bash
# Runs a benchmark on the real desktop backend on a private 1280x800 Xvfb, with OpenAL
# Soft's null output.
# Usage: bench/run_desktop_bench.sh BUILD-DIR NAME [benchmark flags...]
#   e.g. bench/run_desktop_bench.sh build pacing_bench
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 BUILD-DIR NAME [benchmark flags...]" >&2; exit 2; }
BUILD=$1
NAME=$2
shift 2
FD_FILE=$(mktemp)
exec 9>"$FD_FILE"
Xvfb -displayfd 9 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
XVFB_PID=$!
trap 'kill $XVFB_PID 2>/dev/null || true; rm -f "$FD_FILE"' EXIT
for _ in $(seq 1 100); do [ -s "$FD_FILE" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$FD_FILE")"
export ALSOFT_DRIVERS=null
"$BUILD/bench/$NAME" "$@"
