#!/bin/sh
# The last release step: copies the packages into one folder and writes
# SHA256SUMS beside them, which `sha256sum -c SHA256SUMS` checks on Linux
# (and `certutil -hashfile FILE SHA256` or PowerShell's Get-FileHash shows
# on Windows).
#
# Usage: packaging/checksums.sh FOLDER PACKAGE...
set -eu
folder=${1:?usage: $0 FOLDER PACKAGE...}
shift
[ $# -gt 0 ] || { echo "usage: $0 FOLDER PACKAGE..." >&2; exit 2; }
mkdir -p "$folder"
for package in "$@"; do
    cp "$package" "$folder/"
done
cd "$folder"
for package in "$@"; do
    basename "$package"
done | sort | xargs sha256sum > SHA256SUMS
sha256sum -c SHA256SUMS
