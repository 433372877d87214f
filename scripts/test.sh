#!/usr/bin/env bash
# Installs what is missing, checks that the tree keeps its one format, builds
# everything under AddressSanitizer and UndefinedBehaviorSanitizer, builds the
# optimised programs and benchmarks with warnings as errors, and runs every test:
# core, window (offscreen), end-to-end (Xvfb), speckwork-cli and the fuzz corpus
# replays, failing when a test was skipped; then fuzzes the data-file reader, the
# pattern-input and GIF readers and text layout for half a minute each when clang
# is present.
# The last line it prints is its verdict, however the run ends: "All tests
# passed: ..." with status 0, or "FAILED ..." with the failed step's status.
set -euo pipefail
cd "$(dirname "$0")/.."
# One compile job a core unless the caller chose a number.
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
# Two tests at a time unless the caller chose a number: the live tests keep
# real-time deadlines, which a machine running a test a core may miss.
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-2}"

step="installing what the tests need"
results="$PWD/build/test/Testing/results.xml"
tests=""      # the tests' phrase, once CTest has run
fuzzing="fuzzing not run (no clang++)"
finished=0
verdict() {
  local status=$?
  if ((finished)); then
    echo "All tests passed: $tests, $fuzzing."
  elif ((status == 0)); then
    # Bash runs this trap with status 0 when a signal ends it.
    echo "FAILED: stopped by a signal while $step."
  elif [[ "$step" == "fuzzing" ]]; then
    echo "FAILED while fuzzing (exit status $status, see above); the $tests passed."
  elif [[ -n "$tests" ]]; then
    echo "FAILED: $tests."
  else
    echo "FAILED while $step (exit status $status)."
  fi
}
trap verdict EXIT

bash scripts/setup.sh --test
# One format for the whole tree, as .clang-format says.
step="checking the format"
bash scripts/check-format.sh
step="building the test preset"
cmake --preset test >/dev/null
cmake --build --preset test
# The optimised build of the programs and benchmarks with warnings as errors, as
# scripts/bench.sh makes it: GCC gives some warnings only when it optimises.
step="building the bench preset"
cmake --preset bench >/dev/null
cmake --build --preset bench
# Every dependency is installed above, so every test runs: a test that skipped
# (a live group exiting 77, a GTEST_SKIP) is listed with its reason and fails the
# run.
step="running the tests"
rm -f "$results"
status=0
ctest --preset test --output-junit "$results" || status=$?
if [[ -f "$results" ]]; then
  python3 scripts/skipped_tests.py "$results" || status=1
  tests=$(python3 scripts/skipped_tests.py "$results" --summary)
fi
if ((status != 0)); then
  if [[ -z "$tests" ]]; then
    tests="CTest ended with status $status and wrote no results"
  elif [[ "$tests" =~ ^[0-9]+\ tests?$ ]]; then
    tests="CTest ended with status $status after $tests"
  fi
  exit "$status"
fi
if [[ -x scripts/fuzz.sh ]] && command -v clang++ >/dev/null; then
  step="fuzzing"
  bash scripts/fuzz.sh 30
  fuzzing="fuzzing found nothing"
fi
finished=1
