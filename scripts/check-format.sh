#!/usr/bin/env bash
# Fails when a tracked C++ file differs from the project's .clang-format, and prints the command that fixes it.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

mapfile -t files < <(git ls-files '*.cpp' '*.h')
if ! clang-format --dry-run --Werror "${files[@]}" >/dev/null 2>&1; then
    mapfile -t bad < <(for f in "${files[@]}"; do clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || echo "$f"; done)
    echo "check-format: ${#bad[@]} file(s) are not formatted:" >&2
    printf '  %s\n' "${bad[@]}" >&2
    echo "check-format: fix with: clang-format -i ${bad[*]}" >&2
    exit 1
fi
echo "check-format: ${#files[@]} files are formatted"
