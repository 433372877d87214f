#!/usr/bin/env bash
# Fuzzes the pattern data reader with libFuzzer under AddressSanitizer and
# UndefinedBehaviorSanitizer.
#   scripts/fuzz.sh SECONDS          run for SECONDS seconds (default 60)
#   scripts/fuzz.sh -runs=N [...]    any libFuzzer options instead of a time limit
# Builds in build/fuzz with clang, starts from a temporary copy of fuzz/corpus and
# the generated seeds (new inputs never land in the source tree), prints the
# number of executions and the rate, and exits non-zero on any finding. A failing
# input is kept in build/fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ $# -eq 0 ]]; then
  options=(-max_total_time=60)
elif [[ "$1" =~ ^[0-9]+$ ]]; then
  options=(-max_total_time="$1")
  shift
  options+=("$@")
else
  options=("$@")
fi

command -v clang++ >/dev/null || { echo "fuzz.sh: clang++ is needed (scripts/setup.sh --test)" >&2; exit 1; }

build=build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSPECKWORK_FUZZ=ON -DSPECKWORK_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target pattern_reader_fuzz

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$work/generated" "$build/findings"
cp fuzz/corpus/* "$work/corpus/"
cp "$build/fuzz/corpus-generated"/* "$work/generated/"

echo "Fuzzing the pattern reader (${options[*]}) from $(cat <(ls "$work/corpus") <(ls "$work/generated") | wc -l) seeds"
status=0
"$build/fuzz/pattern_reader_fuzz" "${options[@]}" -print_final_stats=1 \
  -artifact_prefix="$build/findings/" "$work/corpus" "$work/generated" >"$work/log" 2>&1 || status=$?

executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log")
rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/log")
if [[ $status -ne 0 ]]; then
  grep -v '^#' "$work/log" | tail -n 60 >&2
  echo "fuzz.sh: FINDING (exit $status) after ${executions:-?} executions; input kept in $build/findings/" >&2
  exit 1
fi
echo "executions: ${executions:-?}"
echo "exec/s: ${rate:-?}"
echo "findings: 0"
