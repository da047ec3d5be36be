#!/usr/bin/env bash
# The include-layer check: the repository passes; a planted upward include, an include between
# two folders of one layer and a folder without a layer each fail, naming the file and line.
set -euo pipefail
check="$1/scripts/check-layers"
"$check" "$1" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

run_case() { # name, expected status, expected text in the output; the tree is in $work/tree
    local status=0 out
    out=$("$check" "$work/tree" 2>&1) || status=$?
    if [ "$status" -ne "$2" ] || ! grep -qF -- "$3" <<<"$out"; then
        echo "FAIL $1: status $status, output:"; echo "$out"; exit 1
    fi
}
plant() { # file, line
    rm -rf "$work/tree"
    mkdir -p "$work/tree/src/pdf" "$work/tree/src/gfx" "$work/tree/src/word" "$work/tree/src/excel"
    printf '#include "pdf/Object.h"\n#include "foundation/JXString.h"\n' >"$work/tree/src/gfx/Gfx.cpp"
    printf '#include "scan/PDXItem.h"\n' >"$work/tree/src/word/Docx.h"
    mkdir -p "$(dirname "$work/tree/$1")"
    printf '// planted\n%s\n' "$2" >>"$work/tree/$1"
}

plant src/pdf/Page.cpp '#include "pdf/Page.h"'
run_case "downward includes" 0 "every include points down"
plant src/pdf/Page.cpp '#include "gfx/Gfx.h"'
run_case "upward include" 1 "src/pdf/Page.cpp:2: pdf (layer 2) includes gfx (layer 5)"
plant src/pdf/internal/Deep.h '  #  include <gfx/GfxState.h>'
run_case "upward include in a subfolder, spaced, in angle brackets" 1 "src/pdf/internal/Deep.h:2"
plant src/word/Docx.cpp '#include "excel/Sheet.h"'
run_case "include across one layer" 1 "word (layer 9) includes excel (layer 9)"
plant src/newlib/New.cpp '#include "pdf/Object.h"'
run_case "folder without a layer" 1 "src/newlib: no layer"
echo "check-layers: all cases pass"
