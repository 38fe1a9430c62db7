#!/usr/bin/env bash
# Runs present_bench on a private 1280x800 Xvfb (the window covers it in full screen).
# Usage: bench/run_present_bench.sh [BUILD-DIR] [benchmark flags...]
set -euo pipefail
BUILD=${1:-build}
shift || true
exec "$(dirname "$0")/run_desktop_bench.sh" "$BUILD" present_bench "$@"
