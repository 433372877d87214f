#!/usr/bin/env bash
# Installs what is missing, builds everything under AddressSanitizer and
# UndefinedBehaviorSanitizer and runs every test: core, window (offscreen),
# end-to-end (Xvfb) and the fuzz corpus replay; then fuzzes the data-file reader
# for a minute when clang is present.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --test
cmake --preset test >/dev/null
cmake --build --preset test
ctest --preset test
if [[ -x scripts/fuzz.sh ]] && command -v clang++ >/dev/null; then
  bash scripts/fuzz.sh 60
fi
