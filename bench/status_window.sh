#!/usr/bin/env bash
# The status window must not slow a print: `quendra print` of a 12,000 x 6,000 RGB
# picture into a print file with the window open (Qt's offscreen platform) against the
# same print with --no-window; the best of REPEATS runs each. The print files must be
# byte for byte the same.
#
# Usage: bench/status_window.sh [BUILD_DIR] [REPEATS]
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
repeats=${2:-3}
quendra=$build/apps/quendra/quendra
[ -x "$quendra" ] || { echo "no $quendra: build first" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/quendra-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
export QUENDRA_REGISTRY=$work/registry QUENDRA_WINDIR=$work/windows TMPDIR=$work/tmp
unset QUENDRA_HOME DISPLAY WAYLAND_DISPLAY QUENDRA_UI
mkdir -p "$work/windows" "$work/tmp"

python3 - "$work/picture.ppm" <<'PY'
import sys
W, H = 12000, 6000
with open(sys.argv[1], 'wb') as f:
    f.write(b'P6\n%d %d\n255\n' % (W, H))
    row = bytearray(W * 3)
    for y in range(H):
        for x in range(0, W, 8):
            v = (x * 255 // W, y * 255 // H, (x + y) & 255)
            row[3 * x:3 * x + 24] = bytes(v) * 8
        f.write(row)
PY

# The two prints alternate, so that a colleague's load on the machine falls on both alike;
# the best run of each counts.
run_ms() {
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    echo $(( (end - start) / 1000000 ))
}
line=999999 window=999999
for _ in $(seq "$repeats"); do
    ms=$(run_ms "$quendra" print "$work/picture.ppm" -o "$work/line.prn" --dpi 300 --no-window -y)
    [ "$ms" -lt "$line" ] && line=$ms
    ms=$(QT_QPA_PLATFORM=offscreen run_ms "$quendra" print "$work/picture.ppm" -o "$work/window.prn" --dpi 300 -y)
    [ "$ms" -lt "$window" ] && window=$ms
done
echo "--no-window: $line ms, window (offscreen): $window ms (best of $repeats)"
cmp "$work/line.prn" "$work/window.prn" && echo "print files: the same bytes"
python3 -c "import sys; l, w = int(sys.argv[1]), int(sys.argv[2]); print(f'window / no window: {w / l:.3f} (target <= 1.05)')" "$line" "$window"
