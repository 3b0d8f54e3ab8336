#!/usr/bin/env bash
# Fails when a C or C++ source file tracked by git does not match the project's .clang-format.
# Run from anywhere inside the repository; prints each file that differs.
set -euo pipefail
cd "$(git -C "$(dirname "$0")" rev-parse --show-toplevel)"
command -v clang-format >/dev/null || { echo "check-format: clang-format is not installed" >&2; exit 1; }
bad=0
while IFS= read -r -d '' f; do
    if ! clang-format --style=file "$f" | cmp -s - "$f"; then
        echo "not formatted: $f (clang-format -i $f)"
        bad=1
    fi
done < <(git ls-files -z -- '*.c' '*.h' '*.cpp' '*.hpp')
if [ "$bad" = 0 ]; then echo "check-format: every source file matches .clang-format"; fi
exit "$bad"
