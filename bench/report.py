#!/usr/bin/env python3
"""Prints every benchmark figure beside its baseline from one run of scripts/bench.sh:
the figure, the baseline, their ratio and the goal, one line each.

Usage: report.py RUN_FOLDER [NAME=GOAL]...
RUN_FOLDER holds core.json, gif.json, live.json, text.json and window.json (Google Benchmark
JSON with median aggregates), gif-sizes.txt (the bytes of our GIF and of gifsicle -O2's, one
"name bytes" line each), startup.txt (one line per whole-process start: platform,
program, seconds, peak resident kilobytes) and cli.txt (one line per whole
speckwork-cli or baseline process: name, seconds). Each NAME=GOAL sets the largest
ratio to its baseline that the figure NAME may reach (scripts/bench.sh names them
all); a figure without a goal is shown for information. Exits 1 when a goal is missed.

RUN_FOLDER may also hold timing.json (bench_live_timing: live output in time on
loopback, one long run of each figure, its figures as counters). Its goals are
limits rather than ratios: LivePacing=MS is the largest 99th percentile of
speckwork-cli send's frames' distance from their deadlines, in milliseconds (the
bare absolute-deadline loop beside it shows what the machine itself allows);
LiveThroughput=FPS the fewest frames a second each protocol's run may reach, with
no frame dropped or broken. latency.json (bench_window's PaintToPacket) holds the
time from a click reaching the window to the first packet of its frame on
loopback; LiveLatency=MS is the largest 99th percentile it may reach.
rate.json (bench_live_rate) holds 65,536 LEDs sent at 40 frames a second by E1.31
with sync, Art-Net and DDP in a network namespace of the program's own; LiveRate=FPS
is the fewest frames a second each may reach, with no frame dropped or broken.
LiveSerialPace=RATIO is the fewest frames a second the serial pace may reach at
921,600 and 2,000,000 baud as a share of what the line and the receiver's show
allow (it may not pass them).

RUN_FOLDER may also hold growth.json (bench_growth: each figure at 1,024, 16,384 and
65,536 LEDs); Growth=RATIO is the largest ratio of the cost per LED at the largest
size to the cost per LED at 1,024, judged by time (see growth()).

RUN_FOLDER may also hold instructions.json (bench/count.py: instructions per
iteration of each in-process benchmark), whose ratios are printed beside the times.
An in-process figure's goal is judged by its instructions, which a busy machine does
not change; the safe save's by its wall time, which is mostly the kernel's syncs and
which no instruction count sees. A figure not counted is judged by its time, and a
run with instructions.json alone (scripts/bench.sh --instructions) prints only the
in-process figures, by instructions.
"""
import json
import statistics
import sys
from pathlib import Path

# figure, file, benchmark, baseline, time field; the goal comes by the benchmark's name
BENCHMARKS = [
    ("PaintCell, square dots (1024 cells)", "core", "PaintCellSquare", "PaintCellSquare_Baseline", "cpu_time"),
    ("PaintCell, round dots (1024 cells)", "core", "PaintCellRound", "PaintCellRound_Baseline", "cpu_time"),
    ("physical count of 1024 cells", "core", "CountPhysical", "CountPhysical_Baseline", "cpu_time"),
    ("visual count of 1024 cells", "core", "CountVisual", "CountVisual_Baseline", "cpu_time"),
    ("colour pattern bytes, text + data", "core", "ColorPatternBytes", "ColorPatternBytes_Baseline", "cpu_time"),
    ("mono pattern bytes, text + data", "core", "MonoPatternBytes", "MonoPatternBytes_Baseline", "cpu_time"),
    ("safe save of a pair (wall time)", "core", "SafeSavePair/real_time", "SafeSavePair_Baseline/real_time", "real_time"),
    ("wiring picture of 256 x 256 places, against 32 x 32", "core", "WiringPictureLarge",
     "WiringPictureLarge_Baseline", "cpu_time"),
    ("live: an E1.31 frame, 7 universes", "live", "EncodeE131", "EncodeE131_Baseline", "cpu_time"),
    ("live: an Art-Net frame, 7 port addresses", "live", "EncodeArtNet", "EncodeArtNet_Baseline", "cpu_time"),
    ("live: an OPC frame", "live", "EncodeOpcFrame", "EncodeOpcFrame_Baseline", "cpu_time"),
    ("live: a DDP frame, 3 packets", "live", "EncodeDdp", "EncodeDdp_Baseline", "cpu_time"),
    ("live: a tpm2 frame", "live", "EncodeTpm2Frame", "EncodeTpm2Frame_Baseline", "cpu_time"),
    ("live: an Adalight frame", "live", "EncodeAdalightFrame", "EncodeAdalightFrame_Baseline", "cpu_time"),
    ("open: read, paint 1024 cells, grid, count", "window", "OpenPattern", "OpenPattern_Baseline", "cpu_time"),
    ("drag of 10,000 moves over Image1", "window", "DragImage1", "DragImage1_Baseline", "cpu_time"),
    ("  a fast drag, every move a new cell", "window", "DragNewCellEveryMove", "DragNewCellEveryMove_Baseline", "cpu_time"),
    ("    the same with live output on", "window", "DragNewCellEveryMoveLiveOutput", "DragNewCellEveryMove", "cpu_time"),
    ("  the whole open command, counts shown", "window", "OpenCommand", "OpenPattern_Baseline", "cpu_time"),
    ("change of the current frame", "window", "FrameChange", "OpenPattern_Baseline", "cpu_time"),
    ("text preview after a key, 100 characters", "window", "TextPreviewKeystroke",
     "TextPreviewKeystroke_Baseline", "real_time"),
    ("read a 1,000-frame GIF into frames", "gif", "GifRead", "GifRead_Baseline", "cpu_time"),
    ("  the same frames from our own GIF", "gif", "GifReadOurs", "GifReadOurs_Baseline", "cpu_time"),
    ("write 1,000 frames as a GIF", "gif", "GifWrite", "GifWrite_Baseline", "cpu_time"),
    ("frames of a 1,000-character scroll", "text", "ScrollText", "ScrollText_Baseline", "cpu_time"),
    ("frames of a hostile font's scroll", "text", "HostileText", "HostileText_Baseline", "cpu_time"),
]


# How the cost grows (bench_growth, growth.json): figure, benchmark, and its sizes
# in LEDs, the first the baseline. Each size's cost per LED is compared with the
# baseline's; the largest size's ratio is held to the goal Growth (linear growth),
# the sizes between are shown for information.
GROWTH_SIZES = (1024, 16384, 65536)
SIXTEEN_BIT_SIZES = (1024, 16384, 21845)
GROWTH = [
    ("E1.31 frame with sync", "GrowE131", GROWTH_SIZES),
    ("Art-Net frame", "GrowArtNet", GROWTH_SIZES),
    ("DDP frame", "GrowDdp", GROWTH_SIZES),
    ("  its colour bytes copied alone", "GrowCopyAlone", GROWTH_SIZES),
    ("tpm2 frame", "GrowTpm2", SIXTEEN_BIT_SIZES),
    ("Adalight frame", "GrowAdalight", SIXTEEN_BIT_SIZES),
    ("OPC frame", "GrowOpc", SIXTEEN_BIT_SIZES),
    ("GIF of one frame, written", "GrowGifWrite", GROWTH_SIZES),
    ("PNG of one frame, written", "GrowPngWrite", GROWTH_SIZES),
    ("  the same packed in runs at every size", "GrowPngWriteRuns", GROWTH_SIZES),
    ("rgb888 header, written", "GrowHeaderWrite", GROWTH_SIZES),
    ("PNG read into cells", "GrowPngRead", GROWTH_SIZES),
    ("  the same, 64 different frames in turn", "GrowPngReadVaried", GROWTH_SIZES),
    ("GIF read into cells", "GrowGifRead", GROWTH_SIZES),
    ("send: frame to E1.31 packets, sync", "GrowSendE131", GROWTH_SIZES),
    ("send: frame to Art-Net packets, sync", "GrowSendArtNet", GROWTH_SIZES),
    ("send: frame to DDP packets", "GrowSendDdp", GROWTH_SIZES),
]

# Growth figures shown for information: the PNG packed in runs at 1,024 LEDs too,
# which EncodePng never does for a frame of 32 x 32 (its bytes are level 9's),
# the colour bytes copied into kept packets with nothing else, the memory's own
# growth from a frame within the first cache to one beyond it, and PNGs of 64
# different frames read in turn, whose branches the processor cannot learn as it
# learns those of one small frame read again and again.
GROWTH_WITHOUT_GOAL = {"GrowPngWriteRuns", "GrowCopyAlone", "GrowPngReadVaried"}


def growth_name(name, leds):
    return f"{name}/{leds}"


# In-process figures whose goal is judged by time even when instructions are counted.
JUDGED_BY_TIME = {"SafeSavePair"}

# Figures with a goal in time itself, beside their baseline: figure, file,
# benchmark, time field, the most seconds it may take.
WITHIN = [
    ("  the same against one 60 Hz frame", "window", "TextPreviewKeystroke", "real_time", 0.016),
]


def medians(path):
    if not Path(path).exists():
        return {}
    data = json.loads(Path(path).read_text())
    result = {}
    for entry in data["benchmarks"]:
        if entry.get("run_type") == "aggregate" and entry.get("aggregate_name") == "median":
            result[entry["run_name"]] = entry
    return result


def seconds(entry, field):
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[entry["time_unit"]]
    return entry[field] * scale


def show_time(value):
    for unit, scale in (("s", 1.0), ("ms", 1e-3), ("us", 1e-6)):
        if value >= scale:
            return f"{value / scale:.3g} {unit}"
    return f"{value / 1e-9:.3g} ns"


MISSED = []


def line(figure, value, baseline, ratio, goal, instructions=None, judged="time"):
    """One figure: its time (or size) ratio, and its instruction ratio where counted;
    the goal is checked against the ratio `judged` names."""
    judged_ratio = instructions if judged == "instructions" else ratio
    if goal is None:
        verdict, goal_text = "(no goal of its own)", ""
    else:
        met = judged_ratio <= goal
        verdict, goal_text = ("met" if met else "MISSED"), f"<= {goal:.2f}x"
        if instructions is not None or judged == "instructions":
            verdict += f" (by {judged})"
        if not met:
            MISSED.append(figure.strip())
    ratio_text = "-" if ratio is None else f"{ratio:.2f}x"
    instructions_text = "" if instructions is None else f"{instructions:.2f}x"
    print(f"{figure:<46} {value:>11} {baseline:>11} {ratio_text:>7} {instructions_text:>7}"
          f" {goal_text:>9}  {verdict}")


def limit_line(figure, value, baseline, met, goal_text):
    """A figure judged against a limit of its own rather than a ratio."""
    verdict = "met" if met else "MISSED"
    if not met:
        MISSED.append(figure.strip())
    print(f"{figure:<46} {value:>11} {baseline:>11} {'-':>7} {'':>7} {goal_text:>9}  {verdict}")


def live_timing(run, goals):
    entries = {}
    for name in ("timing.json", "latency.json", "rate.json"):
        if (run / name).exists():
            for entry in json.loads((run / name).read_text())["benchmarks"]:
                entries[entry["name"].split("/iterations")[0]] = entry
    goal = goals.get("LiveSerialPace", 0.98)
    for name, baud in (("SerialPace/Baud921600", "921,600"), ("SerialPace/Baud2000000", "2,000,000")):
        entry = entries.get(name)
        if not entry:
            continue
        ratio = entry.get("fps", 0.0) / entry["expected_fps"] if entry.get("expected_fps") else 0.0
        # No slower than the pace allows, and never faster than the line.
        ok = "error_occurred" not in entry and goal <= ratio <= 1.005
        limit_line(f"live: tpm2 at {baud} baud, frames a second", f"{entry.get('fps', 0):.2f}/s",
                   f"{entry.get('expected_fps', 0):.2f}/s", ok, f">= {goal:g}x")
        print(f"  (the line and the show's 30 us an LED; the line alone"
              f" {entry.get('line_fps', 0):.1f}/s)")
    latency = entries.get("PaintToPacket")
    if latency:
        goal = goals.get("LiveLatency", 20.0)
        ok = "error_occurred" not in latency and latency.get("lost", 1) == 0
        limit_line("live: a click to its first packet, p99", f"{latency['p99_ms']:.3f} ms", "-",
                   ok and latency["p99_ms"] <= goal, f"<= {goal:g} ms")
        print(f"  (500 clicks 30 ms apart, DDP; p50 {latency['p50_ms']:.3f} ms,"
              f" max {latency['max_ms']:.3f} ms)")
    pacing, bare = entries.get("PacingSend"), entries.get("PacingSend_Baseline")
    if pacing and bare:
        goal = goals.get("LivePacing", 1.0)
        ok = "error_occurred" not in pacing and pacing.get("missing", 1) == 0
        limit_line("live: send's frames off their deadlines, p99", f"{pacing['p99_us'] / 1000:.3f} ms",
                   f"{bare['p99_us'] / 1000:.3f} ms", ok and pacing["p99_us"] / 1000 <= goal,
                   f"<= {goal:g} ms")
        print(f"  (3,000 frames of 20 ms, E1.31 with sync; p50 {pacing['p50_us'] / 1000:.3f} ms,"
              f" max {pacing['max_us'] / 1000:.3f} ms; bare loop p50 {bare['p50_us'] / 1000:.3f} ms,"
              f" max {bare['max_us'] / 1000:.3f} ms)")
    goal = goals.get("LiveThroughput", 100.0)
    for name, title in (("E131", "E1.31"), ("E131Sync", "E1.31 with sync"), ("ArtNet", "Art-Net"),
                        ("ArtNetSync", "Art-Net with ArtSync"), ("Ddp", "DDP"), ("Opc", "OPC")):
        entry = entries.get("Throughput/" + name)
        if not entry:
            continue
        ok = "error_occurred" not in entry and entry.get("dropped", 1) == 0
        # The frames go out 10 ms apart: 100 a second, read to a tenth.
        fps = round(entry.get("fps", 0.0), 1)
        limit_line(f"live: {title} at 100 frames/s", f"{fps:.1f}/s",
                   f"{entry.get('whole', 0):.0f} whole", ok and fps >= goal, f">= {goal:g}/s")
        print(f"  ({entry.get('dropped', 0):.0f} of {entry.get('frames', 0):.0f} dropped; a frame's"
              f" send p99 {entry.get('send_p99_us', 0):.0f} us of its 10 ms)")
    goal = goals.get("LiveRate", 40.0)
    for name, title in (("E131Sync", "E1.31 with sync"), ("ArtNet", "Art-Net"), ("Ddp", "DDP")):
        entry = entries.get("LiveRate/" + name)
        if not entry:
            continue
        ok = "error_occurred" not in entry and entry.get("dropped", 1) == 0
        # The frames go out 25 ms apart: 40 a second, read to a tenth.
        fps = round(entry.get("fps", 0.0), 1)
        limit_line(f"live: {title}, 65,536 LEDs at 40/s", f"{fps:.1f}/s",
                   f"{entry.get('whole', 0):.0f} whole", ok and fps >= goal, f">= {goal:g}/s")
        print(f"  ({entry.get('dropped', 0):.0f} of {entry.get('frames', 0):.0f} dropped, in a"
              f" network namespace; a frame's send p99 {entry.get('send_p99_ms', 0):.2f} ms of its"
              f" 25 ms)")


def growth(run, goals, counts):
    """The cost per LED at each size against the 1,024's, judged by time: the
    instructions are shown beside it, but callgrind counts every byte a large copy
    moves with `rep movsb` as an instruction (glibc's memcpy takes it for copies of
    some kilobytes), which small frames never use, so they misjudge growth."""
    timed = medians(run / "growth.json")
    if not timed and not any(growth_name(n, s[0]) in counts for _, n, s in GROWTH):
        return
    goal = goals.get("Growth")
    print(f"how the cost grows: the cost per LED at each size against the same at 1,024 LEDs")
    for figure, name, sizes in GROWTH:
        base = sizes[0]
        for leds in sizes[1:]:
            key, base_key = growth_name(name, leds), growth_name(name, base)
            instructions = None
            if key in counts and base_key in counts:
                instructions = (counts[key] / leds) / (counts[base_key] / base)
            judged = "time"
            title = f"{figure}, {leds:,}"
            this_goal = goal if leds == sizes[-1] and name not in GROWTH_WITHOUT_GOAL else None
            if key in timed and base_key in timed:
                value = seconds(timed[key], "cpu_time") / leds
                baseline = seconds(timed[base_key], "cpu_time") / base
                line(title, show_time(value), show_time(baseline), value / baseline, this_goal,
                     instructions, judged)
            elif instructions is not None:
                line(title, f"{counts[key] / leds:,.0f} I", f"{counts[base_key] / base:,.0f} I",
                     None, this_goal, instructions, "instructions")


def main():
    run = Path(sys.argv[1])
    goals = {}
    for argument in sys.argv[2:]:
        name, _, goal = argument.partition("=")
        goals[name] = float(goal)
    print(f"{'figure':<46} {'value':>11} {'baseline':>11} {'ratio':>7} {'instr':>7}"
          f" {'goal':>9}  result")
    files = {"core": medians(run / "core.json"), "gif": medians(run / "gif.json"),
             "live": medians(run / "live.json"), "window": medians(run / "window.json"),
             "text": medians(run / "text.json")}
    counted = run / "instructions.json"
    counts = json.loads(counted.read_text()) if counted.exists() else {}
    timed = any(files.values())
    for figure, file, name, baseline_name, field in BENCHMARKS:
        short, baseline_short = name.split("/")[0], baseline_name.split("/")[0]
        instructions = None
        if short in counts and baseline_short in counts:
            instructions = counts[short] / counts[baseline_short]
        judged = ("instructions" if instructions is not None and short not in JUDGED_BY_TIME
                  else "time")
        if not timed:
            if instructions is not None:
                line(figure, f"{counts[short]:,.0f} I", f"{counts[baseline_short]:,.0f} I",
                     None, goals.get(short), instructions, "instructions")
            continue
        value = seconds(files[file][name], field)
        baseline = seconds(files[file][baseline_name], field)
        line(figure, show_time(value), show_time(baseline), value / baseline, goals.get(short),
             instructions, judged)
    growth(run, goals, counts)
    if not timed:
        return
    for figure, file, name, field, limit in WITHIN:
        if name in files[file]:
            value = seconds(files[file][name], field)
            line(figure, show_time(value), show_time(limit), value / limit, 1.0)
    live_timing(run, goals)

    sizes = dict(row.split() for row in (run / "gif-sizes.txt").read_text().splitlines())
    ours, gifsicle = int(sizes["ours"]), int(sizes["gifsicle"])
    line("size of that GIF against gifsicle -O2", f"{ours} B", f"{gifsicle} B",
         ours / gifsicle, goals.get("gif_size"))

    # speckwork-cli: whole processes against their baseline programs.
    cli = {}
    cli_file = run / "cli.txt"
    for row in (cli_file.read_text().split("\n") if cli_file.exists() else []):
        if row.strip():
            name, elapsed = row.split()
            cli.setdefault(name, []).append(float(elapsed))
    for figure, name in (("speckwork-cli convert x.dat out (pair, synced)", "cli_convert"),
                         ("speckwork-cli counts x.dat", "cli_counts")):
        if name in cli and name + "_baseline" in cli:
            value = statistics.median(cli[name])
            baseline = statistics.median(cli[name + "_baseline"])
            line(figure, show_time(value), show_time(baseline), value / baseline, goals.get(name))

    starts = {}
    for row in (run / "startup.txt").read_text().split("\n"):
        if row.strip():
            platform, program, elapsed, kilobytes = row.split()
            starts.setdefault((platform, program), []).append((float(elapsed), int(kilobytes)))
    for platform in sorted({p for p, _ in starts}):
        real = starts[(platform, "startup_window")]
        bare = starts[(platform, "startup_bare")]
        count = min(len(real), len(bare))
        time_real = statistics.median(t for t, _ in real)
        time_bare = statistics.median(t for t, _ in bare)
        line(f"start to first painted idle window, {platform}", show_time(time_real),
             show_time(time_bare), time_real / time_bare, goals.get("startup"))
        memory_real = statistics.median(k for _, k in real)
        memory_bare = statistics.median(k for _, k in bare)
        line(f"peak memory of that start, {platform}", f"{memory_real / 1024:.1f} MiB",
             f"{memory_bare / 1024:.1f} MiB", memory_real / memory_bare, goals.get("startup_memory"))
        print(f"  ({platform}: median of {count} alternated runs of each program)")


if __name__ == "__main__":
    main()
    if MISSED:
        print("goals missed: " + "; ".join(MISSED), file=sys.stderr)
        sys.exit(1)
