#!/usr/bin/env bash
# Times generate against seq (which prints as many lines) and against the
# straightforward walk that the tests keep as their model, printing each
# target as a ratio of mean times measured in one hyperfine run; then the
# peak memory of two large runs and the time to the first lines of the
# largest listing.
#
# Usage: bench/generate.sh [build folder]   (default: build/release)
# Needs: hyperfine and GNU time (Debian packages hyperfine and time).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$root/build/release}")
cmake --build "$build" --target generate generate_walk > /dev/null
gen=$build/bin/generate
walk=$build/bin/generate_walk
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Both must print the same listing when started within the same second.
for attempt in 1 2 3 4 5; do
    "$gen" 2000 3000 > "$work/fast.txt"
    "$walk" 2000 3000 > "$work/walk.txt"
    "$gen" 2000 3000 > "$work/fast2.txt"
    if cmp -s "$work/fast.txt" "$work/fast2.txt"; then
        cmp "$work/fast.txt" "$work/walk.txt" && echo "generate and the walk agree" && break
    fi
done

ratio() { # csv: the first command's mean over the second's
    awk -F, 'NR == 2 { a = $2 } NR == 3 { b = $2 } END { printf "%.2f", a / b }' "$1"
}

hyperfine --warmup 2 --min-runs 10 --export-csv "$work/a.csv" --output=null \
    -n "generate 0 20000000" "$gen 0 20000000" -n "seq 20000001" "seq 20000001"
echo "ratio generate 0 20000000 / seq 20000001: $(ratio "$work/a.csv") (target <= 1.0)"

hyperfine --warmup 2 --min-runs 10 --export-csv "$work/b.csv" --output=null \
    -n "generate 1000000 1000000" "$gen 1000000 1000000" -n "seq 2000001" "seq 2000001"
echo "ratio generate 1000000 1000000 / seq 2000001: $(ratio "$work/b.csv") (target <= 10)"

hyperfine --runs 3 --export-csv "$work/c.csv" --output=null \
    -n "walk 100000 100000" "$walk 100000 100000" -n "generate 100000 100000" "$gen 100000 100000"
echo "speed-up of generate 100000 100000 over the walk: $(ratio "$work/c.csv") (target >= 100)"

peak() {
    /usr/bin/time -v "$@" 2> "$work/time.txt" > /dev/null
    echo "peak memory of ${*#"$build/bin/"}: $(awk -F': ' '/Maximum resident/ { print $2 }' "$work/time.txt") kB"
}
peak "$gen" 0 100000000
peak "$gen" 1000000 1000000

start=$(date +%s.%N)
{ "$gen" 0 2147483647 || true; } | head -n 3  # generate ends on SIGPIPE
echo "generate 0 2147483647 | head -n 3: $(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.3f", b - a }') s"
