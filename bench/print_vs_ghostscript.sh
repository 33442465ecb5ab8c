#!/usr/bin/env bash
# End-to-end print speed: `quendra print` of a 12,000 x 6,000 RGB picture (an
# uncompressed PPM, so that both programs read the same raw bytes) at 300 x 300 dpi
# into a print file, CMYK with error diffusion and the sample profile, against
# Ghostscript rendering the same raw samples one per device pixel to its dnj650c
# device (HP-GL/2 + RTL, Floyd-Steinberg), on one core and with 8 rendering threads.
# Then the peak memory of a 1 m and a 10 m long print, which must not grow with
# the length.
#
# Usage: bench/print_vs_ghostscript.sh [BUILD_DIR] [REPEATS]
#   BUILD_DIR  the build folder (default build); quendra and the sample profiles in it
#   REPEATS    runs per figure, the best one counts (default 3)
# Needs ghostscript (scripts/setup.sh installs it) and python3. Everything runs on
# private folders: the user's settings, cache and printers are not touched.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
repeats=${2:-3}
quendra=$build/apps/quendra/quendra
[ -x "$quendra" ] || { echo "no $quendra: build first (scripts/build.sh)" >&2; exit 2; }
command -v gs >/dev/null || { echo "ghostscript is not installed (scripts/setup.sh)" >&2; exit 2; }
gs -h 2>/dev/null | grep -w dnj650c >/dev/null || { echo "this ghostscript has no dnj650c device" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing (package time)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/quendra-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
export QUENDRA_REGISTRY=$work/registry QUENDRA_WINDIR=$work/windows TMPDIR=$work/tmp
unset QUENDRA_HOME
mkdir -p "$work/windows" "$work/tmp"

W=12000 H=6000
# The pictures: a photograph (or the demo picture) tiled to the size, so that the
# content is photographic at its own detail.
source_png=$here/../shared/data/coffee.png
[ -f "$source_png" ] || source_png=$here/data/demo.png
"$here/bench/tile_picture.py" "$source_png" "$work/big.ppm" "$W" "$H" "$work/long1.ppm" 1000 1000 \
    "$work/long10.ppm" 1000 10000

# Ghostscript draws one sample per device pixel: page W/300 x H/300 inches at 300 dpi.
cat >"$work/image.ps" <<EOF
%!PS
<< /PageSize [$W 300 div 72 mul $H 300 div 72 mul] >> setpagedevice
$W 300 div 72 mul $H 300 div 72 mul scale
/picture ($work/big.ppm) (r) file def
picture 100 string readline pop pop
picture 100 string readline pop pop
picture 100 string readline pop pop
$W $H 8 [$W 0 0 $H neg 0 $H] picture false 3 colorimage
showpage
EOF

# Runs a command REPEATS times; prints the best wall time in seconds and its peak RSS in kB.
best() {
    local best_s="" best_kb="" s kb
    for _ in $(seq "$repeats"); do
        read -r s kb < <(/usr/bin/time -f "%e %M" "$@" 2>&1 >/dev/null | tail -1)
        if [ -z "$best_s" ] || awk "BEGIN{exit !($s < $best_s)}"; then best_s=$s best_kb=$kb; fi
    done
    echo "$best_s $best_kb"
}

profile=Quendra_CMYK_Normal
q_print() { "$quendra" print "$@" --profile "$profile" --yes; }
# The tables once, so that every timed run loads them from the cache.
q_print "$here/data/demo.png" -o "$work/warm.prn" >/dev/null 2>&1

echo "Picture: $W x $H RGB PPM from $(basename "$source_png"), 300 x 300 dpi, CMYK, error diffusion, profile $profile"
echo "CPU: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(nproc) cores"
mpx=$(awk "BEGIN{print $W * $H / 1e6}")
rate() { awk "BEGIN{printf \"%.1f\", $mpx / $1}"; }

read -r q1 qkb < <(best taskset -c 2 "$quendra" print "$work/big.ppm" --profile "$profile" -o "$work/big.prn" --yes)
"$quendra" decode "$work/big.prn" | sed -n '2p;6,7p' | sed 's/^/  quendra print file: /'
# The planes of a row screened side by side (one thread per processor, at most one per plane).
read -r qn qnkb < <(best "$quendra" print "$work/big.ppm" --profile "$profile" -o "$work/big-threads.prn" --yes)
cmp -s "$work/big.prn" "$work/big-threads.prn" || { echo "the print files of one and of several threads differ" >&2; exit 1; }
read -r g1 gkb < <(best taskset -c 2 gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=dnj650c -r300 \
    "--permit-file-read=$work/" -sOutputFile="$work/gs.rtl" "$work/image.ps")
read -r g8 g8kb < <(best gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=dnj650c -r300 -dNumRenderingThreads=8 \
    "--permit-file-read=$work/" -sOutputFile="$work/gs8.rtl" "$work/image.ps")
printf '%-44s %8s s %8s Mpixel/s %10s kB peak RSS\n' \
    "quendra print, one core" "$q1" "$(rate "$q1")" "$qkb" \
    "quendra print, planes on $(nproc) processors" "$qn" "$(rate "$qn")" "$qnkb" \
    "ghostscript dnj650c, one core" "$g1" "$(rate "$g1")" "$gkb" \
    "ghostscript dnj650c, -dNumRenderingThreads=8" "$g8" "$(rate "$g8")" "$g8kb"
awk "BEGIN{printf \"quendra / ghostscript (one core): %.2f x (goal: at least 2 x)\n\", $g1 / $q1}"

# Peak memory by print length: 1000 mm wide, 1 m and 10 m long.
repeats=1
read -r l1 l1kb < <(best "$quendra" print "$work/long1.ppm" --profile "$profile" --width 1000 -o "$work/long1.prn" --yes)
read -r l10 l10kb < <(best "$quendra" print "$work/long10.ppm" --profile "$profile" --width 1000 -o "$work/long10.prn" --yes)
printf '%-44s %8s s %10s kB peak RSS\n' "quendra print 1000 mm x 1 m" "$l1" "$l1kb" \
    "quendra print 1000 mm x 10 m" "$l10" "$l10kb"
