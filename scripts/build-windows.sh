#!/usr/bin/env bash
# Builds the 32-bit Windows plug-in Quendra_Pro.drv and its test host with the MinGW-w64
# cross tool chain, after scripts/setup-windows.sh has installed what is missing.
# Usage: [QUENDRA_JOBS=N] scripts/build-windows.sh [BUILD_DIR] [extra cmake options]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$here/build-windows}
shift || true

"$here/scripts/setup-windows.sh"

cmake -S "$here" -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$here/cmake/toolchain-mingw-i686.cmake" "$@" >/dev/null
# QUENDRA_JOBS=N limits the parallel compiles (on a shared machine); else ninja's default.
cmake --build "$dir" ${QUENDRA_JOBS:+-j "$QUENDRA_JOBS"}
