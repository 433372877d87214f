// What scripts/bench.sh needs to count a benchmark's instructions beside its time.
// It runs the benchmark once more under valgrind's callgrind, counting only inside
// the benchmark's own function (--collect-atstart=no --toggle-collect=<function>),
// for the fixed number of iterations BENCH_ITERATIONS gives.
#pragma once

#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>

#include <cstdlib>

// With BENCH_ITERATIONS set, every benchmark runs exactly that many iterations, so
// that a count divides by a known number. Registered as BENCHMARK(X)->Apply(Iterated).
inline void Iterated(benchmark::internal::Benchmark* benchmark) {
  const char* text = std::getenv("BENCH_ITERATIONS");
  const long iterations = text ? std::strtol(text, nullptr, 10) : 0;
  if (iterations > 0) benchmark->Iterations(iterations);
}

// Stops the clock and the instruction count alike: the untimed work that follows
// (a repaint between two opens) is counted no more than it is timed, and neither
// are the clock's own reads. Outside callgrind a toggle is a few no-op
// instructions.
inline void PauseMeasuring(benchmark::State& state) {
  CALLGRIND_TOGGLE_COLLECT;
  state.PauseTiming();
}
inline void ResumeMeasuring(benchmark::State& state) {
  state.ResumeTiming();
  CALLGRIND_TOGGLE_COLLECT;
}
