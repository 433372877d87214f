#!/usr/bin/env bash
# Fuzzes the pattern readers with libFuzzer under AddressSanitizer and
# UndefinedBehaviorSanitizer: the data reader (pattern_reader_fuzz), the text
# and PNG readers as speckwork-cli reaches them (pattern_input_fuzz), the GIF reader
# (gif_reader_fuzz), the LED map reader (ledmap_reader_fuzz) and text layout
# (text_layout_fuzz), one after the other.
#   scripts/fuzz.sh SECONDS          run each target for SECONDS seconds (default 60)
#   scripts/fuzz.sh -runs=N [...]    any libFuzzer options instead of a time limit
#   FUZZ_TARGETS="pattern_input_fuzz" scripts/fuzz.sh ...   only the targets named
#   scripts/fuzz.sh -runs=N -jobs=3 -workers=3   three processes side by side,
#                                    each N executions; their sum is printed,
#                                    and each one's rate
# Builds in build/fuzz with clang (the `fuzz` preset), starts from a temporary
# copy of the target's seeds (fuzz/corpus and the generated ones, or
# fuzz/corpus-input, fuzz/corpus-gif, fuzz/corpus-ledmap, fuzz/corpus-text; new inputs never land in the source tree), prints the number of executions and the rate
# of each target, and exits non-zero on any finding. A failing input is kept in
# build/fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
# One compile job a core unless the caller chose a number.
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"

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
cmake --preset fuzz >/dev/null
targets=(${FUZZ_TARGETS:-pattern_reader_fuzz pattern_input_fuzz gif_reader_fuzz ledmap_reader_fuzz text_layout_fuzz})
cmake --build --preset fuzz --target "${targets[@]}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$build/findings"

# Fuzzes one target from copies of its seed folders.
fuzz() {
  local target=$1
  shift
  local folders=() folder copy
  for folder in "$@"; do
    copy="$work/$target-$(basename "$folder")"
    mkdir -p "$copy"
    cp "$folder"/* "$copy/"
    folders+=("$copy")
  done
  echo "Fuzzing $target (${options[*]}) from $(find "${folders[@]}" -type f | wc -l) seeds"
  local status=0
  # Run from a folder of its own: with -jobs=N libFuzzer writes each job's
  # output to fuzz-JOB.log in the current folder, and copies it into its own
  # output when the job ends.
  local logs="$work/$target-logs" top=$PWD
  mkdir -p "$logs"
  (cd "$logs" && "$top/$build/fuzz/$target" "${options[@]}" -print_final_stats=1 \
    -artifact_prefix="$top/$build/findings/$target-" "${folders[@]}") >"$work/log" 2>&1 || status=$?
  # A run of jobs: their executions summed and their rates one by one.
  local executions rate
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" |
    awk '{ sum += $1 } END { if (NR) print sum }')
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/log" | paste -sd ' ')
  if [[ $status -ne 0 ]]; then
    grep -v '^#' "$work/log" | tail -n 60 >&2
    echo "fuzz.sh: $target: FINDING (exit $status) after ${executions:-?} executions; input kept in $build/findings/" >&2
    exit 1
  fi
  echo "$target executions: ${executions:-?}"
  echo "$target exec/s: ${rate:-?}"
  echo "$target findings: 0"
}

for target in "${targets[@]}"; do
  case $target in
    pattern_reader_fuzz) fuzz "$target" fuzz/corpus "$build/fuzz/corpus-generated" ;;
    pattern_input_fuzz) fuzz "$target" fuzz/corpus-input ;;
    gif_reader_fuzz) fuzz "$target" fuzz/corpus-gif ;;
    ledmap_reader_fuzz) fuzz "$target" fuzz/corpus-ledmap ;;
    text_layout_fuzz) fuzz "$target" fuzz/corpus-text ;;
    *) echo "fuzz.sh: unknown target $target" >&2; exit 2 ;;
  esac
done
