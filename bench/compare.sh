# Sourced by the benchmark scripts: their set-up, and the one comparison
# they all print.

# bench_setup FOLDER TARGET...: builds the targets in the build folder
# FOLDER (build/release when empty), and sets $build to its full path and
# $work to a scratch folder that is removed on exit.
bench_setup() {
    build=$(realpath "${1:-$root/build/release}")
    shift
    cmake --build "$build" --target "$@" > /dev/null
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
}

# on_cpus CPUS: the command prefix that runs on the processors CPUS
# (taskset's list; "all" for every one).
on_cpus() {
    [[ $1 == all ]] || echo "taskset -c $1 "
}

# compare LABEL TARGET NAME1 CMD1 NAME2 CMD2 [hyperfine options] prints the
# first command's median time over the second's, from two hyperfine runs,
# one in each order: a machine whose speed drifts favours one order. The
# default options run without a shell (-N), whose start-up would hide a
# millisecond; a command that needs a shell passes options without -N.
compare() {
    local label=$1 target=$2 name1=$3 cmd1=$4 name2=$5 cmd2=$6
    shift 6
    local options=("$@")
    [[ ${#options[@]} -ne 0 ]] || options=(-N --warmup 3 --min-runs 10)
    hyperfine "${options[@]}" --export-csv "$work/times.csv" --output=null \
        -n "$name1" "$cmd1" -n "$name2" "$cmd2" > /dev/null 2> "$work/hyperfine.txt" &&
        hyperfine "${options[@]}" --export-csv "$work/reversed.csv" --output=null \
            -n "$name2" "$cmd2" -n "$name1" "$cmd1" > /dev/null 2> "$work/hyperfine.txt" || {
        cat "$work/hyperfine.txt" >&2
        return 1
    }
    local ratio reversed # median is the fourth column
    ratio=$(awk -F, 'NR == 2 { a = $4 } NR == 3 { b = $4 }
        END { printf "%.2f ms / %.2f ms = %.2f", a * 1e3, b * 1e3, a / b }' "$work/times.csv")
    reversed=$(awk -F, 'NR == 2 { b = $4 } NR == 3 { a = $4 }
        END { printf "%.2f ms / %.2f ms = %.2f", a * 1e3, b * 1e3, a / b }' "$work/reversed.csv")
    echo "$label: $ratio; second first: $reversed ($target)"
}
