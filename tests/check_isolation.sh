#!/usr/bin/env bash
# Checks that no code built for an instruction set beyond the x86-64
# baseline can be reached from a baseline caller: disassembles every object
# of each build folder given (and any object or program given by name) and
# fails when
#  - a function outside a kernel set's namespace holds an instruction beyond
#    SSE2, or one inside it an instruction beyond its set's target, as
#    common/instruction_sets.hpp writes it (TESTDATA_KERNEL_TARGETS);
#  - a weak function (an inline function or a template, kept out of line)
#    has copies in two objects of one folder that were compiled to
#    different instructions: the linker keeps whichever it meets first.
#
# Usage: tests/check_isolation.sh PATH...   (x86-64 ELF objects, GNU binutils,
# a C++20 compiler as CXX or c++)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[[ $# -gt 0 ]] || { echo "usage: $0 BUILD_FOLDER|OBJECT|PROGRAM..." >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The tables of common/instruction_sets.hpp, printed by a program built
# from it here, so that nothing here reads C++.
"${CXX:-c++}" -std=c++20 -I"$root/common" "$root/tests/instruction_table.cpp" -o "$work/instruction_table"

# Each kernel namespace and its target, as "avx2 avx2,bmi,bmi2,popcnt".
"$work/instruction_table" targets > "$work/targets"
[[ -s $work/targets ]] || { echo "no kernel targets in common/instruction_sets.hpp" >&2; exit 2; }

# The instruction class of each line of `objdump -d --no-show-raw-insn`,
# and per function: its file, its symbol, its classes, its mnemonics.
disassemble() { # group file
    objdump -d --no-show-raw-insn "$2" | awk -v group="$1" -v file="$2" '
    function flush() {
        if (name != "") {
            printf "%s\t%s\t%s\t%s\t%s\t%s\n", group, file, name, (classes == "" ? "-" : classes),
                (example == "" ? "-" : example), (mnemonics == "" ? "-" : mnemonics)
        }
        name = ""; classes = ""; example = ""; mnemonics = ""
    }
    function note(class, text) {
        if (index(" " classes " ", " " class " ") == 0) {
            classes = classes (classes == "" ? "" : " ") class
            if (example == "") example = text
        }
    }
    BEGIN {
        split("addsubpd addsubps haddpd haddps hsubpd hsubps lddqu movddup movshdup movsldup fisttp" \
            " fisttpl fisttpll fisttps monitor mwait", a); for (i in a) class_of[a[i]] = "sse3"
        split("pabsb pabsw pabsd palignr phaddw phaddd phaddsw phsubw phsubd phsubsw pmaddubsw" \
            " pmulhrsw pshufb psignb psignw psignd", a); for (i in a) class_of[a[i]] = "ssse3"
        split("blendpd blendps blendvpd blendvps dppd dpps extractps insertps movntdqa mpsadbw" \
            " packusdw pblendvb pblendw pcmpeqq pextrb pextrd pextrq phminposuw pinsrb pinsrd" \
            " pinsrq pmaxsb pmaxsd pmaxud pmaxuw pminsb pminsd pminud pminuw pmovsxbw pmovsxbd" \
            " pmovsxbq pmovsxwd pmovsxwq pmovsxdq pmovzxbw pmovzxbd pmovzxbq pmovzxwd pmovzxwq" \
            " pmovzxdq pmuldq pmulld ptest roundpd roundps roundsd roundss", a)
        for (i in a) class_of[a[i]] = "sse4.1"
        split("pcmpestri pcmpestrm pcmpistri pcmpistrm pcmpgtq crc32 crc32b crc32w crc32l crc32q", a)
        for (i in a) class_of[a[i]] = "sse4.2"
        class_of["popcnt"] = "popcnt"
        class_of["lzcnt"] = "lzcnt"
        split("andn bextr blsi blsmsk blsr", a); for (i in a) class_of[a[i]] = "bmi"
        split("bzhi pdep pext mulx rorx sarx shlx shrx", a); for (i in a) class_of[a[i]] = "bmi2"
        split("adcx adox movbe rdrand rdseed aesenc aesenclast aesdec aesdeclast aesimc" \
            " aeskeygenassist pclmulqdq sha1rnds4 sha1nexte sha1msg1 sha1msg2 sha256rnds2" \
            " sha256msg1 sha256msg2", a); for (i in a) class_of[a[i]] = "other"
    }
    /^[0-9a-f]+ <.*>:$/ {
        flush()
        name = $0; sub(/^[0-9a-f]+ </, "", name); sub(/>:$/, "", name)
        next
    }
    name != "" && /^ *[0-9a-f]+:\t/ {
        text = $0; sub(/^ *[0-9a-f]+:\t/, "", text); gsub(/\t/, " ", text)
        split(text, words, /[ \t]+/)
        op = words[1]
        if (op ~ /^(rep|repz|repnz|repe|repne|lock|notrack|bnd|data16|cs|ds|es|ss|fs|gs|addr32)$/ && words[2] != "") {
            op = words[2]
        }
        mnemonics = mnemonics " " op
        # tzcnt is "rep bsf", which GCC emits for the baseline too: older
        # processors run it as bsf. What its result for 0 is trusted to be
        # shows only in the code around it, which the copies check compares.
        if (op == "tzcnt") next
        if (text ~ /%zmm|%k[0-7]/ || op ~ /^k(mov|and|or|xor|not|shift|test|add|unpck)/) note("avx512", text)
        else if (text ~ /%ymm/ || (op ~ /^v/ && op !~ /^ver[rw]$/)) note("avx", text)
        else if (op in class_of) note(class_of[op], text)
        else if (op ~ /^crc32/) note("sse4.2", text)
    }
    END { flush() }'
}

# The instruction classes each name of a target lets its namespace hold,
# with those the compilers take it to imply: its features (as
# common/instruction_sets.hpp names them) read as the classes of their
# instructions.
"$work/instruction_table" implications | awk '
    BEGIN {
        split("sse3 sse3 ssse3 ssse3 sse41 sse4.1 sse42 sse4.2 popcnt popcnt avx avx avx2 avx bmi1 bmi" \
            " bmi2 bmi2 avx512f avx512 avx512bw avx512 avx512vl avx512 avx512vbmi2 avx512", a)
        for (i = 1; i in a; i += 2) class_of[a[i]] = a[i + 1]
    }
    {
        out = $1
        for (k = 2; k <= NF; ++k) {
            if (!($k in class_of)) { print "check_isolation.sh: no instruction class for the feature " $k > "/dev/stderr"; exit 2 }
            out = out " " class_of[$k]
        }
        print out
    }' > "$work/classes"
[[ -s $work/classes ]] || { echo "no target names in common/instruction_sets.hpp" >&2; exit 2; }
classes_of() { # name
    local line
    line=$(awk -v name="$1" '$1 == name { $1 = ""; print; found = 1 } END { exit !found }' "$work/classes") || {
        echo "check_isolation.sh: no classes for the target name $1" >&2
        exit 2
    }
    echo $line
}

# Each namespace and what it may hold, as " class class ... ".
declare -A allowed_in
while read -r space target; do
    allowed_in[$space]=" "
    for name in ${target//,/ }; do
        classes=$(classes_of "$name") || exit 2
        allowed_in[$space]+="$classes "
    done
done < "$work/targets"

: > "$work/functions"
: > "$work/weak"
for path in "$@"; do
    if [[ -d $path ]]; then
        mapfile -t files < <(find "$path" -name '*.o' -not -path '*/googletest/*' | sort)
    else
        files=("$path")
    fi
    [[ ${#files[@]} -gt 0 ]] || { echo "$path: no objects" >&2; exit 2; }
    for file in "${files[@]}"; do
        disassemble "$path" "$file" >> "$work/functions"
        # Weak functions, by their mangled names: W in an object.
        nm --defined-only "$file" 2> /dev/null | awk -v group="$path" -v file="$file" \
            '$2 == "W" { print group "\t" file "\t" $3 }' >> "$work/weak"
    done
done

cut -f3 "$work/functions" | c++filt > "$work/demangled"
paste "$work/functions" "$work/demangled" > "$work/named"

status=0
# Classes beyond the baseline, function by function.
while IFS=$'\t' read -r _ file _ classes example _ demangled; do
    [[ $classes == - ]] && continue
    # The function's own name: from its first "testdata::" unless that lies
    # inside a return type's template arguments or a parameter list.
    allowed=" "
    # The C++ runtime's random_device, linked into the tools, asks CPUID
    # before it uses these.
    if [[ $demangled =~ ^std::\(anonymous\ namespace\)::__x86_rd(rand|seed|seed_rdrand)\( ]]; then
        allowed=" other "
    fi
    prefix=${demangled%%testdata::*}
    if [[ $prefix != "$demangled" && $prefix != *[\(\<\{]* ]]; then
        qualified=${demangled#"$prefix"}
        # A function template's name follows its return type.
        if [[ $qualified =~ ^testdata::[A-Za-z0-9_:]+\ (testdata::.*)$ ]]; then
            qualified=${BASH_REMATCH[1]}
        fi
        for space in "${!allowed_in[@]}"; do
            if [[ $qualified =~ ^testdata::([a-z0-9_]+::)?$space:: ]]; then
                allowed=${allowed_in[$space]}
            fi
        done
    fi
    for class in $classes; do
        if [[ $allowed != *" $class "* ]]; then
            echo "$file: $demangled holds $class code ($example), which its namespace does not allow"
            status=1
        fi
    done
done < "$work/named"

# Copies of one weak function in one folder: the same instructions, where
# either copy's object holds code beyond the baseline. (Objects with none
# may differ only in how far they were optimised: the tests build one at
# -O2 in a debug build.)
awk -F'\t' '$4 != "-" { print $2 }' "$work/named" | sort -u > "$work/wide"
awk -F'\t' 'FILENAME == ARGV[1] { wide[$1] = 1; next }
    FILENAME == ARGV[2] { weak[$1 "\t" $3] = 1; next }
    ($1 "\t" $3) in weak {
        key = $1 "\t" $3
        if (key in first) {
            if (first[key] != $6 && ((seen[key] in wide) || ($2 in wide))) {
                printf "%s\t%s\t%s\t%s\n", $3, seen[key], $2, $7
            }
        } else {
            first[key] = $6; seen[key] = $2
        }
    }' "$work/wide" "$work/weak" "$work/named" > "$work/differing"
while IFS=$'\t' read -r _ one other demangled; do
    echo "$demangled: the copies in $one and $other were compiled to different instructions"
    status=1
done < "$work/differing"

if [[ $status -eq 0 ]]; then
    echo "isolation: $(wc -l < "$work/named") functions in $(cut -f2 "$work/named" | sort -u | wc -l) files;" \
        "kernel code only in its set's namespace, every weak copy alike"
fi
exit $status
