#!/usr/bin/env bash
# Times perturb against the machine's limits and prints each as the ratio
# of median times, measured by hyperfine in both orders, on every
# processor, on four and on one (taskset): a folder of 64 tests of 250,000
# values (68 MB) against cp of its files into _private; one test of
# 8,000,000 values (34 MB) against a plain copy of the same file
# (bench/file_copy.cpp); 2,000 small tests (20 values each), where the
# per-test cost dominates, against a shell loop of cat. Each is also timed
# against the floor (bench/write_floor.cpp: each input's bytes written from
# memory and renamed over its copy), on every processor of the set and on
# one thread, and with the folder's files written back before each run.
# Given a baseline build folder, each is also timed against its perturb.
# Then each kernel set this processor runs against the chosen one on the big
# test, through the bench driver, and the peak memory of perturb on each
# folder by processor count.
#
# Usage: bench/perturb.sh [build folder] [baseline build folder]
#        (default: build/release; no baseline)
# Needs: hyperfine and GNU time (Debian packages hyperfine and time).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=compare.sh
source "$root/bench/compare.sh"
bench_setup "${1:-}" perturb file_copy kernel_run write_floor
tool=$build/bin/perturb
copy=$build/bin/file_copy
driver=$build/bin/kernel_run
floor=$build/bin/write_floor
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

# make_folder NAME TESTS COUNT: a folder of TESTS tests of COUNT values a
# row, with an empty _private.
make_folder() {
    mkdir -p "$work/$1/_private"
    for n in $(seq 1 "$2"); do
        make_input "$3" "$n" > "$work/$1/$(printf 'input.%02d.txt' "$n")"
    done
    echo "$1: $2 tests, $(cat "$work/$1"/input.*.txt | wc -c) bytes"
}
make_folder folder 64 125000
make_folder big 1 4000000
make_folder many 2000 10
cp_folder="cp $(cd "$work/folder" && echo input.*.txt) _private/"

# against_floor NAME: perturb in the current folder against the floor on
# every processor of the set and on one thread; against the floor on every
# processor again with the folder's files written back before each run, as
# they are once minutes old, rather than just written by the run before.
against_floor() {
    compare "perturb / floor ($1)" "target <= 1.1 with all processors" \
        perturb "$on$tool" floor "$on$floor 0" -N --warmup 3 --min-runs 20
    compare "perturb / floor, files written back ($1)" "target <= 1.1 with all processors" \
        perturb "$on$tool" floor "$on$floor 0" -N --warmup 3 --min-runs 20 --prepare sync
    compare "perturb / floor on one thread ($1)" "below 1: the threads gain" \
        perturb "$on$tool" "floor on one thread" "$on$floor 1" -N --warmup 3 --min-runs 20
}

for cpus in all 0-3 0; do
    on=$(on_cpus "$cpus")
    echo
    echo "== processors: $cpus"
    cd "$work/folder"
    compare "perturb / cp (64 tests)" "target <= 1.0 with all processors" \
        perturb "$on$tool" cp "$on$cp_folder" -N --warmup 3 --min-runs 20
    against_floor "64 tests"
    [[ -z $base ]] || compare "this perturb / baseline (64 tests)" \
        "target <= 0.4 with all processors, 0.5 on four" \
        perturb "$on$tool" baseline "$on$base" -N --warmup 3 --min-runs 20
    cd "$work/big"
    compare "perturb / file_copy (one test of 8,000,000 values)" "target <= 0.6 with all processors" \
        perturb "$on$tool" file_copy "$on$copy input.01.txt _private/input.01.txt" -N --warmup 3 --min-runs 20
    against_floor "one test of 8,000,000 values"
    [[ -z $base ]] || compare "this perturb / baseline (one test of 8,000,000 values)" \
        "target <= 0.6 with all processors" perturb "$on$tool" baseline "$on$base" -N --warmup 3 --min-runs 20
    cd "$work/many"
    compare "perturb / cat loop (2,000 tests)" "below 1 is faster" \
        perturb "$on$tool" "cat loop" "$on"'sh -c '"'"'for f in input.*.txt; do cat "$f" > "_private/$f"; done'"'" \
        -N --warmup 2 --min-runs 10
    against_floor "2,000 tests"
    [[ -z $base ]] || compare "this perturb / baseline (2,000 tests)" "target <= 1.1 on any processors" \
        perturb "$on$tool" baseline "$on$base" -N --warmup 2 --min-runs 10
done

echo
cd "$work/big"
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

# The peak memory of the whole process, against the tests' budget of
# 64 MiB, whatever the count of processors.
for folder in folder big many; do
    cd "$work/$folder"
    for cpus in all 0-3 0; do
        # shellcheck disable=SC2046
        /usr/bin/time -v $(on_cpus "$cpus") "$tool" 2> "$work/time.txt" > /dev/null
        echo "peak memory of perturb, $folder, processors $cpus:" \
            "$(awk -F': ' '/Maximum resident/ { print $2 }' "$work/time.txt") kB (budget 65536 kB)"
    done
done
