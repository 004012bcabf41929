#!/usr/bin/env bash
# Checks that every C++ file of the project is as Debian's clang-format
# lays it out under .clang-format, and names the ones that are not; with
# --fix it formats them in place instead.
#   tools/check-format.sh [--fix]
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/deps.sh
linkdb2txt_need clang-format
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = --fix ]; then
    clang-format -i "${files[@]}"
    exit 0
fi
status=0
for f in "${files[@]}"; do
    if ! clang-format "$f" | cmp -s - "$f"; then
        echo "not formatted: $f (tools/check-format.sh --fix)"
        status=1
    fi
done
exit $status
