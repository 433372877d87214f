#!/usr/bin/env python3
"""Counts the instructions of the in-process benchmarks and their baselines under
valgrind's callgrind, for bench/report.py to print beside the times.

Usage: count.py PROGRAM_FOLDER RUN_FOLDER [NAME]...
Counts every benchmark that a figure of report.py names, figure and baseline, and
each size of every growth figure (bench_growth), or with NAMEs only the figures of
those benchmarks (OpenPattern, EncodeDdp, GrowPngRead, ...).
Writes RUN_FOLDER/instructions.json: {benchmark: instructions per iteration}.

A count is taken only inside the benchmark's own function (--collect-atstart=no
and --toggle-collect on it), and the benchmarks leave their untimed work out
(bench/instructions.h), so start-up and set-up are not counted. Each benchmark
runs twice, with 1 and with 1 + N iterations (BENCH_ITERATIONS); the difference
over N is one iteration's count, without the first iteration's cold start.
Instruction counts do not depend on the machine's load, so two counts run at once.
"""
import concurrent.futures
import json
import os
import re
import subprocess
import sys
import tempfile
from pathlib import Path

from report import BENCHMARKS, GROWTH, growth_name

PROGRAMS = {"core": "bench_core", "gif": "bench_gif", "live": "bench_live",
            "window": "bench_window", "text": "bench_text"}
# Iterations counted per benchmark (beyond the first), enough to spread a
# benchmark's own loop set-up thin; the drags are long enough with one.
ITERATIONS = {"core": 20, "gif": 2, "live": 200, "window": 20, "text": 2}
GROWTH_ITERATIONS = 3
FEW_ITERATIONS = {"DragImage1": 1, "DragImage1_Baseline": 1, "DragNewCellEveryMove": 1,
                  "DragNewCellEveryMove_Baseline": 1, "DragNewCellEveryMoveLiveOutput": 1,
                  "SafeSavePair": 5, "SafeSavePair_Baseline": 5,
                  "WiringPictureLarge": 2, "WiringPictureLarge_Baseline": 2}


def total(program, name, iterations, work, size=None):
    """Callgrind's instruction total inside benchmark `name` run `iterations` times;
    with `size`, only its run at that size (its argument)."""
    out = work / f"{name}.{size}.{iterations}.callgrind"
    wanted = f"^{name}(/|$)" if size is None else f"^{name}/{size}/"
    environment = dict(os.environ, BENCH_ITERATIONS=str(iterations))
    if program.name == "bench_window":
        environment.setdefault("QT_QPA_PLATFORM", "offscreen")
    folder = Path(tempfile.mkdtemp(dir=work))  # each run writes its own files
    result = subprocess.run(
        ["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}", "--collect-atstart=no",
         f"--toggle-collect=*::{name}(benchmark::State&)", str(program),
         f"--benchmark_filter={wanted}"],
        cwd=folder, env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
        text=True, check=False)
    found = re.search(r"^totals:\s+(\d+)", out.read_text(), re.M) if out.exists() else None
    if result.returncode != 0 or not found or int(found.group(1)) == 0:
        raise RuntimeError(f"counting {name} failed:\n{result.stderr[-2000:]}")
    return int(found.group(1))


def per_iteration(program, name, iterations, work, size=None):
    return (total(program, name, 1 + iterations, work, size) -
            total(program, name, 1, work, size)) / iterations


def main():
    programs, run = Path(sys.argv[1]).resolve(), Path(sys.argv[2]).resolve()
    chosen = set(sys.argv[3:])
    wanted = {}
    for _, file, name, baseline, _ in BENCHMARKS:
        if chosen and name.split("/")[0] not in chosen:
            continue
        for benchmark in (name, baseline):
            benchmark = benchmark.split("/")[0]
            wanted[benchmark] = (programs / PROGRAMS[file],
                                 FEW_ITERATIONS.get(benchmark, ITERATIONS[file]))
    # The growth figures, a count for each size: few iterations, the largest are long.
    sized = {}
    for _, name, sizes in GROWTH:
        if chosen and name not in chosen:
            continue
        for leds in sizes:
            sized[growth_name(name, leds)] = (name, leds)
    counts = {}
    with tempfile.TemporaryDirectory(dir=run) as folder, \
            concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
        jobs = {pool.submit(per_iteration, program, name, iterations, Path(folder)): name
                for name, (program, iterations) in wanted.items()}
        jobs.update({pool.submit(per_iteration, programs / "bench_growth", name, GROWTH_ITERATIONS,
                                 Path(folder), leds): key
                     for key, (name, leds) in sized.items()})
        for job in concurrent.futures.as_completed(jobs):
            counts[jobs[job]] = job.result()
            print(f"  {jobs[job]}: {counts[jobs[job]]:,.0f} instructions", file=sys.stderr)
    (run / "instructions.json").write_text(json.dumps(counts, indent=1, sort_keys=True))


if __name__ == "__main__":
    main()
