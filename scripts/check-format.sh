#!/usr/bin/env bash
# Checks that every C and C++ file of the tree is laid out as .clang-format says;
# with --fix, lays them out so. The test command runs the check, so the tree
# keeps one format.
set -euo pipefail
cd "$(dirname "$0")/.."
# tests/data holds golden outputs of speckwork-cli, byte for byte as it writes them.
mapfile -t files < <(git ls-files -- '*.c' '*.cpp' '*.h' ':!:tests/data/*')
if [[ "${1:-}" == --fix ]]; then
  clang-format -i "${files[@]}"
else
  clang-format --dry-run -Werror "${files[@]}"
fi
