#!/usr/bin/env bash
# Times perturb against the machine's limit, a plain copy of the same file
# (bench/file_copy.cpp), on one test of 8,000,000 values (35 MB); against
# `wc -w` on a folder of test inputs (2,000,000 values in all, in four
# files); against a shell loop of `cat` over a folder of 2,000 small tests
# (20 values each), where the per-test cost dominates; and prints each as
# the ratio of median times from one hyperfine run. Each kernel set this
# processor runs is timed against the chosen one on the big test, through
# the bench driver. Then the peak memory of perturb on the big test.
# Given a baseline build folder, each folder is also timed against its
# perturb, and each kernel set against the baseline's set of that name.
#
# Usage: bench/perturb.sh [build folder] [baseline build folder]
#        (default: build/release; no baseline)
# Needs: hyperfine and GNU time (Debian packages hyperfine and time).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=compare.sh
source "$root/bench/compare.sh"
bench_setup "${1:-}" perturb file_copy kernel_run
tool=$build/bin/perturb
copy=$build/bin/file_copy
driver=$build/bin/kernel_run
base_build=${2:+$(realpath "$2")}
base=${base_build:+$base_build/bin/perturb}
[[ -z $base_build ]] || cmake --build "$base_build" --target perturb kernel_run > /dev/null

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

mkdir -p "$work/big/_private"
make_input 4000000 7 > "$work/big/input.01.txt"
echo "big test: $(wc -c < "$work/big/input.01.txt") bytes"
cd "$work/big"
compare "perturb / file_copy (one test of 8,000,000 values)" "target <= 1.5" \
    perturb "$tool" file_copy "$copy input.01.txt _private/input.01.txt" -N --warmup 3 --min-runs 30
[[ -z $base ]] || compare "this perturb / baseline (one test of 8,000,000 values)" "target <= 0.8" \
    perturb "$tool" baseline "$base" -N --warmup 3 --min-runs 30
sets_of() { # driver
    "$1" list | awk '$1 == "perturb" && !/not on this processor/ { print $2 }'
}
chosen=$("$driver" list | awk '$1 == "perturb" && /\(chosen\)/ { print $2 }')
for set in $(sets_of "$driver"); do
    [[ $set != "$chosen" ]] || continue
    compare "kernel set $set / $chosen (chosen), one big test" "above 1 is slower" \
        "$set" "$driver perturb $set" "$chosen" "$driver perturb $chosen" -N --warmup 3 --min-runs 20
done
if [[ -n $base_build ]]; then
    for set in $(sets_of "$base_build/bin/kernel_run"); do
        compare "kernel set $set: this build / baseline, one big test" "at most 1 is no slower" \
            this "$driver perturb $set" baseline "$base_build/bin/kernel_run perturb $set" -N --warmup 3 --min-runs 20
    done
fi
/usr/bin/time -v "$tool" 2> "$work/time.txt" > /dev/null
echo "peak memory of perturb on the big test: $(awk -F': ' '/Maximum resident/ { print $2 }' "$work/time.txt") kB"

cd "$work/series"
compare "perturb / wc -w (2,000,000 values in four tests)" "target <= 1.0" \
    perturb "$tool" "wc -w" "wc -w input.01.txt input.02.txt input.03.txt input.04.txt" -N --warmup 3 --min-runs 20
[[ -z $base ]] || compare "this perturb / baseline (four tests)" "below 1 is faster" \
    perturb "$tool" baseline "$base" -N --warmup 3 --min-runs 20

# Many small tests: opening, staging and renaming each copy is what costs.
mkdir -p "$work/many/_private"
for n in $(seq 1 2000); do
    name=$(printf 'input.%02d.txt' "$n")
    make_input 10 "$n" > "$work/many/$name"
done
cd "$work/many"
compare "perturb / cat loop (2,000 tests)" "target <= 1.0" \
    perturb "$tool" "cat loop" 'for f in input.*.txt; do cat "$f" > "_private/$f"; done' --warmup 2 --min-runs 10
[[ -z $base ]] || compare "this perturb / baseline (2,000 tests)" "below 1 is faster" \
    perturb "$tool" baseline "$base" -N --warmup 2 --min-runs 20
