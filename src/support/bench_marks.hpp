// Start-up marks for the benchmarks. In a build configured with
// PANE_BENCH_MARKS=ON each mark writes one line to standard error,
//   pane-mark PHASE SECONDS
// with the time on the monotonic clock, which the benchmark harness shares;
// in every other build a mark is nothing at all.
#pragma once

#ifdef PANE_BENCH_MARKS
#include <time.h>

#include <cstdio>
#endif

namespace pane {

inline void bench_mark([[maybe_unused]] const char* phase) {
#ifdef PANE_BENCH_MARKS
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::fprintf(stderr, "pane-mark %s %lld.%09ld\n", phase, static_cast<long long>(now.tv_sec), now.tv_nsec);
#endif
}

}  // namespace pane
