#!/usr/bin/env bash
# An install of the build tree works on its own: quendra starts the installed plug-in,
# the plug-in opens its windows through the window module beside it, and without that
# module a window says which file is missing while printing goes on.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1 source=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/quendra-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/prefix" >/dev/null
dir=$work/prefix/lib/quendra-pro
export QUENDRA_REGISTRY=$work/registry QUENDRA_WINDIR=$work/windows TMPDIR=$work/tmp QT_QPA_PLATFORM=offscreen
unset QUENDRA_HOME DISPLAY WAYLAND_DISPLAY
mkdir -p "$work/windows" "$work/tmp"

"$dir/quendra" info | grep -q '^Model: *Quendra Pro$' || fail "quendra info from the install"
loaded=$(LD_DEBUG=files "$dir/quendra" info 2>&1 >/dev/null |
    sed -n 's/.*calling init: \(.*Quendra_Pro\.drv\)$/\1/p' | head -1)
[ "$(realpath "$loaded")" = "$(realpath "$dir/Quendra_Pro.drv")" ] || fail "the install loaded the plug-in $loaded"

echo "click AcceptButton" >"$work/accept.txt"
"$dir/quendra" dialog black-generation --actions "$work/accept.txt" --screenshot "$work/shot.png" >/dev/null ||
    fail "a window through the installed window module"
[ "$(head -c 4 "$work/shot.png" | tail -c 3)" = "PNG" ] || fail "the screenshot is no PNG"

"$dir/quendra" print "$source/data/demo.png" --profile Quendra_CMYK_Normal -o "$work/with.prn" --yes -q 2>/dev/null ||
    fail "a print from the install"
rm "$dir/Quendra_Pro_Qt.so"
if "$dir/quendra" dialog black-generation 2>"$work/err.txt"; then fail "a window opened without the module"; fi
grep -q "cannot open: the window module $dir/Quendra_Pro_Qt.so cannot be loaded" "$work/err.txt" ||
    fail "without the module: $(cat "$work/err.txt")"
"$dir/quendra" print "$source/data/demo.png" --profile Quendra_CMYK_Normal -o "$work/without.prn" --yes -q 2>"$work/print-err.txt" ||
    fail "a print without the window module"
cmp -s "$work/with.prn" "$work/without.prn" || fail "the print without the window module differs"
echo "the install at $dir starts its own plug-in, opens windows through its module and prints without it"
