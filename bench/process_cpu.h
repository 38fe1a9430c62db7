// Whole-process CPU time for the benchmarks that run on the desktop backend.
#pragma once
#include <sys/resource.h>

namespace kx::bench {

// CPU seconds of the whole process (program thread, window thread and the GL driver's).
inline double process_cpu_s() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace kx::bench
