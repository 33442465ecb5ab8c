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

best() {
    local label=$1; shift
    local best_ms=
    for _ in $(seq "$repeats"); do
        local start end ms
        start=$(date +%s%N)
        "$@" >/dev/null 2>&1
        end=$(date +%s%N)
        ms=$(( (end - start) / 1000000 ))
        if [ -z "$best_ms" ] || [ "$ms" -lt "$best_ms" ]; then best_ms=$ms; fi
    done
    echo "$label: $best_ms ms" >&2
    echo "$best_ms"
}

line=$(best "--no-window" "$quendra" print "$work/picture.ppm" -o "$work/line.prn" --dpi 300 --no-window -y)
window=$(QT_QPA_PLATFORM=offscreen best "window (offscreen)" "$quendra" print "$work/picture.ppm" -o "$work/window.prn" --dpi 300 -y)
cmp "$work/line.prn" "$work/window.prn" && echo "print files: the same bytes"
python3 -c "import sys; l, w = int(sys.argv[1]), int(sys.argv[2]); print(f'window / no window: {w / l:.3f} (target <= 1.05)')" "$line" "$window"
