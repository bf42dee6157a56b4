// Timing for the benchmark programs (not used by the programs themselves).
#pragma once

#include <chrono>

namespace common {

// Mean microseconds of f over about a second.
template <class F>
double MicrosecondsEach(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  long n = 0;
  double elapsed = 0;
  do {
    f();
    ++n;
    elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  } while (elapsed < 1.0);
  return elapsed * 1e6 / static_cast<double>(n);
}

}  // namespace common
