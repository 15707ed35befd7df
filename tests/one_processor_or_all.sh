#!/usr/bin/env bash
# The tools on one processor and on all of them, under each limit and fault
# that tests side by side could meet otherwise than one thread: closed
# standard output and error, few descriptors, little memory, a small disk
# (as root), copies rewritten in place on a small disk (as root), a file
# size limit that a large test's later fault lies past, rows followed by a
# long token, a FIFO after good tests, and a closed pipe for generate. Each
# pair must print the same standard output and error, end with the same
# status and leave the same files in _private. Copies rewritten in place
# and cut by a signal must be old or whole; a temporary file that cannot
# be removed must be named.
# usage: one_processor_or_all.sh PERTURB GENERATE
set -u
perturb=$(realpath "$1")
generate=$(realpath "$2")
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
chmod 755 "$work"
status=0
fail() {
    echo "FAIL: $*"
    status=1
}

# The first processor this process may use.
cpu=$(taskset -pc $$ | sed 's/.*: *//; s/[-,].*//')

# series DIR COUNT VALUES [BAD_EVERY]: tests 1 to COUNT of VALUES values a
# row, every BAD_EVERY-th with a bad value in the middle of its second row.
series() {
    mkdir -p "$1/_private"
    awk -v dir="$1" -v n="$2" -v d="$3" -v bad="${4:-0}" 'BEGIN {
        for (t = 1; t <= n; ++t) {
            f = sprintf("%s/input.%02d.txt", dir, t)
            print d > f
            for (r = 0; r < 2; ++r) {
                for (i = 0; i < d; ++i) {
                    v = (t * 7 + i * 37 + r) % 1000 + 1
                    if (bad && t % bad == 0 && r == 1 && i == int(d / 2)) v = "x"
                    printf "%s%s", (i ? " " : ""), v > f
                }
                printf "\n" > f
            }
            close(f)
        }
    }'
}

# One run of LINE (a bash command line in which $TOOL is the tool) in a
# fresh copy of FOLDER as WHO ("one" or "all"); what it printed and left
# goes to $work/WHO.*.
run_as() {
    local who=$1 folder=$2 tool=$3 line=$4
    rm -rf "${work:?}/$who"
    cp -a "$folder" "$work/$who"
    if [ "$who" = one ]; then
        tool="taskset -c $cpu $tool"
    fi
    (cd "$work/$who" && TOOL=$tool timeout -k 5 120 bash -c "$line" > "$work/$who.out" 2> "$work/$who.err")
    echo $? > "$work/$who.status"
    (cd "$work/$who/_private" 2> /dev/null && ls -A && cksum -- * 2> /dev/null) > "$work/$who.files"
}

# compare NAME FOLDER TOOL LINE [names]: the run on one processor and on
# all, one after the other within one second so that both have the same
# seed; with "names", runs that take longer, whose copies are compared by
# name alone.
compare() {
    local name=$1 folder=$2 tool=$3 line=$4 mode=${5:-}
    local attempt second
    for attempt in 1 2 3 4 5 6; do
        # From the start of a second.
        sleep "0.$(printf '%09d' $((1000000000 - 10#$(date +%N))))"
        second=$(date +%s)
        run_as one "$folder" "$tool" "$line"
        run_as all "$folder" "$tool" "$line"
        if [ "$mode" = names ]; then
            ls -A "$work/one/_private" > "$work/one.files"
            ls -A "$work/all/_private" > "$work/all.files"
            break
        fi
        [ "$(date +%s)" = "$second" ] && break
        if [ $attempt = 6 ]; then
            fail "$name: the two runs never fitted in one second"
            return
        fi
    done
    local what differs=""
    for what in out err status files; do
        if ! cmp -s "$work/one.$what" "$work/all.$what"; then
            differs="$differs $what"
            echo "--- $name: $what on one processor"
            head -c 2000 "$work/one.$what"
            echo "--- $name: $what on all"
            head -c 2000 "$work/all.$what"
        fi
    done
    if [ -n "$differs" ]; then
        fail "$name: one processor and all differ in:$differs"
    else
        echo "ok: $name (status $(cat "$work/one.status"))"
    fi
}

series "$work/bad40" 40 25000 5
series "$work/good48" 48 25000

compare "closed standard output" "$work/bad40" "$perturb" '$TOOL >&-'
compare "closed standard error" "$work/bad40" "$perturb" '$TOOL 2>&-'
if grep -rlq 'ok!\|perturb:' "$work/all/_private"; then
    fail "a copy holds a report or a message"
fi
for n in 16 24 32; do
    compare "ulimit -n $n" "$work/good48" "$perturb" "ulimit -n $n; \$TOOL"
done
for kb in 8000 16000 24000 40000; do
    compare "ulimit -v $kb" "$work/good48" "$perturb" "ulimit -v $kb; \$TOOL"
done
if unshare -m true 2> /dev/null; then
    compare "a 6 MB disk" "$work/good48" "$perturb" \
        'unshare -m bash -c "mount -t tmpfs -o size=6m disk _private || exit 99; \$TOOL; s=\$?; cd _private && ls -A && cksum -- *; exit \$s"'
else
    echo "skipped: a 6 MB disk (no private mount namespace can be made here; it takes root)"
fi

# Copies that are rewritten in place: the run's user (nobody, as root)
# may write them but cannot give a new file to their owner. On a 6 MB disk
# that fills mid-run; then cut by a signal while a large one is rewritten,
# which must leave each copy old or whole, and no temporary file.
if [ "$(id -u)" = 0 ] && unshare -m true 2> /dev/null; then
    as_nobody="setpriv --reuid=nobody --regid=nogroup --clear-groups"
    compare "copies rewritten in place on a 6 MB disk" "$work/good48" "$perturb" \
        'unshare -m bash -c "mount -t tmpfs -o size=6m disk _private || exit 99
            for f in input.*.txt; do echo old > _private/\$f; done; chmod 666 _private/*; chown nobody _private
            '"$as_nobody"' \$TOOL; s=\$?; cd _private && ls -A && cksum -- *; exit \$s"'
    grep -q 'No space left on device' "$work/all.err" || fail "the disk did not fill: $(cat "$work/all.err")"
    mkdir -p "$work/rewrite/_private"
    awk 'BEGIN { d = 2000000; print d
        for (i = 0; i < 2 * d; ++i) printf "%s%s", i * 37 % 1000 + 1, (i == d - 1 || i == 2 * d - 1 ? "\n" : " ") }' \
        > "$work/rewrite/input.01.txt"
    for n in 02 03 04; do cp "$work/rewrite/input.01.txt" "$work/rewrite/input.$n.txt"; done
    for f in "$work"/rewrite/input.*.txt; do echo old > "$work/rewrite/_private/${f##*/}"; done
    chmod 666 "$work"/rewrite/_private/*
    chown nobody "$work/rewrite/_private"
    cut_ok=1
    for delay in 0.1 0.3 0.6 1; do
        for f in "$work"/rewrite/_private/*; do echo old > "$f"; done
        (cd "$work/rewrite" && exec timeout -s INT -k 5 "$delay" $as_nobody "$perturb" > /dev/null 2>&1)
        for f in "$work"/rewrite/_private/*; do
            if [ "$(cat "$f")" != old ] && [ "$(wc -l < "$f")-$(head -n 1 "$f")" != 3-2000000 ]; then
                fail "cut after ${delay}s: ${f##*/} is neither old nor whole"
                cut_ok=0
            fi
        done
        if ls -A "$work/rewrite/_private" | grep -q '\.tmp$'; then
            fail "cut after ${delay}s: a temporary file is left"
            cut_ok=0
        fi
    done
    [ $cut_ok = 0 ] || echo "ok: copies rewritten in place and cut by a signal are old or whole"
else
    echo "skipped: copies rewritten in place (it takes root)"
fi

# A test of 11 MB read in parts, whose bad value lies past 10 MiB of its
# copy, where the file size limit stops a write first; then a good test.
mkdir -p "$work/late/_private"
awk 'BEGIN {
    d = 1500000; print d
    for (i = 0; i < 2 * d; ++i) {
        printf "%s%s", (i == 2750000 ? "x" : i * 37 % 1000 + 1), (i == d - 1 || i == 2 * d - 1 ? "\n" : " ")
    }
}' > "$work/late/input.01.txt"
printf '2\n1 2\n3 4\n' > "$work/late/input.02.txt"
compare "ulimit -f before a late fault" "$work/late" "$perturb" 'trap "" XFSZ; ulimit -f 10000; $TOOL'
grep -q 'File too large' "$work/all.err" || fail "the file size limit did not stop the large test: $(cat "$work/all.err")"

# Rows read in parts, then 4 MB with no white space; and a first value of
# 4 MB (leading zeros).
mkdir -p "$work/token/_private"
awk 'BEGIN {
    d = 1200000; print d
    for (i = 0; i < 2 * d; ++i) printf "%s%s", i % 1000 + 1, (i == d - 1 || i == 2 * d - 1 ? "\n" : " ")
    for (i = 0; i < 4000; ++i) printf "%01000d", 7
}' > "$work/token/input.01.txt"
awk 'BEGIN {
    d = 1200000; print d
    for (i = 0; i < 4000; ++i) printf "%01000d", 0
    for (i = 0; i < 2 * d; ++i) printf "%s%s", i % 1000 + 1, (i == d - 1 || i == 2 * d - 1 ? "\n" : " ")
}' > "$work/token/input.02.txt"
compare "rows and a long token" "$work/token" "$perturb" '$TOOL'
if [ -x /usr/bin/time ]; then
    peak=$(cd "$work/all" && /usr/bin/time -f %M "$perturb" 2>&1 > /dev/null)
    if [ "$peak" -lt 65536 ]; then
        echo "ok: rows and a long token in $peak KB on all processors"
    else
        fail "rows and a long token took $peak KB on all processors"
    fi
else
    echo "skipped: the peak memory of rows and a long token (no /usr/bin/time; Debian package time)"
fi

# A FIFO that nobody writes after 20 good tests: every test before it is
# reported and committed when the signal comes (SIGTERM, which a script's
# background job does not ignore, as it does SIGINT).
series "$work/fifo" 20 25000
mkfifo "$work/fifo/input.21.txt"
compare "a FIFO after good tests" "$work/fifo" "$perturb" 'timeout -k 3 -s TERM 2 $TOOL' names
[ "$(grep -c ' ok!$' "$work/all.out")" = 20 ] || fail "not every test before the FIFO was reported"
[ "$(ls -A "$work/all/_private" | wc -l)" = 20 ] || fail "not every test before the FIFO was committed"

# Three times: a write on another thread than the caller's came first in
# most runs, not all.
mkdir -p "$work/empty/_private"
for pipe in 1 2 3; do
    compare "a closed pipe for generate ($pipe)" "$work/empty" "$generate" \
        '$TOOL 0 200000000 | head -n 2 > /dev/null; echo "${PIPESTATUS[0]}"'
    [ "$(cat "$work/all.out")" = 141 ] || fail "generate did not end by SIGPIPE: $(cat "$work/all.out") $(cat "$work/all.err")"
done

# _private made read-only while a test is being copied, by a user who is
# not root: its temporary file cannot be removed, and is named.
as_user=""
if [ "$(id -u)" = 0 ]; then
    as_user="setpriv --reuid=nobody --regid=nogroup --clear-groups"
fi
mkdir -p "$work/ro/_private"
printf '2\n1 2\n3 4\n' > "$work/ro/input.01.txt"
mkfifo "$work/ro/input.02.txt"
[ -z "$as_user" ] || chown -R nobody "$work/ro"
(cd "$work/ro" && timeout -k 5 60 $as_user "$perturb" > out.txt 2> err.txt; echo $? > status.txt) &
exec 3> "$work/ro/input.02.txt"
printf '2\n1 ' >&3
for wait in $(seq 100); do
    [ -n "$(ls -A "$work/ro/_private" | grep '\.tmp$')" ] && break
    sleep 0.05
done
chmod a-w "$work/ro/_private"
printf 'x\n' >&3
exec 3>&-
wait
chmod u+w "$work/ro/_private"
left=$(ls -A "$work/ro/_private" | grep '\.tmp$')
if [ "$(cat "$work/ro/status.txt")" = 1 ] && [ -n "$left" ] &&
    grep -qx "perturb: cannot remove _private/$left: Permission denied" "$work/ro/err.txt"; then
    echo "ok: a temporary file that cannot be removed is named"
else
    fail "the temporary file left ($left) is not named: status $(cat "$work/ro/status.txt"), $(cat "$work/ro/err.txt")"
fi
exit $status
