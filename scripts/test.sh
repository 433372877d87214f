#!/usr/bin/env bash
# Installs what is missing, checks that the tree keeps its one format, builds
# everything under AddressSanitizer and UndefinedBehaviorSanitizer, builds the
# optimised programs and benchmarks with warnings as errors, and runs every test:
# core, window (offscreen), end-to-end (Xvfb), speckwork-cli and the fuzz corpus
# replays, failing when a test was skipped; then fuzzes the data-file reader, the
# pattern-input and GIF readers and text layout for half a minute each when clang
# is present.
set -euo pipefail
cd "$(dirname "$0")/.."
# One compile job a core unless the caller chose a number.
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
# Two tests at a time unless the caller chose a number: the live tests keep
# real-time deadlines, which a machine running a test a core may miss.
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-2}"
bash scripts/setup.sh --test
# One format for the whole tree, as .clang-format says.
bash scripts/check-format.sh
cmake --preset test >/dev/null
cmake --build --preset test
# The optimised build of the programs and benchmarks with warnings as errors, as
# scripts/bench.sh makes it: GCC gives some warnings only when it optimises.
cmake --preset bench >/dev/null
cmake --build --preset bench
# Every dependency is installed above, so every test runs: a test that skipped
# (a live group exiting 77, a GTEST_SKIP) is listed with its reason and fails the
# run.
results="$PWD/build/test/Testing/results.xml"
status=0
ctest --preset test --output-junit "$results" || status=$?
python3 scripts/skipped_tests.py "$results" || status=1
if (( status != 0 )); then
  exit "$status"
fi
if [[ -x scripts/fuzz.sh ]] && command -v clang++ >/dev/null; then
  bash scripts/fuzz.sh 30
fi
