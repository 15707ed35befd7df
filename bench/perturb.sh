#!/usr/bin/env bash
# Times perturb against `wc -w` on the same folder of test inputs (2,000,000
# values in all, in four files) and prints the ratio of the two mean times
# from one hyperfine run; then against a shell loop of `cat` over a folder of
# 2,000 small tests (20 values each), where the per-test cost dominates; then
# the peak memory of perturb on one 80 MB file.
#
# Usage: bench/perturb.sh [path/to/perturb]   (default: build/release/bin/perturb)
# Needs: hyperfine and GNU time (Debian packages hyperfine and time).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tool=$(realpath "${1:-$root/build/release/bin/perturb}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Values of up to four digits, as contest inputs of this kind have.
make_input() { # count seed
    awk -v d="$1" -v seed="$2" 'BEGIN {
        srand(seed); print d
        for (row = 0; row < 2; ++row) {
            for (i = 0; i < d; ++i) printf "%s%d", (i ? " " : ""), int(rand() * 2000) - 100
            printf "\n"
        } }'
}

mkdir -p "$work/series/_private"
for n in 1 2 3 4; do
    make_input 250000 "$n" > "$work/series/input.0$n.txt"
done
echo "series: $(cat "$work"/series/input.0*.txt | wc -w) words, $(cat "$work"/series/input.0*.txt | wc -c) bytes"

cd "$work/series"
hyperfine --warmup 3 --min-runs 20 --export-csv "$work/times.csv" \
    -n perturb "$tool" \
    -n "wc -w" "wc -w input.01.txt input.02.txt input.03.txt input.04.txt"
awk -F, 'NR == 2 { p = $2 } NR == 3 { w = $2 } END { printf "ratio perturb / wc -w: %.2f\n", p / w }' "$work/times.csv"

# Many small tests: opening, staging and renaming each copy is what costs.
mkdir -p "$work/many/_private"
for n in $(seq 1 2000); do
    name=$(printf 'input.%02d.txt' "$n")
    make_input 10 "$n" > "$work/many/$name"
done
cd "$work/many"
hyperfine --warmup 2 --min-runs 10 --export-csv "$work/many.csv" \
    -n perturb "$tool" \
    -n "cat loop" 'for f in input.*.txt; do cat "$f" > "_private/$f"; done'
awk -F, 'NR == 2 { p = $2 } NR == 3 { c = $2 } END { printf "ratio perturb / cat loop (2,000 tests): %.2f\n", p / c }' "$work/many.csv"

mkdir -p "$work/big/_private"
make_input 10000000 7 > "$work/big/input.01.txt"
echo "big file: $(wc -c < "$work/big/input.01.txt") bytes"
cd "$work/big"
/usr/bin/time -v "$tool" 2> "$work/time.txt" > /dev/null
grep "Maximum resident set size" "$work/time.txt"
