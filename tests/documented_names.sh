#!/bin/sh
# Holds the documents to the tree, so that their commands still run as
# written when files move: every preset a document names (--preset NAME)
# is one of CMakePresets.json, and every file or folder of the tree that it
# names, in a command, in backquotes or as a link, exists.
#
# Usage: tests/documented_names.sh SOURCE_FOLDER DOCUMENT...
set -eu
root=$1
shift
status=0
for document in "$@"; do
    missing=0
    folder=$(dirname "$document")
    name=$(basename "$document")
    presets=0
    for preset in $(grep -o -- '--preset [A-Za-z0-9_-]*' "$document" | cut -d' ' -f2 | sort -u); do
        presets=$((presets + 1))
        if ! grep -q "\"name\": \"$preset\"" "$root/CMakePresets.json"; then
            echo "$name names the preset $preset, which CMakePresets.json does not hold"
            missing=1
        fi
    done
    # Paths from the root, as commands and backquotes give them (no
    # placeholder such as <kernel> or NAME in them), and links, which are
    # relative to the document.
    paths=0
    for path in $(grep -o '\(^\|[^A-Za-z0-9_./-]\)\(\.ci\|bench\|cmake\|common\|docs\|examples\|generate\|packaging\|perturb\|tests\)/[A-Za-z0-9_./-]*' \
        "$document" | sed 's/^[^A-Za-z0-9_.]//; s/[.]*$//' | sort -u); do
        paths=$((paths + 1))
        if [ ! -e "$root/$path" ]; then
            echo "$name names $path, which the tree does not hold"
            missing=1
        fi
    done
    for link in $(grep -o '](\([^)#:]*\))' "$document" | sed 's/^](//; s/)$//' | sort -u); do
        paths=$((paths + 1))
        if [ ! -e "$folder/$link" ]; then
            echo "$name links $link, which the tree does not hold"
            missing=1
        fi
    done
    if [ $missing -eq 0 ]; then
        echo "$name: $presets presets and $paths paths, each in the tree"
    else
        status=1
    fi
done
exit $status
