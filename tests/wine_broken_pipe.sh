#!/bin/sh
# generate.exe under Wine writing into a pipe whose reader has gone: the
# failed write is a broken pipe, "Broken pipe" with status 1, as Linux
# reports it where SIGPIPE is ignored.
#
# Usage: wine_broken_pipe.sh EMULATOR GENERATE_EXE
set -eu
emulator=$(realpath "$1")
exe=$(realpath "$2")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# Wine's first start sets up its prefix, which would print to stderr.
"$emulator" cmd /c exit 0 > /dev/null 2>&1
{
    status=0
    "$emulator" "$exe" 0 200000000 2> "$dir/err.txt" || status=$?
    echo "$status" > "$dir/status.txt"
} | head -n 2 > "$dir/head.txt"
status=$(cat "$dir/status.txt")
if [ "$status" -ne 1 ] || [ "$(tr -d '\r' < "$dir/err.txt")" != "generate: write error: Broken pipe" ] ||
    [ "$(wc -l < "$dir/head.txt")" -ne 2 ]; then
    echo "status $status, standard error:"; cat "$dir/err.txt"; exit 1
fi
echo "status 1, \"Broken pipe\""
