#!/usr/bin/env bash
# Installs what is missing, builds everything under AddressSanitizer and
# UndefinedBehaviorSanitizer and runs every test: core, window (offscreen),
# end-to-end (Xvfb), speckwork-cli and the fuzz corpus replays; then fuzzes the
# data-file reader and the CLI's text and PNG readers for half a minute each when
# clang is present.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --test
cmake --preset test >/dev/null
cmake --build --preset test
ctest --preset test
if [[ -x scripts/fuzz.sh ]] && command -v clang++ >/dev/null; then
  bash scripts/fuzz.sh 30
fi
