#!/bin/sh
# Interrupts perturb.exe under Wine, as Ctrl+C would, in the middle of a
# large copy: Wine turns SIGINT into a console Ctrl+C event. The temporary
# file must be gone, the old copy intact, and no report line printed.
#
# Usage: wine_interrupt.sh EMULATOR PERTURB_EXE
set -eu
emulator=$(realpath "$1")
exe=$(realpath "$2")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/_private"
echo "old copy" > "$dir/_private/input.01.txt"
# 88 MB, so that the copy takes long enough to be caught in the middle.
awk 'BEGIN { d = 10000000; print d
    for (r = 0; r < 2; ++r) { for (i = 0; i < d; ++i) printf "%d ", i % 2000; printf "\n" } }' > "$dir/input.01.txt"
cd "$dir"
"$emulator" "$exe" > out.txt 2> err.txt &
pid=$!
tries=0
until [ "$(ls -A _private | wc -l)" -ge 2 ]; do
    tries=$((tries + 1))
    if [ "$tries" -gt 3000 ]; then
        echo "no temporary file appeared"; cat err.txt; exit 1
    fi
    sleep 0.01
done
kill -INT "$pid"
wait "$pid" || true
if [ "$(ls -A _private)" != "input.01.txt" ] || [ "$(cat _private/input.01.txt)" != "old copy" ] ||
    grep -q "ok!" out.txt; then
    echo "after the interruption:"; ls -la _private; cat out.txt err.txt; exit 1
fi
echo "temporary file removed, old copy intact"
