#!/usr/bin/env bash
# Builds the Windows plug-in and runs its test host under Wine, headless, in a private
# Wine prefix: the exports by name and ordinal, the register convention of every export,
# the records and data kinds, bad input, and print jobs whose files must be byte for
# byte those the Linux build writes for the same settings (made here with the Linux
# `quendra print`), and unloading the driver with and without Finalize_Plugin first.
# Usage: scripts/test-windows.sh [LINUX_BUILD_DIR] [WINDOWS_BUILD_DIR] [extra cmake options of the Windows build]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
linux=$(realpath -m "${1:-$here/build}")
windows=$(realpath -m "${2:-$here/build-windows}")
shift 2 || shift $#

"$here/scripts/build-windows.sh" "$windows" "$@"

# The Linux side of the comparison: quendra and the sample profiles.
if [ ! -f "$linux/CMakeCache.txt" ]; then
  "$here/scripts/setup.sh"
  cmake -S "$here" -B "$linux" -G Ninja >/dev/null
fi
cmake --build "$linux" ${QUENDRA_JOBS:+-j "$QUENDRA_JOBS"} --target quendra sample_profiles >/dev/null
quendra_dir="$linux/apps/quendra"
quendra="$quendra_dir/quendra"

work="$windows/wine-test"
rm -rf "$work"
mkdir -p "$work"/{prefix,linux-registry,linux-tmp,linux-windir,pictures,reference}
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEARCH=win32 WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
wineboot -i >/dev/null 2>&1
winpath() { wine winepath -w "$1" 2>/dev/null | tr -d '\r'; }

shared=${QUENDRA_SHARED_DATA:-$here/../shared/data}
pictures=("$here/data/demo.png")
# Photographs with an embedded ICC profile are left out: the Linux picture reader
# applies the profile, which the test's own PNG reader cannot do.
[ -f "$shared/coffee.png" ] && pictures+=("$shared/coffee.png")

# JOB: picture ink-set dither width-mm
jobs=()
# The ink sets the print engine lays out (quendra print takes 0 ... 5).
for ink in $(seq 0 5); do jobs+=("demo $ink 0 60"); done
for dither in 1 2 3 4 5; do jobs+=("demo 0 $dither 60"); done
[ -f "$shared/coffee.png" ] && jobs+=("coffee 0 0 80" "coffee 3 2 80")
jobs+=("demo 0 0 203.2")   # the whole picture at its own resolution (2400 x 1600 printer pixels)

linux_env=(QUENDRA_REGISTRY="$work/linux-registry" TMPDIR="$work/linux-tmp" QUENDRA_WINDIR="$work/linux-windir"
           QUENDRA_HOME="$quendra_dir" QUENDRA_UI=stderr)
for p in "${pictures[@]}"; do
  name=$(basename "$p" .png)
  python3 "$here/tests/windows/png_to_raw.py" "$p" "$work/pictures/$name.raw"
  cp "$p" "$work/pictures/$name.png"
done
linux_seconds=""
for j in "${jobs[@]}"; do
  read -r name ink dither width <<<"$j"
  ref="$work/reference/${name}_${ink}_${dither}_${width}.prn"
  start=$(date +%s%N)
  env "${linux_env[@]}" "$quendra" print "$work/pictures/$name.png" -o "$ref" --width "$width" \
      --ink-set "$ink" --dither "$dither" -y >/dev/null 2>&1 || { echo "Linux reference failed: $j"; exit 1; }
  [ "$width" = "203.2" ] && linux_seconds=$(( ($(date +%s%N) - start) / 1000000 ))
done
[ -n "$linux_seconds" ] && echo "Linux: quendra print of the whole demo picture took $linux_seconds ms (process start, picture decoding and the table build included)"

# The same jobs with the sample profile made current on Linux (quendra profile select):
# the Windows host starts from the stored record, with the profile's Windows path.
profile_env=(QUENDRA_REGISTRY="$work/linux-profile-registry" TMPDIR="$work/linux-tmp" QUENDRA_WINDIR="$work/linux-windir"
             QUENDRA_HOME="$quendra_dir" QUENDRA_UI=stderr)
env "${profile_env[@]}" "$quendra" profile select Quendra_CMYK_Normal.icc >/dev/null
python3 - "$work/linux-profile-registry/software/corvane/@values.reg" "$work/profile-settings.bin" <<'PY'
import sys
for line in open(sys.argv[1]):
    if line.startswith('binary "Quendra_Pro" '):
        open(sys.argv[2], "wb").write(bytes.fromhex(line.split()[-1]))
PY
profile_jobs=("demo 0 0 60" "demo 0 2 60" "coffee 0 0 80" "demo 0 0 203.2")
for j in "${profile_jobs[@]}"; do
  read -r name ink dither width <<<"$j"
  [ -f "$work/pictures/$name.raw" ] || continue
  env "${profile_env[@]}" "$quendra" print "$work/pictures/$name.png" -o "$work/reference/profile_${name}_${ink}_${dither}_${width}.prn" \
      --width "$width" --ink-set "$ink" --dither "$dither" -y >/dev/null 2>&1 || { echo "Linux reference failed: $j"; exit 1; }
done

# Each run of the host prints its checks and "N passed, N failed"; the totals close the run.
cd "$windows"
total_passed=0 total_failed=0
host() {
  local out status=0
  out=$(QUENDRA_UI=stderr QUENDRA_HOME="$(winpath "$quendra_dir")" \
        timeout "${QUENDRA_HOST_TIMEOUT:-300}" wine quendra_windows_host.exe Quendra_Pro.drv "$@" --scratch "$(winpath "$work")" 2>>"$work/host-stderr.txt" |
        tr -d '\r') || status=$?
  printf '%s\n' "$out" | grep -v ' passed, .* failed$' || true
  local summary p f
  summary=$(printf '%s\n' "$out" | grep -E '^[0-9]+ passed, [0-9]+ failed$' | tail -1 || true)
  if [ -z "$summary" ]; then
    if [ "$status" -eq 124 ]; then
      echo "FAIL the test host did not end within ${QUENDRA_HOST_TIMEOUT:-300} s (stopped): $*"
    else
      echo "FAIL the test host ended without its summary (exit status $status): $*"
    fi
    total_failed=$((total_failed + 1))
    return
  fi
  read -r p _ f _ <<<"${summary//,/}"
  total_passed=$((total_passed + p)) total_failed=$((total_failed + f))
  # A process that hangs as it ends (the driver waiting for its threads) fails after its summary.
  if [ "$status" -eq 124 ]; then
    echo "FAIL the test host did not end within ${QUENDRA_HOST_TIMEOUT:-300} s after its summary (stopped): $*"
    total_failed=$((total_failed + 1))
  fi
}
host
# With the sample profile, so that the table build starts its threads.
host --unload-without-finalize --settings "$(winpath "$work/profile-settings.bin")" \
     "$(winpath "$quendra_dir/Profiles/Quendra_CMYK_Normal.icc")"
for j in "${jobs[@]}"; do
  read -r name ink dither width <<<"$j"
  host --job "$(winpath "$work/pictures/$name.raw")" "$ink" "$dither" "$width" \
       "$(winpath "$work/reference/${name}_${ink}_${dither}_${width}.prn")"
done
for j in "${profile_jobs[@]}"; do
  read -r name ink dither width <<<"$j"
  [ -f "$work/pictures/$name.raw" ] || continue
  host --settings "$(winpath "$work/profile-settings.bin")" "$(winpath "$quendra_dir/Profiles/Quendra_CMYK_Normal.icc")" \
       --job "$(winpath "$work/pictures/$name.raw")" "$ink" "$dither" "$width" \
       "$(winpath "$work/reference/profile_${name}_${ink}_${dither}_${width}.prn")"
done
host --printer-job "$(winpath "$work/pictures/demo.raw")" "$(winpath "$work/reference/demo_0_0_60.prn")" \
     --spool-port "$work/spooled.prn" "$(winpath "$work/spooled.prn")"
# The table cache has one key, check and layout: the files the DLL keeps in Wine's
# temporary folder are those Linux keeps for the same settings (the jobs with the
# profile name it by each system's own path, so their keys differ).
shared_caches=0
for f in "$work"/prefix/drive_c/users/*/Temp/Corvane/*; do
  [ -f "$f" ] && [ -f "$work/linux-tmp/Corvane/${f##*/}" ] || continue
  if cmp -s "$f" "$work/linux-tmp/Corvane/${f##*/}"; then
    shared_caches=$((shared_caches + 1))
  else
    echo "FAIL the table cache file ${f##*/} differs from the one Linux wrote"
    total_failed=$((total_failed + 1))
  fi
done
if [ "$shared_caches" -ge 2 ]; then
  echo "ok   the table cache files (tables and checks) are those Linux writes ($shared_caches files)"
  total_passed=$((total_passed + 1))
else
  echo "FAIL the DLL kept no table cache file that Linux also wrote"
  total_failed=$((total_failed + 1))
fi
echo "windows: $total_passed passed, $total_failed failed"
[ "$total_failed" -eq 0 ]
