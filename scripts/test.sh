#!/usr/bin/env bash
# Builds and runs every test. Usage: scripts/test.sh [BUILD_DIR] [extra cmake options]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$here/build}
shift || true
"$here/scripts/build.sh" "$dir" "$@"
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)"
