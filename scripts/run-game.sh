#!/usr/bin/env bash
# Builds the game and its tools, installs them into a folder of their own and starts the game.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${KX_SKIP_DEPS:-0}" != 1 ]; then bash scripts/install-deps.sh; fi

BUILD=${KX_BUILD_DIR:-build}
GAME_DIR=${KX_GAME_DIR:-$PWD/install/korvanthex}
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DKX_BUILD_TESTS=OFF -DKX_BUILD_BENCH=OFF
cmake --build "$BUILD" -j"$(nproc)"
cmake --install "$BUILD" --prefix "$GAME_DIR"
echo "korvanthex is installed in $GAME_DIR"
exec "$GAME_DIR/korvanthex"
