#!/bin/sh
# Stops perturb.exe under Wine in the middle of a large copy, in one of two
# ways: "interrupt" sends SIGINT, which Wine turns into a console Ctrl+C
# event; "full" sets a file size limit, so that the copy's writes fail (the
# way a full disk fails them, which Windows' build cannot be tested with
# otherwise). Either way the temporary file must be gone, the old copy
# intact, no report line printed and the exit status not 0.
#
# Usage: wine_failed_copy.sh interrupt|full EMULATOR PERTURB_EXE
set -eu
mode=$1
emulator=$(realpath "$2")
exe=$(realpath "$3")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/_private"
echo "old copy" > "$dir/_private/input.01.txt"
# 88 MB, so that the copy takes long enough to be caught in the middle.
awk 'BEGIN { d = 10000000; print d
    for (r = 0; r < 2; ++r) { for (i = 0; i < d; ++i) printf "%d ", i % 2000; printf "\n" } }' > "$dir/input.01.txt"
cd "$dir"
status=0
case $mode in
interrupt)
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
    wait "$pid" || status=$?
    ;;
full)
    # Wine's server runs outside the limit; the signal that the limit
    # raises is ignored, so that the tool sees the failed write.
    "$emulator" cmd /c exit 0 > /dev/null 2>&1
    (trap '' XFSZ; ulimit -f 1024; exec "$emulator" "$exe" > out.txt 2> err.txt) || status=$?
    if ! grep -q '^perturb: _private\\input.01.txt: ' err.txt; then
        echo "no message names the copy:"; cat err.txt; exit 1
    fi
    ;;
*)
    echo "usage: $0 interrupt|full EMULATOR PERTURB_EXE"; exit 2
    ;;
esac
if [ "$status" -eq 0 ] || [ "$(ls -A _private)" != "input.01.txt" ] ||
    [ "$(cat _private/input.01.txt)" != "old copy" ] || grep -q "ok!" out.txt; then
    echo "after the $mode, status $status:"; ls -la _private; cat out.txt err.txt; exit 1
fi
echo "$mode: status $status, temporary file removed, old copy intact"
