#!/bin/sh
# Holds the DIAGNOSTICS of the manual pages to the tools: every message a
# page shows must be one that the tool prints, here made to print it.
#
# Usage: tests/manual_pages.sh PERTURB GENERATE PAGE_FOLDER
set -eu
perturb=$(realpath "$1")
generate=$(realpath "$2")
pages=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The messages a page shows: the lines of its DIAGNOSTICS section that
# start with the tool's name, joined where roff joins them, with roff's
# minus signs as the tool prints them.
messages() { # page tool
    awk -v tool="$2: " '
        /^\.SH / { inside = ($0 == ".SH DIAGNOSTICS"); next }
        !inside { next }
        held != "" { $0 = held $0; held = "" }
        /\\$/ { held = substr($0, 1, length($0) - 1); next }
        index($0, tool) == 1 { gsub(/\\-/, "-"); print }' "$1"
}

# The tools' messages from runs that make each, one test a folder.
printed=$work/printed
: > "$printed"
series() { # third input's text (printf format)
    rm -rf "$work/run"
    mkdir -p "$work/run/_private"
    printf '1\n1\n1\n' > "$work/run/input.01.txt"
    printf '1\n1\n1\n' > "$work/run/input.02.txt"
    printf "$1" > "$work/run/input.03.txt"
    (cd "$work/run" && "$perturb" 2>> "$printed" > /dev/null) || true
}
series '5\n1 2 3\n'
series '5\n1 2 3 4 5\n1 x\n'
series '99999999999\n'
series ''
series '\357\273\2771\n1\n1\n'
rm -rf "$work/run" && mkdir -p "$work/run/_private/x" "$work/run/input.03.txt"
printf '1\n1\n1\n' > "$work/run/input.01.txt"
printf '1\n1\n1\n' > "$work/run/input.02.txt"
(cd "$work/run" && "$perturb" 2>> "$printed" > /dev/null) || true
rm -rf "$work/run/_private"
(cd "$work/run" && "$perturb" 2>> "$printed" > /dev/null) || true
mkdir "$work/run/_private"
(cd "$work/run" && "$perturb" 2>> "$printed" > /dev/full) || true
for counts in "5x 1" "1 3000000000" "5 -2" "-5 -2"; do
    # shellcheck disable=SC2086
    "$generate" $counts 2>> "$printed" > /dev/null || true
done
"$generate" 2 3 2>> "$printed" > /dev/full || true

status=0
for tool in perturb generate; do
    messages "$pages/$tool.1" "$tool" > "$work/shown"
    if [ ! -s "$work/shown" ]; then
        echo "$tool.1 shows no message"
        status=1
    fi
    while IFS= read -r message; do
        if ! grep -Fxq -- "$message" "$printed"; then
            echo "$tool.1 shows a message that $tool does not print: $message"
            status=1
        fi
    done < "$work/shown"
    echo "$tool.1: $(wc -l < "$work/shown") messages, each printed by $tool"
done
if [ $status -ne 0 ]; then
    echo "printed:"
    cat "$printed"
fi
exit $status
