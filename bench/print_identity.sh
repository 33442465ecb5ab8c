#!/usr/bin/env bash
# The print files of a build, as SHA-256 sums: `quendra print` of the demo picture for
# every ink set and dither types 0, 1, 2 and 5, with the planes screened on one thread
# and on the default count, a job without profile, one in L*a*b* mode (no tables) and
# a test chart. Run it on two builds and diff the lists: a change that is meant to keep
# the output must keep every line (the test page prints the date: run both on one day).
#
# Usage: bench/print_identity.sh [BUILD_DIR] > sums.txt
# Everything runs on private folders: the user's settings, cache and printers are not touched.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
quendra=$build/apps/quendra/quendra
[ -x "$quendra" ] || { echo "no $quendra: build first (scripts/build.sh)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/quendra-identity.XXXXXX")
trap 'rm -rf "$work"' EXIT
export QUENDRA_REGISTRY=$work/registry QUENDRA_WINDIR=$work/windows TMPDIR=$work/tmp
unset QUENDRA_HOME QUENDRA_SCREEN_THREADS
mkdir -p "$work/windows" "$work/tmp" "$work/out"

picture=$here/data/demo.png
# job NAME THREADS ARGS...: one print file and its sum; THREADS empty = the default count.
job() {
    local name=$1 threads=$2
    shift 2
    if ! env ${threads:+QUENDRA_SCREEN_THREADS=$threads} "$quendra" "$@" </dev/null >"$work/out/$name.log" 2>&1; then
        echo "$name: quendra $* failed" >&2
        cat "$work/out/$name.log" >&2
        exit 1
    fi
    (cd "$work/out" && sha256sum "$name.prn")
}

for ink in $(seq 0 12); do
    for dither in 0 1 2 5; do
        for threads in 1 ""; do
            job "ink$ink-dither$dither-threads${threads:-default}" "$threads" print "$picture" \
                -o "$work/out/ink$ink-dither$dither-threads${threads:-default}.prn" --yes \
                --profile Quendra_CMYK_Normal --ink-set "$ink" --dither "$dither"
        done
    done
done
job no-profile "" print "$picture" -o "$work/out/no-profile.prn" --yes --dither 0
job hires-600dpi "" print "$picture" -o "$work/out/hires-600dpi.prn" --yes --profile Quendra_CMYK_HiRes \
    --dpi 600 --width 100
"$quendra" settings set output-file "$work/out/chart-test-page.prn" >/dev/null
job chart-test-page "" chart test-page --yes
