/*
 * Reads the steady clock as nanoseconds since its epoch, for monotonic timing.
 */
#include "common/run_control.h"

#include <chrono>

namespace common {

std::int64_t SteadyClockNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace common
