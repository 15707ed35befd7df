#!/usr/bin/env bash
# Shows that tests/check_isolation.sh fails on a leak: an inline helper
# included into an AVX2 kernel file inside its target region, compiled as a
# debug build compiles it, is AVX2 code outside a kernel namespace, and its
# copy differs from the baseline caller's.
#
# Usage: tests/isolation/planted_leak.sh [C++ compiler]   (default: g++)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
compiler=${1:-g++}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for file in leak_kernel leak_caller; do
    "$compiler" -std=c++20 -O0 -c -I "$here/../../common" "$here/$file.cpp" -o "$work/$file.o"
done
if "$here/../check_isolation.sh" "$work" > "$work/report" 2>&1; then
    cat "$work/report"
    echo "planted leak: the isolation check passed a leak"
    exit 1
fi
for expected in "testdata::fixture::shifted_sum(unsigned long const\*, unsigned int, unsigned int) holds" \
    "testdata::fixture::shifted_sum(unsigned long const\*, unsigned int, unsigned int): the copies in"; do
    if ! grep -q "$expected" "$work/report"; then
        cat "$work/report"
        echo "planted leak: the isolation check did not report: $expected"
        exit 1
    fi
done
sed "s|$work/||g" "$work/report"
echo "planted leak: caught"
