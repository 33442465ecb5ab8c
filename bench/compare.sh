#!/usr/bin/env bash
# Every speed figure of the driver beside its peer, measured in one run: each figure's
# programs run in turn (ours, the peer, ours, ...), the medians count. The print peer is
# Ghostscript's dnj650c device (HP-GL/2 + RTL, Floyd-Steinberg) rendering the same raw
# samples one per device pixel; the table-build and proof peer is LittleCMS
# (bench/peers/lcms_peer.cpp, built with the benchmarks).
#
# Usage: bench/compare.sh [BUILD_DIR] [REPEATS]
#   BUILD_DIR  the build folder (default build), configured with the benchmarks (QUENDRA_BENCH on)
#   REPEATS    runs of each program per figure, alternating (default 5)
# The cores are those this process may run on (its affinity mask): "one core" is the last
# of them, "many" the first eight (or all, when there are fewer). On a shared machine,
# run it when the machine is quiet, or read the figures as such.
# Needs what scripts/setup.sh installs (ghostscript, liblcms2, python3, time). Everything
# runs on private folders: the user's settings, cache and printers are not touched.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
repeats=${2:-5}
quendra=$build/apps/quendra/quendra
peer=$build/bench/lcms_peer
engine_bench=$build/bench/bench_print_engine
startup_bench=$build/bench/bench_startup
for f in "$quendra" "$peer" "$engine_bench" "$startup_bench"; do
    [ -x "$f" ] || { echo "no $f: build with the benchmarks first (scripts/build.sh)" >&2; exit 2; }
done
command -v gs >/dev/null || { echo "ghostscript is not installed (scripts/setup.sh)" >&2; exit 2; }
gs -h 2>/dev/null | grep -w dnj650c >/dev/null || { echo "this ghostscript has no dnj650c device" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing (package time)" >&2; exit 2; }
cmyk_icc=/usr/share/color/icc/ghostscript/default_cmyk.icc
[ -f "$cmyk_icc" ] || { echo "no CMYK profile for LittleCMS at $cmyk_icc (package libgs-common)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/quendra-compare.XXXXXX")
trap 'rm -rf "$work"' EXIT
export QUENDRA_REGISTRY=$work/registry QUENDRA_WINDIR=$work/windows TMPDIR=$work/tmp
unset QUENDRA_HOME QUENDRA_SCREEN_THREADS
mkdir -p "$work/windows" "$work/tmp" "$work/times"

# The cores of this process's affinity mask.
read -r -a cores < <(python3 -c 'import os; print(*sorted(os.sched_getaffinity(0)))')
one=${cores[${#cores[@]} - 1]}
many_list=("${cores[@]:0:8}")
many=$(IFS=,; echo "${many_list[*]}")
many_count=${#many_list[@]}

# The photographs beside the repository, else the demo picture.
photo=$here/../shared/data/coffee.png
if [ ! -f "$photo" ]; then
    photo=$here/data/demo.png
    echo "No photographs in $here/../shared/data: the pictures are tiled from data/demo.png"
fi
W=12000 H=6000
"$here/bench/tile_picture.py" "$photo" "$work/big.ppm" "$W" "$H" "$work/proof.ppm" 4000 3000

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

# run NAME COMMAND...: one timed run; appends "wall user+system peak-kB" to NAME's list.
# The wall time is taken to the microsecond around the run (time's own is in 10 ms steps).
run() {
    local name=$1 start end
    shift
    start=$(date +%s%N)
    /usr/bin/time -o "$work/times/last" -f "%U %S %M" "$@" >/dev/null 2>"$work/times/stderr" || {
        echo "failed: $*" >&2
        cat "$work/times/stderr" >&2
        exit 1
    }
    end=$(date +%s%N)
    awk -v ns=$((end - start)) '{printf "%.6f %.2f %s\n", ns / 1e9, $1 + $2, $3}' "$work/times/last" >>"$work/times/$name"
}
# median NAME COLUMN: the median of one column of NAME's list (1 wall s, 2 CPU s, 3 kB).
median() {
    sort -g -k"$2,$2" "$work/times/$1" | awk -v c="$2" '{v[NR] = $c} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}
# alternate "NAME COMMAND" ...: REPEATS rounds, each program once a round, in turn.
alternate() {
    local round spec
    for round in $(seq "$repeats"); do
        for spec in "$@"; do
            eval "run $spec"
        done
    done
}

profile=Quendra_CMYK_Normal
q_print=("$quendra" print "$work/big.ppm" --profile "$profile" --yes)
gs_print=(gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=dnj650c -r300 "--permit-file-read=$work/")
# The tables once, so that the timed prints load them from the cache.
"$quendra" print "$here/data/demo.png" --profile "$profile" -o "$work/warm.prn" --yes >/dev/null 2>&1

echo "Measuring: $repeats alternating runs a figure; one core: $one; many: $many ($many_count cores)"
echo "CPU: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg)"

# Printing, one core and many.
alternate "q1 taskset -c $one ${q_print[*]} -o $work/q1.prn" \
          "g1 taskset -c $one ${gs_print[*]} -sOutputFile=$work/g1.rtl $work/image.ps" \
          "qn taskset -c $many ${q_print[*]} -o $work/qn.prn" \
          "gn taskset -c $many ${gs_print[*]} -dNumRenderingThreads=$many_count -sOutputFile=$work/gn.rtl $work/image.ps"
cmp -s "$work/q1.prn" "$work/qn.prn" || { echo "the print files of one and of $many_count cores differ" >&2; exit 1; }

# The engine's row alone (ink set 5, error diffusion, one thread).
engine_us=$(taskset -c "$one" "$engine_bench" --benchmark_filter='MultiRow/inkset:5/dotmode:0/dither:0/screen:1$' \
    --benchmark_repetitions="$(( repeats < 3 ? 3 : repeats ))" --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
    awk -F, '/_median/ {printf "%.0f", $3}')

# The cold table build a print pays: a print of the demo picture with an empty table cache
# less the same print with the tables in the cache.
cold_print="env TMPDIR=\$(mktemp -d $work/cold.XXXXXX) taskset -c $one $quendra print $here/data/demo.png --profile $profile -o $work/cold.prn --yes"
warm_print="taskset -c $one $quendra print $here/data/demo.png --profile $profile -o $work/warm.prn --yes"
lcms_table="sh -c 'taskset -c $one $peer table $cmyk_icc >>$work/times/lcms_table_ms'"
alternate "cold $cold_print" "warm $warm_print" "lcms_table $lcms_table"

# The proof of a 12-megapixel picture, on the same cores for both.
lcms_proof="taskset -c $many $peer proof $cmyk_icc $work/proof.ppm $work/lcms-proof.png"
alternate "proof taskset -c $many $quendra proof $work/proof.ppm -o $work/proof.png --profile $profile --yes" \
          "lcms_proof $lcms_proof"

# Reading the 72-megapixel print file: with the pictures, without, and the bytes alone.
rm -rf "$work/decoded"
alternate "decode_o taskset -c $many $quendra decode $work/q1.prn -o $work/decoded" \
          "decode taskset -c $many $quendra decode $work/q1.prn" \
          "md5 taskset -c $many md5sum $work/q1.prn"

# Start-up: the printer description through the plug-in's exports, beside a program that
# does nothing started the same way (what the timing itself costs).
alternate "info taskset -c $one $quendra info" "launch taskset -c $one true"
# The plug-in's own part of it: the instance (colour engine, monitor record) and
# Initialize_Plugin's work (the log file's address line, the stored settings).
plugin_start_ms=$(taskset -c "$one" "$startup_bench" --benchmark_filter='BM_PluginStart$' \
    --benchmark_repetitions="$(( repeats < 3 ? 3 : repeats ))" --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
    awk -F, '/_median/ {printf "%.2f ms (CPU %.2f ms)", $3, $4}')

m() { median "$@"; }
mpx=$(awk "BEGIN{print $W * $H / 1e6}")
ms() { awk "BEGIN{printf \"%.0f ms\", $1 * 1000}"; }
s() { awk "BEGIN{printf \"%.2f s\", $1}"; }
rate() { awk "BEGIN{printf \"%.0f Mpixel/s\", $mpx / $1}"; }
ratio() { awk "BEGIN{printf \"%.2f x\", $1 / $2}"; }
mib() { awk "BEGIN{printf \"%.0f MiB\", $1 / 1024}"; }

q1=$(m q1 1) g1=$(m g1 1) qn=$(m qn 1) gn=$(m gn 1)
q1cpu=$(m q1 2) qncpu=$(m qn 2)
cold=$(m cold 1) warm=$(m warm 1)
build_s=$(awk "BEGIN{print $cold - $warm}")
lcms_ms=$(sort -g "$work/times/lcms_table_ms" | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}')
proof=$(m proof 1) lproof=$(m lcms_proof 1)
deco=$(m decode_o 1) dec=$(m decode 1) md5=$(m md5 1) info=$(m info 1) launch=$(m launch 1)

echo
echo "Picture: $W x $H RGB PPM tiled from $(basename "$photo"), 300 x 300 dpi, CMYK, error diffusion, profile $profile"
printf '| %-58s | %-30s | %-36s | %-22s | %s |\n' figure "this driver" "peer in the same run" "ratio (peer / ours)" goal
printf '|%s|%s|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..60})" "$(printf -- '-%.0s' {1..32})" "$(printf -- '-%.0s' {1..38})" "$(printf -- '-%.0s' {1..24})" "------"
row() { printf '| %-58s | %-30s | %-36s | %-22s | %s |\n' "$@"; }
row "quendra print, one core" "$(s "$q1") = $(rate "$q1")" "Ghostscript dnj650c $(s "$g1") = $(rate "$g1")" "$(ratio "$g1" "$q1")" ">= 2 x"
row "engine row, ink set 5, error diffusion, one thread" "$engine_us us" "" "" ""
row "quendra print, $many_count cores" "$(s "$qn") = $(rate "$qn")" "Ghostscript $many_count threads $(s "$gn") = $(rate "$gn")" "$(ratio "$gn" "$qn")" ""
row "  speed-up over one core" "$(ratio "$q1" "$qn")" "" "" ">= 6 x on 8 cores"
row "  CPU time, $many_count cores / one core" "$(s "$qncpu") / $(s "$q1cpu") = $(ratio "$qncpu" "$q1cpu")" "" "" "<= 1.3 x"
row "cold table build inside a print, one core" "$(ms "$build_s")" "LittleCMS sRGB -> CMYK, 65^3: $lcms_ms ms" "$(awk "BEGIN{printf \"%.2f x\", $lcms_ms / 1000 / $build_s}")" "<= 60 ms"
row "quendra proof, 12 Mpixel, $many_count cores" "$(s "$proof"), $(mib "$(m proof 3)")" "LittleCMS proof + PNG $(s "$lproof"), $(mib "$(m lcms_proof 3)")" "$(ratio "$lproof" "$proof")" "ours <= 1.2 x peer"
row "quendra decode -o DIR, the 72 Mpixel print" "$(s "$deco")" "" "" "<= 1.5 s"
row "quendra decode, no pictures" "$(s "$dec") = $(rate "$dec")" "md5sum of the file $(s "$md5")" "$(ratio "$md5" "$dec")" ">= 400 Mpixel/s"
row "quendra info (start-up and the exports), one core" "$(ms "$info") ($(ms "$(awk "BEGIN{print $info - $launch}")") past true)" "true, started the same way: $(ms "$launch")" "" "<= 15 ms"
row "  the plug-in's own start-up work, one core" "$plugin_start_ms" "" "" "<= 3 ms"
echo
echo "Peak memory: print one core $(mib "$(m q1 3)"), $many_count cores $(mib "$(m qn 3)"); Ghostscript $(mib "$(m g1 3)")"
