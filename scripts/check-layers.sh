#!/usr/bin/env bash
# Fails when a file of src/ includes a folder of a higher layer, and prints each such
# include. The layers, lowest first (a file includes its own folder and those below):
#
#   quendra/ (the public C header)
#   platform/ (with platform/ui/, the control model, and platform/qt/)
#   model/ -> colour/ -> separation/ -> output/ -> plugin/ (the job layer)
#   -> profiles/ -> charts/
#   -> the forms: every <subsystem>/forms/ folder, gamut_tools/ and settings_ui/
#   -> boundary/ (the exports)
#
# A folder of src/ that is not in this list is an error too, so that a new folder
# gets its place here. Qt is included only in platform/qt/.
#
# Usage: scripts/check-layers.sh [ROOT]   (ROOT: the repository, default this one)
set -euo pipefail

root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
[ -d "$root/src" ] || { echo "check-layers: no src/ folder in $root" >&2; exit 2; }

# layer_of PATH: the rank of a path below src/ ("colour/ulut.h", "charts/forms/x.h"),
# 0 for the public header, empty for a folder that has no layer.
layer_of() {
    local path=$1 top=${1%%/*}
    case "$path" in
        */forms/*) echo 9; return ;;
    esac
    case "$top" in
        quendra) echo 0 ;;
        platform) echo 1 ;;
        model) echo 2 ;;
        colour) echo 3 ;;
        separation) echo 4 ;;
        output) echo 5 ;;
        plugin) echo 6 ;;
        profiles) echo 7 ;;
        charts) echo 8 ;;
        gamut_tools | settings_ui) echo 9 ;;
        boundary) echo 10 ;;
        *) echo "" ;;
    esac
}

layer_name() {
    local path=$1
    case "$path" in
        */forms/* | gamut_tools/* | settings_ui/*) echo "forms (${path%/*})" ;;
        *) echo "${path%%/*}" ;;
    esac
}

failed=0
while IFS= read -r -d '' file; do
    rel=${file#"$root/src/"}
    [ "$rel" = "$file" ] && continue
    [ "${rel#*/}" = "$rel" ] && continue   # src/CMakeLists.txt and the like
    own=$(layer_of "$rel")
    if [ -z "$own" ]; then
        echo "src/$rel: folder ${rel%%/*}/ has no layer (scripts/check-layers.sh)"
        failed=1
        continue
    fi
    lineno=0
    while IFS= read -r line; do
        lineno=$((lineno + 1))
        [[ "$line" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*([\"\<])([^\"\>]+)[\"\>] ]] || continue
        included=${BASH_REMATCH[2]}
        if [[ "${BASH_REMATCH[1]}" == "<" ]]; then
            if [[ "$included" =~ ^Q[A-Za-z]*(/|$) ]] && [[ "$rel" != platform/qt/* ]]; then
                echo "src/$rel:$lineno: includes <$included>: Qt belongs to platform/qt only"
                failed=1
            fi
            continue
        fi
        [ "${included#*/}" = "$included" ] && continue   # a file beside it
        theirs=$(layer_of "$included")
        [ -z "$theirs" ] && continue                     # not a folder of src/
        if ((theirs > own)); then
            echo "src/$rel:$lineno: includes \"$included\": $(layer_name "$rel") -> $(layer_name "$included") is upward"
            failed=1
        fi
    done <"$file"
done < <(find "$root/src" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.c' \) -print0 | sort -z)

if ((failed)); then
    echo "check-layers: upward includes found (a file includes only its own folder and those below)" >&2
    exit 1
fi
