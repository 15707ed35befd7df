#!/usr/bin/env bash
# Holds a release to its source: builds the commit that this checkout holds
# a second time, from a clone in another folder, and compares the tools,
# both .exe files, the .deb and the Windows zip with those of build/release
# and build/windows, byte for byte. On a difference it names the file and,
# where diffoscope is installed, shows what differs.
#
# Usage: tests/reproducible_release.sh
#        (after `cmake --workflow --preset release`, `cpack -G DEB` in
#        build/release and `cmake --workflow --preset windows`, on a checkout
#        with no changes to its tracked files)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
if [[ -n $(git status --porcelain --untracked-files=no) ]]; then
    echo "$0: the checkout has changes that a clone of its commit would not hold" >&2
    exit 2
fi
other=$(mktemp -d /tmp/testdata-rebuild.XXXXXX)
trap 'rm -rf "$other"' EXIT
git clone --quiet --no-local "$root" "$other/source"
(
    cd "$other/source"
    cmake --workflow --preset release > "$other/release.log" 2>&1
    (cd build/release && cpack -G DEB) >> "$other/release.log" 2>&1
    # Without the tests, which the packages do not hold: the tools build
    # to the same bytes either way, and the second build takes less time.
    cmake --preset windows -DBUILD_TESTING=OFF > "$other/windows.log" 2>&1
    cmake --build --preset windows >> "$other/windows.log" 2>&1
    (cd build/windows && cpack -G ZIP) >> "$other/windows.log" 2>&1
) || { tail -n 40 "$other"/*.log; exit 1; }

status=0
compared=0
for file in build/release/bin/perturb build/release/bin/generate build/release/contest-testdata_*.deb \
    build/windows/bin/perturb.exe build/windows/bin/generate.exe build/windows/contest-testdata-*-Windows-*.zip; do
    [[ -e $file ]] || { echo "$0: $file is missing: build it first" >&2; exit 2; }
    if cmp -s "$file" "$other/source/$file"; then
        compared=$((compared + 1))
    else
        echo "$file differs from its second build"
        if command -v diffoscope > /dev/null; then
            diffoscope "$file" "$other/source/$file" | head -n 80 || true
        fi
        status=1
    fi
done
[[ $status -ne 0 ]] || echo "the second build, from $other/source, gave the same bytes for all $compared files"
exit $status
