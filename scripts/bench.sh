#!/usr/bin/env bash
# Installs what is missing, builds the optimised benchmarks and prints every figure
# beside its baseline, measured in the same run, with the ratio and the goal. Each
# in-process figure's instructions are counted too (valgrind's callgrind,
# bench/count.py), and its goal is judged by their ratio (bench/report.py says which
# figure is judged by what).
#   BENCH_REPETITIONS  repetitions of each in-process benchmark (default 15)
#   BENCH_STARTUP_RUNS whole-process starts of each program per platform (default 21)
#   BENCH_INSTRUCTIONS "all" (default) counts every in-process figure, "none" none:
#                      the goals are then judged by time
# With --instructions [NAME...] it only counts instructions, of the figures of the
# benchmarks NAMEd (OpenPattern, FrameChange, EncodeDdp, ...) or of all, and prints
# them against their goals; nothing is timed.
set -euo pipefail
cd "$(dirname "$0")/.."
# One compile job a core unless the caller chose a number.
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
bash scripts/setup.sh --test
cmake --preset bench >/dev/null
cmake --build --preset bench

# The goals: the largest ratio of each figure to its baseline in the same run.
# The script exits non-zero when a figure misses its goal.
goals=(
  PaintCellSquare=2.0 PaintCellRound=2.0    # PaintCell over 1024 cells, against raw fills
  CountPhysical=1.5 CountVisual=1.5         # the counts, against a raw scan of the samples
  ColorPatternBytes=1.5 MonoPatternBytes=1.5  # the pair's bytes, against snprintf
  SafeSavePair=1.2                          # the safe save, against the same steps by hand
  WiringPictureLarge=6.0                    # wiring's picture of 256 x 256 places, against 32 x 32
  OpenPattern=2.5                           # read, paint, grid and count, against raw fills
  DragImage1=1.5                            # a drag over the field, against a bare widget
  FrameChange=1.5                           # a change of the current frame, against the open baseline
  cli_convert=1.3 cli_counts=1.3            # speckwork-cli processes, against minimal programs
  startup=1.10 startup_memory=1.05          # start to the painted window, against bare controls
  GifRead=1.3 GifWrite=1.3                  # the GIF codec, against giflib alone
  ScrollText=1.5                            # a 1,000-character scroll, against FreeType alone
  HostileText=1.5                           # a hostile font's scroll, against FreeType alone
  gif_size=1.0                              # our GIF's bytes, against gifsicle -O2's
  EncodeE131=2.0 EncodeArtNet=2.0 EncodeOpcFrame=2.0   # a live frame per protocol,
  EncodeDdp=2.0 EncodeTpm2Frame=2.0 EncodeAdalightFrame=2.0  # against packets made by hand
  LivePacing=1.0                            # limits: send's frames off their deadlines, p99 ms;
  LiveThroughput=100                        # each protocol's frames a second on loopback;
  LiveLatency=20                            # a click in the window to its first packet, p99 ms;
  LiveSerialPace=0.98                       # tpm2's frames a second against the line and show
  Growth=1.2                                # the cost per LED at 65,536 LEDs (21,845 for the
                                            # 16-bit protocols) against the same at 1,024
  LiveRate=40                               # E1.31, Art-Net and DDP: 65,536 LEDs at 40 frames
                                            # a second, none dropped, in a network namespace
)

build=$PWD/build/bench
programs=$build/bench
repetitions=${BENCH_REPETITIONS:-15}
runs=${BENCH_STARTUP_RUNS:-21}
# The run folder is on the disk the project is on, so the saves are timed there.
run=$(mktemp -d "$build/run.XXXXXX")
trap 'rm -rf "$run"' EXIT
export XDG_RUNTIME_DIR=$run/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

# Instructions: each benchmark alone under callgrind, two at a time (a count does
# not depend on the machine's load). About 5 minutes for all on 2 cores.
count_instructions() {
  echo "Counting the instructions of ${*:-every in-process figure} under callgrind..." >&2
  python3 bench/count.py "$programs" "$run" "$@"
}
if [[ "${1:-}" == --instructions ]]; then
  shift
  count_instructions "$@"
  echo
  python3 bench/report.py "$run" "${goals[@]}"
  exit
fi

# In-process figures: the repetitions of every benchmark and its baseline are
# interleaved in random order, so a slower moment of the machine hits both alike.
interleaved=(--benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true
             --benchmark_report_aggregates_only=true --benchmark_format=json)
echo "Timing the core operations..." >&2
(cd "$run" && "$programs/bench_core" "${interleaved[@]}" >core.json)
echo "Timing the GIF codec against giflib alone..." >&2
(cd "$run" && "$programs/bench_gif" "${interleaved[@]}" >gif.json)
# The size of our GIF of the benchmark's animation against what gifsicle -O2
# makes of the same frames written whole.
"$programs/bench_gif" --write-gifs "$run"
gifsicle -O2 "$run/whole.gif" -o "$run/gifsicle.gif"
echo "ours $(stat -c %s "$run/ours.gif")" >"$run/gif-sizes.txt"
echo "gifsicle $(stat -c %s "$run/gifsicle.gif")" >>"$run/gif-sizes.txt"
echo "Timing scrolling text against FreeType alone..." >&2
(cd "$run" && "$programs/bench_text" "${interleaved[@]}" >text.json)
echo "Timing the live output encoders..." >&2
(cd "$run" && "$programs/bench_live" "${interleaved[@]}" >live.json)
echo "Timing how the cost grows, 1,024 to 65,536 LEDs..." >&2
(cd "$run" && "$programs/bench_growth" "${interleaved[@]}" --benchmark_min_time=0.1 >growth.json)
# Long runs on loopback, once each (about 4 minutes): send's pacing over 3,000
# frames, each protocol at 100 frames a second, tpm2 to a pseudo-terminal.
echo "Timing live output on loopback: pacing and throughput..." >&2
(cd "$run" && "$programs/bench_live_timing" --benchmark_format=json >timing.json)
# The largest display at 40 frames a second, in a network namespace the program
# makes itself (about 20 seconds).
echo "Sending 65,536 LEDs at 40 frames a second in a network namespace..." >&2
(cd "$run" && "$programs/bench_live_rate" --benchmark_format=json >rate.json)
echo "Timing open and drag on the window, offscreen..." >&2
(cd "$run" && QT_QPA_PLATFORM=offscreen "$programs/bench_window" --benchmark_filter=-PaintToPacket \
  "${interleaved[@]}" >window.json)
echo "Timing a click in the window to its first packet on loopback (15 s)..." >&2
(cd "$run" && QT_QPA_PLATFORM=offscreen "$programs/bench_window" --benchmark_filter=PaintToPacket \
  --benchmark_format=json >latency.json)

# speckwork-cli as a build step runs it: whole processes in the run folder (on
# the project's disk, so the syncs are timed there), each command and its
# baseline in turn, the order swapped every round, two warm-up rounds.
echo "Running speckwork-cli and its baselines $((runs * 3)) times each..." >&2
cp tests/data/example.dat "$run/x.dat"
cli_runs() {
  local round name t0 t1
  local -A commands=(
    [cli_convert]="$build/src/cli/speckwork-cli convert x.dat out"
    [cli_convert_baseline]="$programs/cli_baseline_convert x.dat base"
    [cli_counts]="$build/src/cli/speckwork-cli counts x.dat"
    [cli_counts_baseline]="$programs/cli_baseline_read x.dat")
  for ((round = 0; round < runs * 3 + 2; round++)); do
    local order=(cli_convert cli_convert_baseline cli_counts cli_counts_baseline)
    ((round % 2)) && order=(cli_convert_baseline cli_convert cli_counts_baseline cli_counts)
    for name in "${order[@]}"; do
      t0=$EPOCHREALTIME
      ${commands[$name]} >/dev/null
      t1=$EPOCHREALTIME
      ((round < 2)) && continue
      echo "$name $(awk "BEGIN { print $t1 - $t0 }")" >>"$run/cli.txt"
    done
  done
}
(cd "$run" && cli_runs)

# Whole-process start-up: both programs in turn, the order swapped every round; the
# first two rounds only warm the caches. Wall time from before the start to the end
# of the process, which ends itself once its window is painted and idle.
starts() {
  local platform=$1
  local round program t0 t1
  for ((round = 0; round < runs + 2; round++)); do
    local order=(startup_window startup_bare)
    ((round % 2)) && order=(startup_bare startup_window)
    for program in "${order[@]}"; do
      t0=$EPOCHREALTIME
      /usr/bin/time -f %M -o "$run/rss" "$programs/$program" >/dev/null 2>&1
      t1=$EPOCHREALTIME
      ((round < 2)) && continue
      echo "$platform $program $(awk "BEGIN { print $t1 - $t0 }") $(cat "$run/rss")" >>"$run/startup.txt"
    done
  done
}
echo "Starting both programs $runs times offscreen..." >&2
QT_QPA_PLATFORM=offscreen starts offscreen

echo "Starting both programs $runs times under Xvfb..." >&2
export -f starts
export runs programs run
QT_QPA_PLATFORM=xcb scripts/with-xvfb.sh bash -c 'starts Xvfb'

# Counted after all timing, so that no count's load falls on a timed run.
[[ "${BENCH_INSTRUCTIONS:-all}" == none ]] || count_instructions
echo
python3 bench/report.py "$run" "${goals[@]}"
