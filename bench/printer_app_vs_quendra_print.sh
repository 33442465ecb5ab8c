#!/usr/bin/env bash
# The printer application against quendra print: a 300 dpi page 1 m long (11,811 rows,
# WIDTH pixels across, the demo picture tiled) sent as PWG raster through IPP Print-Job
# to quendra-printer-app, from the request to the completed job, against `quendra print`
# of the same pixels (an uncompressed PPM) into a print file. Both print files must be
# byte for byte the same. Then the server's peak memory for a 0.25 m and a 1 m page,
# which must not grow with the length.
#
# Usage: bench/printer_app_vs_quendra_print.sh [BUILD_DIR] [REPEATS] [WIDTH]
#   BUILD_DIR  the build folder (default build), with quendra-printer-app, quendra and
#              the test tool pwg_from_image in it
#   REPEATS    runs per figure, the best one counts (default 3)
#   WIDTH      pixels across (default 6945, the 24 inch roll at 300 dpi)
# Needs ipptool (cups-ipp-utils), python3 and /usr/bin/time. Everything runs in private
# folders; about 1 GB of temporary disk for the default width.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
repeats=${2:-3}
width=${3:-6945}
rows=11811
app=$build/apps/quendra/quendra-printer-app
quendra=$build/apps/quendra/quendra
pwgtool=$build/tests/printer_app/pwg_from_image
for f in "$app" "$quendra" "$pwgtool"; do [ -x "$f" ] || { echo "no $f: build first" >&2; exit 2; }; done
command -v ipptool >/dev/null || { echo "ipptool is not installed (scripts/setup.sh)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing (package time)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/quendra-bench.XXXXXX")
server=
stop() { [ -z "$server" ] || { kill "$server" 2>/dev/null; wait "$server" 2>/dev/null || true; server=; }; }
trap 'stop; rm -rf "$work"' EXIT
export QUENDRA_REGISTRY=$work/registry QUENDRA_WINDIR=$work/windows QUENDRA_PRINTER_APP_DIR=$work/app
export XDG_CONFIG_HOME=$work/config
mkdir -p "$work"/{windows,out,config}

now() { date +%s.%N; }
start() {
    port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    "$app" server -o listen-hostname=localhost -o server-port="$port" -o log-level=info -o log-file="$work/log" 2>"$work/server.err" &
    server=$!
    for _ in $(seq 200); do
        python3 -c "import socket; socket.create_connection(('127.0.0.1', $port), 0.2)" 2>/dev/null && break
        sleep 0.05
    done
    "$app" printers | grep -qx Quendra || "$app" add -d Quendra -m quendra_pro -v "file://$work/out"
    sleep 1
}
# print PWG: seconds from the job's start (the raster streams in as it prints) to its end,
# from the server's log; the client's own wait polls every 0.1 s.
print() {
    : >"$work/log"
    ipptool -t -d jobname=bench -d format=image/pwg-raster -f "$1" "ipp://localhost:$port/ipp/print/Quendra" \
        "$here/tests/printer_app/print-and-wait.test" >"$work/ipp.out" || { cat "$work/ipp.out" >&2; exit 1; }
    python3 - "$work/log" <<'PY'
import re, sys
from datetime import datetime
times = {}
for line in open(sys.argv[1]):
    m = re.match(r"\S \[([0-9T:.-]+)Z\] \[Job \d+\] (Starting print job|Completed)", line)
    if m:
        times[m.group(2)] = datetime.fromisoformat(m.group(1))
print(f"{(times['Completed'] - times['Starting print job']).total_seconds():.3f}")
PY
}
peak_kb() { awk '/^VmHWM:/ {print $2}' "/proc/$server/status"; }

echo "page: $width x $rows pixels (1 m at 300 dpi), the demo picture tiled"
"$pwgtool" "$here/data/demo.png" "$work/page.pwg" --ppm "$work/page.ppm" --size "${width}x$rows"
"$pwgtool" "$here/data/demo.png" "$work/quarter.pwg" --size "${width}x$((rows / 4))"

# quendra print, once to build the separation tables, then timed.
"$quendra" print "$work/page.ppm" -o "$work/reference.prn" --yes >/dev/null 2>&1
best_cli=
for _ in $(seq "$repeats"); do
    t0=$(now)
    "$quendra" print "$work/page.ppm" -o "$work/reference.prn" --yes >/dev/null 2>&1
    t=$(echo "$(now) - $t0" | bc)
    [ -z "$best_cli" ] || [ "$(echo "$t < $best_cli" | bc)" = 1 ] && best_cli=$t
done

# The printer application: the first job of each fresh server (the screening noise runs on
# from job to job within one process) is the one compared with quendra print's file.
best_app=
for i in $(seq "$repeats"); do
    rm -f "$work"/out/*
    start
    t=$(print "$work/page.pwg")
    [ -z "$best_app" ] || [ "$(echo "$t < $best_app" | bc)" = 1 ] && best_app=$t
    cmp "$work"/out/*-bench.prn "$work/reference.prn" >/dev/null || { echo "the print files differ" >&2; exit 1; }
    [ "$i" = 1 ] && peak_long=$(peak_kb)
    stop
done
rm -f "$work"/out/*
start
print "$work/quarter.pwg" >/dev/null
peak_quarter=$(peak_kb)
stop

printf 'quendra print:        %6.2f s\n' "$best_cli"
printf 'quendra-printer-app:  %6.2f s  (%.2f x quendra print; the print files are the same)\n' "$best_app" \
    "$(echo "$best_app / $best_cli" | bc -l)"
printf 'server peak memory:   %6d kB for 0.25 m, %6d kB for 1 m\n' "$peak_quarter" "$peak_long"
