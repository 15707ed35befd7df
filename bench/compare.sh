# Sourced by the benchmark scripts: compare LABEL TARGET NAME1 CMD1 NAME2 CMD2
# [hyperfine options] prints the first command's median time over the
# second's from one hyperfine run. The default options run without a shell
# (-N), whose start-up would hide a millisecond; a command that needs a
# shell passes options without -N. Needs $work, a scratch folder.
compare() {
    local label=$1 target=$2 name1=$3 cmd1=$4 name2=$5 cmd2=$6
    shift 6
    local options=("$@")
    [[ ${#options[@]} -ne 0 ]] || options=(-N --warmup 3 --min-runs 10)
    hyperfine "${options[@]}" --export-csv "$work/times.csv" --output=null \
        -n "$name1" "$cmd1" -n "$name2" "$cmd2" > /dev/null 2> "$work/hyperfine.txt" || {
        cat "$work/hyperfine.txt" >&2
        return 1
    }
    local ratio # median is the fourth column
    ratio=$(awk -F, 'NR == 2 { a = $4 } NR == 3 { b = $4 }
        END { printf "%.2f ms / %.2f ms = %.2f", a * 1e3, b * 1e3, a / b }' "$work/times.csv")
    echo "$label: $ratio ($target)"
}
