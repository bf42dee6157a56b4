// The run loop: every 10 ms tick grants the processor CpuSpeed speed units
// and runs steps until they are spent. A step that costs more than what is
// left leaves a debt that the next grant pays first. The debugger window
// controls the loop through StopFlag, TraceCount, BreakAddress and SkipTicks.
// No Qt here: the desktop program calls OnRunTimer from its timer, the
// command-line tool runs ticks back to back.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

#include "zirna/core/Cpu.h"
#include "zirna/core/Def.h"

namespace zirna {

inline constexpr int kTickMilliseconds = 10;
inline constexpr std::int32_t kTicksSkippedAfterDebugger = 30;

struct RunControl {
  bool StopFlag = false;          // while set the loop executes nothing
  std::int32_t TraceCount = -1;   // steps still to run before the debugger shows; -1 or 0 for none
  std::int32_t BreakAddress = -1; // stop when PC equals it after a step; -1 for none
  std::int32_t SkipTicks = 0;     // ticks still to skip entirely
  std::int32_t CycleBudget = 0;   // speed units owed; negative: a debt for the next tick
};

enum class TickResult {
  Skipped,  // a tick of SkipTicks
  Ran,      // the grant is spent, or StopFlag was already set
  Stopped,  // TraceCount ran out or PC reached BreakAddress: show the debugger
};

// What showing the main window does to the run control.
inline void StartRunControl(RunControl& rc) {
  rc.StopFlag = false;
  rc.SkipTicks = 0;
  rc.TraceCount = -1;
  rc.BreakAddress = -1;
}

// One tick. step() runs one processor step and returns its cost; the
// command-line tool wraps CpuStep to feed keys and count.
template <class Step>
TickResult RunTick(Machine& m, RunControl& rc, int cpuSpeed, Step&& step) {
  if (rc.SkipTicks > 0) {
    --rc.SkipTicks;
    return TickResult::Skipped;
  }
  // Held in 32 bits; a negative speed must not wrap the debt around into a
  // huge grant after hours of running.
  const std::int64_t budget = static_cast<std::int64_t>(rc.CycleBudget) + cpuSpeed;
  rc.CycleBudget = static_cast<std::int32_t>(std::clamp<std::int64_t>(
      budget, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
  while (rc.CycleBudget > 0) {
    if (rc.StopFlag) {
      rc.CycleBudget = 0;
      return TickResult::Ran;
    }
    rc.CycleBudget -= step();
    const bool traced = rc.TraceCount > 0 && --rc.TraceCount == 0;
    if (traced || (rc.BreakAddress >= 0 && rc.BreakAddress == m.Regs[kPC])) {
      rc.StopFlag = true;
      rc.CycleBudget = 0;
      return TickResult::Stopped;
    }
  }
  return TickResult::Ran;
}

inline TickResult OnRunTimer(Machine& m, RunControl& rc, int cpuSpeed) {
  return RunTick(m, rc, cpuSpeed, [&m] { return CpuStep(m); });
}

}  // namespace zirna
