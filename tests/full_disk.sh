#!/bin/sh
# A disk that fills in the middle of a run of 64 tests, copied side by side:
# _private is a small tmpfs in a private mount namespace. The run must end
# at the test whose copy found no room, the same test as on one processor,
# with its one message and status 1; the tests before it reported and their
# copies whole; no copy of a test after it; no temporary file left. Exits
# 77 (skipped) where no namespace can be made (not root).
# usage: full_disk.sh PERTURB
tool=$(realpath "$1")
if ! unshare -m true 2> /dev/null; then
    echo "skipped: no private mount namespace can be made here (it takes root)"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir _private
# Each copy of 12,500 values of 500 a row takes about 100 KB.
for n in $(seq 1 64); do
    awk 'BEGIN { print 12500; for (row = 0; row < 2; ++row) { for (i = 0; i < 12500; ++i) printf "%s500", (i ? " " : ""); printf "\n" } }' \
        > "$(printf 'input.%02d.txt' "$n")"
done
# run [PREFIX]: the run, in a disk of its own, into out, err, status, list
# and lines, with PREFIX in the file names.
run() {
    unshare -m sh -c '
        mount -t tmpfs -o size=2400k full _private || exit 3
        $2 "$1" > "$3out.txt" 2> "$3err.txt"
        echo $? > "$3status.txt"
        ls -A _private > "$3list.txt"
        for copy in _private/*; do
            printf "%s %s %s\n" "$copy" "$(wc -l < "$copy")" "$(head -n 1 "$copy")"
        done > "$3lines.txt"' sh "$tool" "$2" "$1" || { echo "no tmpfs could be mounted"; exit 1; }
}
cpu=$(taskset -pc $$ | sed 's/.*: *//; s/[-,].*//')
run one. "taskset -c $cpu"
run "" ""
status=0
fail() { echo "$*"; status=1; }
for part in out err status list; do
    cmp -s "one.$part.txt" "$part.txt" || fail "one processor and all differ in $part: $(cat "one.$part.txt") / $(cat "$part.txt")"
done
[ "$(cat status.txt)" = 1 ] || fail "status $(cat status.txt), not 1"
[ "$(wc -l < err.txt)" = 1 ] || fail "not one message: $(cat err.txt)"
k=$(sed -n 's|^perturb: _private/input\.\([0-9]*\)\.txt: No space left on device$|\1|p' err.txt)
[ -n "$k" ] || fail "not a full disk's message: $(cat err.txt)"
k=$(expr "$k" + 0)
[ "$k" -gt 1 ] || fail "the disk filled at the first test"
expected_out=""
expected_list=""
for n in $(seq 1 $((k - 1))); do
    name=$(printf 'input.%02d.txt' "$n")
    expected_out="$expected_out${expected_out:+
}Test $name ok!"
    expected_list="$expected_list${expected_list:+
}$name"
    grep -qx "_private/$name 3 12500" lines.txt || fail "$name is not whole"
done
[ "$(cat out.txt)" = "$expected_out" ] || fail "report: $(cat out.txt)"
[ "$(cat list.txt)" = "$expected_list" ] || fail "_private holds: $(cat list.txt)"
[ $status = 0 ] && echo "the disk filled at test $k; tests 1 to $((k - 1)) committed, nothing else left"
exit $status
