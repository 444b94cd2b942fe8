#pragma once
// The calling thread's processor time, for the benchmarks' main-thread figures.
#include <time.h>

inline double threadCpuMilliseconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}
