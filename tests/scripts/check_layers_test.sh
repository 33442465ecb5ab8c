#!/usr/bin/env bash
# scripts/check-layers.sh passes on this repository and fails, naming the file, the
# line and the include, on a tree with an upward include planted in it.
# Usage: tests/scripts/check_layers_test.sh REPOSITORY
set -uo pipefail

repo=${1:?usage: check_layers_test.sh REPOSITORY}
check=$repo/scripts/check-layers.sh
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

if ! out=$("$check" "$repo" 2>&1); then
    fail "the repository has upward includes:"$'\n'"$out"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# plant FILE TEXT: a tree of its own with one more file in it.
plant() {
    rm -rf "$work/tree"
    mkdir -p "$work/tree/src/platform/qt" "$work/tree/src/model" "$work/tree/src/colour/forms" "$work/tree/src/plugin"
    printf '#include "platform/bitmap.h"\n' >"$work/tree/src/model/records.h"
    printf '#include "model/records.h"\n#include "quendra/plugin.h"\n' >"$work/tree/src/colour/ulut.h"
    printf '#include "colour/ulut.h"\n#include "model/records.h"\n#include <vector>\n' >"$work/tree/src/plugin/job.cpp"
    printf '#include <QWidget>\n' >"$work/tree/src/platform/qt/widgets.cpp"
    printf '#include "plugin/job.h"\n#include "colour/ulut.h"\n' >"$work/tree/src/colour/forms/tfpreview.cpp"
    if [ -n "${1:-}" ]; then
        mkdir -p "$(dirname "$work/tree/$1")"
        printf '%b' "$2" >>"$work/tree/$1"
    fi
}

# expect WHAT STATUS PATTERN FILE TEXT: the script's status on the planted tree and a
# line of its output (an empty pattern: no output at all).
expect() {
    local what=$1 status=$2 pattern=$3
    shift 3
    plant "$@"
    local out rc
    out=$("$check" "$work/tree" 2>&1)
    rc=$?
    if [ "$rc" != "$status" ]; then
        fail "$what: status $rc, not $status"$'\n'"$out"
    elif [ -n "$pattern" ] && ! grep -qF -- "$pattern" <<<"$out"; then
        fail "$what: no line with: $pattern"$'\n'"$out"
    elif [ -z "$pattern" ] && [ -n "$out" ]; then
        fail "$what: unexpected output"$'\n'"$out"
    fi
}

expect "the layers as they should be" 0 ""
expect "colour includes the job layer" 1 \
    'src/colour/ink_curves.h:2: includes "plugin/driver.h": colour -> plugin is upward' \
    src/colour/ink_curves.h '#pragma once\n#include "plugin/driver.h"\n'
expect "the model includes the colour engine" 1 'src/model/records.h:2: includes "colour/gma_select.h"' \
    src/model/records.h '#include "colour/gma_select.h"\n'
expect "the job layer includes a window" 1 \
    'src/plugin/job.cpp:4: includes "colour/forms/tfpreview.h": plugin -> forms (colour/forms) is upward' \
    src/plugin/job.cpp '#include "colour/forms/tfpreview.h"\n'
expect "a window of one subsystem includes one of another" 0 "" \
    src/settings_ui/forms/tfsettings.cpp '#include "colour/forms/tfpreview.h"\n#include "charts/charts.h"\n'
expect "a window includes the exports" 1 'src/settings_ui/forms/tfsettings.cpp:1: includes "boundary/windows.h"' \
    src/settings_ui/forms/tfsettings.cpp '#include "boundary/windows.h"\n'
expect "the boundary includes every layer" 0 "" \
    src/boundary/windows.cpp '#include "colour/forms/tfpreview.h"\n#include "plugin/job.h"\n#include "platform/qt/widgets.h"\n'
expect "Qt outside platform/qt" 1 'src/platform/ui/form.cpp:1: includes <QtWidgets/QLabel>' \
    src/platform/ui/form.cpp '#include <QtWidgets/QLabel>\n'
expect "a folder without a layer" 1 'src/newthing/x.h: folder newthing/ has no layer' \
    src/newthing/x.h '#pragma once\n'
expect "an include indented after #" 1 'src/separation/screening.cpp:1: includes "output/status.h"' \
    src/separation/screening.cpp '#  include "output/status.h"\n'

if ((failures)); then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "check-layers: all cases as expected"
