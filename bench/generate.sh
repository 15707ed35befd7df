#!/usr/bin/env bash
# Times generate against the machine's limits and prints each as a ratio of
# median times, measured by hyperfine in both orders: writing the same
# number of bytes (head -c from /dev/zero) on every processor, on four and
# on one (taskset), starting a process that writes one byte, and seq, which
# prints as many lines; then against the straightforward walk that the
# tests keep as their model; then the peak memory of large runs and the time
# to the first lines of the largest listings. Each kernel set this processor
# runs is timed against the chosen one, through the bench driver. Given a
# second build folder, each listing is also timed against that build's
# generate, by processor count too.
#
# Usage: bench/generate.sh [build folder] [baseline build folder]
#        (default: build/release; no baseline)
# Needs: hyperfine and GNU time (Debian packages hyperfine and time).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=compare.sh
source "$root/bench/compare.sh"
bench_setup "${1:-}" generate generate_walk kernel_run
gen=$build/bin/generate
walk=$build/bin/generate_walk
driver=$build/bin/kernel_run
base=${2:+$(realpath "$2")/bin/generate}

# Both must print the same listing when started within the same second:
# where generate gives the same listing before and after the walk, all
# three had the same seed.
agreed=""
for attempt in 1 2 3 4 5; do
    "$gen" 2000 3000 > "$work/fast.txt"
    "$walk" 2000 3000 > "$work/walk.txt"
    "$gen" 2000 3000 > "$work/fast2.txt"
    if cmp -s "$work/fast.txt" "$work/fast2.txt"; then
        if ! cmp "$work/fast.txt" "$work/walk.txt"; then
            echo "generate and the walk disagree" >&2
            exit 1
        fi
        agreed=yes
        echo "generate and the walk agree"
        break
    fi
done
if [[ -z $agreed ]]; then
    echo "no three runs fell within one second: generate was not checked against the walk" >&2
    exit 1
fi

# write_limit CPUS B G TARGET: generate B G against writing as many bytes,
# both on the processors CPUS.
write_limit() {
    local bytes on
    on=$(on_cpus "$1")
    bytes=$("$gen" "$2" "$3" | wc -c)
    local options=()
    if [[ $2 == 100000000 ]]; then
        options=(-N --warmup 1 --min-runs 5 --max-runs 5)
    fi
    compare "processors $1: generate $2 $3 / head -c $bytes /dev/zero" "$4" \
        "generate $2 $3" "$on$gen $2 $3" "head -c $bytes" "${on}head -c $bytes /dev/zero" "${options[@]}"
}
# On every processor, on four and on one: the listings are made on as many
# threads as the processors and the work allow.
for cpus in all 0-3 0; do
    if [[ $cpus == 0-3 && $(nproc) -lt 4 ]]; then
        echo "processors 0-3: this machine has $(nproc)"
        continue
    fi
    write_limit $cpus 0 20000000 "target <= 0.75 on all"
    write_limit $cpus 1000000 1000000 "target <= 2.0 on all"
    write_limit $cpus 10000000 10000000 "target <= 2.0 on all, 3.5 on 0-3"
    write_limit $cpus 100000000 100000000 "target <= 2.0 on all"
    if [[ -n $base ]]; then
        on=$(on_cpus $cpus)
        for counts in "0 20000000" "1000000 1000000" "10000000 10000000"; do
            compare "processors $cpus: this build / baseline, generate $counts" "target <= 1.05 at 10M 10M on 0" \
                "generate $counts" "$on$gen $counts" "baseline $counts" "$on$base $counts"
        done
    fi
done
compare "start-up: generate 0 0 / head -c 1 /dev/zero" "target <= 1.0" \
    "generate 0 0" "$gen 0 0" "head -c 1" "head -c 1 /dev/zero" -N --warmup 20 --min-runs 300
compare "generate 0 20000000 / seq 20000001" "target <= 1.0" \
    "generate 0 20000000" "$gen 0 20000000" "seq 20000001" "seq 20000001"
compare "generate 1000000 1000000 / seq 2000001" "target <= 10" \
    "generate 1000000 1000000" "$gen 1000000 1000000" "seq 2000001" "seq 2000001"
# Each kernel set, against the chosen one, or against the baseline's
# generate where there is one.
chosen=$("$driver" list | awk '$1 == "generate" && /\(chosen\)/ { print $2 }')
for set in $("$driver" list | awk '$1 == "generate" && !/not on this processor/ { print $2 }'); do
    for counts in "0 20000000" "1000000 1000000" "10000000 10000000"; do
        if [[ -n $base ]]; then
            compare "kernel set $set / baseline, generate $counts" "below 1 is faster" \
                "$set" "$driver generate $set $counts" "baseline" "$base $counts"
        elif [[ $set != "$chosen" ]]; then
            compare "kernel set $set / $chosen (chosen), generate $counts" "above 1 is slower" \
                "$set" "$driver generate $set $counts" "$chosen" "$driver generate $chosen $counts"
        fi
    done
done
# The AVX-512 selection against the AVX2 one up to the largest listing,
# where this processor runs it; and against the baseline at the size the
# loop above leaves out.
if "$driver" list | grep -qx 'generate avx512\( (chosen)\)\?'; then
    for counts in "1000000 1000000" "10000000 10000000" "100000000 100000000"; do
        options=()
        if [[ $counts == "100000000 100000000" ]]; then
            options=(-N --warmup 1 --min-runs 5 --max-runs 5)
        fi
        compare "kernel set avx512 / avx2, generate $counts" "target <= 0.6 at 10M 10M" \
            "avx512" "$driver generate avx512 $counts" "avx2" "$driver generate avx2 $counts" "${options[@]}"
        if [[ -n $base && $counts == "100000000 100000000" ]]; then
            compare "kernel set avx512 / baseline, generate $counts" "target <= 0.35 at 10M 10M" \
                "avx512" "$driver generate avx512 $counts" "baseline" "$base $counts" "${options[@]}"
        fi
    done
else
    echo "kernel set avx512: not on this processor"
fi
if [[ -n $base ]]; then
    compare "this build / baseline, generate 100000000 100000000 > /dev/null" "below 1 is faster" \
        "generate" "$gen 100000000 100000000" "baseline" "$base 100000000 100000000" \
        -N --warmup 1 --min-runs 3 --max-runs 5
fi
compare "speed-up of generate 100000 100000 over the walk" "target >= 100" \
    "walk 100000 100000" "$walk 100000 100000" "generate 100000 100000" "$gen 100000 100000" \
    -N --warmup 0 --min-runs 3 --max-runs 3

peak() {
    /usr/bin/time -v "$@" 2> "$work/time.txt" > /dev/null
    echo "peak memory of ${*#"$build/bin/"}: $(awk -F': ' '/Maximum resident/ { print $2 }' "$work/time.txt") kB"
}
peak "$gen" 0 100000000
peak "$gen" 1000000 1000000
peak "$gen" 10000000 10000000

peak "$gen" 100000000 100000000

# The wait before the first lines: the selection of the B slots comes first.
for counts in "0 2147483647" "100000000 100000000" "1000000000 1000000000"; do
    for program in "$gen" ${base:+"$base"}; do
        name="this build"
        [[ $program == "$gen" ]] || name=baseline
        start=$(date +%s.%N)
        { "$program" $counts || true; } | head -n 2 > /dev/null # generate ends on SIGPIPE
        echo "$name: generate $counts | head -n 2:" \
            "$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.3f", b - a }') s"
    done
done
