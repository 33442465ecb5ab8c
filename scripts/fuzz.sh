#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each one from its seed corpus
# (fuzz/corpus/<target>/). Usage: scripts/fuzz.sh [BUILD_DIR] [SECONDS_PER_TARGET]
# New inputs go to a scratch corpus in $TMPDIR, removed afterwards; the seeds in the
# repository are only read. A crash leaves its input in BUILD_DIR/fuzz-artifacts/.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$here/build-fuzz}
seconds=${2:-30}
CC=clang CXX=clang++ cmake -S "$here" -B "$dir" -G Ninja -DQUENDRA_FUZZ=ON -DQUENDRA_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=()
for src in "$here"/fuzz/*.cpp; do targets+=("fuzz_$(basename "$src" .cpp)"); done
cmake --build "$dir" --target "${targets[@]}"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/quendra-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$dir/fuzz-artifacts"
status=0
for target in "${targets[@]}"; do
  name=${target#fuzz_}
  mkdir -p "$scratch/$name"
  echo "== $target: $seconds s"
  if ! TMPDIR="$scratch" "$dir/fuzz/$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=30 \
      -print_final_stats=1 -artifact_prefix="$dir/fuzz-artifacts/$name-" "$scratch/$name" "$here/fuzz/corpus/$name" \
      >"$scratch/$name.log" 2>&1; then
    echo "$target failed:"
    tail -n 60 "$scratch/$name.log"
    status=1
  else
    grep -E '^stat::number_of_executed_units|^Done' "$scratch/$name.log" || true
  fi
done
exit $status
