#!/bin/sh
# Holds the messages the documents show to the tools: every message in the
# DIAGNOSTICS of a manual page, and every indented line of the README that
# starts with a tool's name, must be one that the tool prints, here made to
# print it.
#
# Usage: tests/documented_messages.sh PERTURB GENERATE PAGE_FOLDER README [unlimited]
# "unlimited": the tools are built with a sanitizer, which reserves more
# address space than a limit leaves, so "memory exhausted" goes unchecked.
set -eu
perturb=$(realpath "$1")
generate=$(realpath "$2")
pages=$3
readme=$4
unchecked='^$'
if [ "${5:-}" = unlimited ]; then
    unchecked=': memory exhausted$'
fi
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
series '5\n1 2 3 4 5\n\n1 x\n'
series '5\n1.5\n'
series '\377\3761\000\n\000'
rm -rf "$work/run" && mkdir -p "$work/run/_private/x" "$work/run/input.03.txt"
printf '1\n1\n1\n' > "$work/run/input.01.txt"
printf '1\n1\n1\n' > "$work/run/input.02.txt"
(cd "$work/run" && "$perturb" 2>> "$printed" > /dev/null) || true
rm -rf "$work/run/_private"
(cd "$work/run" && "$perturb" 2>> "$printed" > /dev/null) || true
touch "$work/run/_private"
(cd "$work/run" && "$perturb" 2>> "$printed" > /dev/null) || true
rm "$work/run/_private"
mkdir "$work/run/_private"
(cd "$work/run" && "$perturb" 2>> "$printed" > /dev/full) || true
# A file size limit, and a FIFO that no one reads, at the copy's name.
series "$(awk 'BEGIN { print 5000; for (i = 0; i < 10000; ++i) printf "500 "; print "" }')"
(cd "$work/run" && trap '' XFSZ && ulimit -f 4 && "$perturb" 2>> "$printed" > /dev/null) || true
rm -rf "$work/run/_private" && mkdir "$work/run/_private" && mkfifo "$work/run/_private/input.03.txt"
(cd "$work/run" && "$perturb" 2>> "$printed" > /dev/null) || true
# Too little memory, at some limit between too little to start and enough.
for kib in 3000 3500 4000 4500 5000 5500 6000 7000 8000; do
    (cd "$work/run" && ulimit -v $kib && "$perturb" 2>> "$printed" > /dev/null) || true
    (ulimit -v $kib && "$generate" 2 3 2>> "$printed" > /dev/null) || true
done
# A pipe whose reader has gone, with SIGPIPE ignored.
(trap '' PIPE && "$generate" 0 200000000 2>> "$printed" | head -n 1 > /dev/null) || true
for counts in "5x 1" "1 3000000000" "5 -2" "-5 -2" "2147483647 2147483647"; do
    # shellcheck disable=SC2086
    "$generate" $counts 2>> "$printed" > /dev/null || true
done
"$generate" 2 3 2>> "$printed" > /dev/full || true

status=0
check() { # document tool (its messages on standard input)
    cat > "$work/shown"
    if [ ! -s "$work/shown" ]; then
        echo "$1 shows no message of $2"
        status=1
    fi
    unprinted=0
    while IFS= read -r message; do
        if ! grep -Fxq -- "$message" "$printed"; then
            echo "$1 shows a message that $2 does not print: $message"
            unprinted=1
        fi
    done < "$work/shown"
    if [ $unprinted -eq 0 ]; then
        echo "$1: $(wc -l < "$work/shown") messages of $2, each printed by it"
    else
        status=1
    fi
}
for tool in perturb generate; do
    messages "$pages/$tool.1" "$tool" | grep -v "$unchecked" | check "$tool.1" "$tool"
    # A refused permission and a full disk cannot be made here, where the
    # tests may run as root and on any disk, nor a temporary file's random
    # name: the end-to-end tests make them where they can.
    sed -n "s/^    \($tool: .*\)/\1/p" "$readme" |
        grep -v '\.txt: Permission denied$\|\.tmp: Permission denied$\|\.txt: No space left on device$' |
        grep -v "$unchecked" |
        check "$(basename "$readme")" "$tool"
done
if [ $status -ne 0 ]; then
    echo "printed:"
    cat "$printed"
fi
exit $status
