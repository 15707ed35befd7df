#!/usr/bin/env bash
# Runs the test suite of an x86-64 build as older and other processors run
# it, under qemu-x86_64 -cpu MODEL, and the tools it starts under the same
# model: each model of tests/processor_models.hpp states the features found
# on it, the kernel sets it runs and the set each tool chooses, and a test
# fails if any differs (tests/kernel_sets.hpp). A
# code path built for more than a model has ends the run with SIGILL.
#
# Usage: tests/emulated_processors.sh BUILD_FOLDER   (needs qemu-user)
set -euo pipefail
build=$(realpath "${1:?usage: $0 BUILD_FOLDER}")
tests=(random_source_test support_test perturb_test perturb_kernels_test windows_path_test perturb_e2e_test
    generate_test generate_kernels_test generate_e2e_test)

# The qemu models of the list: model | the sets it runs | the choice of each
# tool, which the tests also read from the list, by the model's name.
mapfile -t models < <(awk -F' *[|] *' '!/^#/ && NF == 5 && $1 == "qemu-x86_64" { print $2 "|" $4 "|" $5 }' \
    "$(dirname "$0")/processor_models.hpp")
[[ ${#models[@]} -gt 0 ]] || { echo "no qemu-x86_64 model in tests/processor_models.hpp" >&2; exit 2; }

# One model's runs, its report on standard output; fails if any test does.
run_model() { # model runnable chosen
    local model=$1 runnable=$2 chosen=$3 without emulator log status=0
    # qemu warns, on the tool's standard error, of each feature of the model
    # that it cannot emulate: the model is taken without those.
    without=$(qemu-x86_64 -cpu "$model" /bin/true 2>&1 |
        sed -n 's/^qemu-x86_64: warning: TCG doesn.t support requested feature: .*\.\([^. ]*\) \[bit [0-9]*\]$/,-\1/p' |
        tr -d '\n')
    emulator="qemu-x86_64 -cpu $model$without"
    echo "== $model: runs $runnable; chooses $chosen"
    if [[ -n $($emulator /bin/true 2>&1) ]]; then
        echo "$emulator still warns"
        return 1
    fi
    for test in "${tests[@]}"; do
        log=$(mktemp)
        if TESTDATA_MODEL=$model TESTDATA_TOOL_EMULATOR=$emulator \
            $emulator "$build/tests/$test" --gtest_brief=1 > "$log" 2>&1; then
            echo "$test: $(sed -n 's/^\[  PASSED  \] //p' "$log")$(
                grep -o '\[ KERNELS  \].*' "$log" | sed 's/\[ KERNELS  \]/;/' | sort -u | tr -d '\n')"
        else
            cat "$log"
            echo "$test failed under $model"
            status=1
        fi
        rm -f "$log"
    done
    return $status
}

# The models side by side, each reported whole.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pids=()
for k in "${!models[@]}"; do
    IFS='|' read -r model runnable chosen <<< "${models[$k]}"
    run_model "$model" "$runnable" "$chosen" > "$work/$k.log" 2>&1 &
    pids+=($!)
done
status=0
for k in "${!models[@]}"; do
    wait "${pids[$k]}" || status=1
    cat "$work/$k.log"
done
exit $status
