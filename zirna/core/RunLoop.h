// The run loop: every 10 ms tick grants the processor CpuSpeed speed units
// and runs steps until they are spent. A step that costs more than what is
// left leaves a debt that the next grant pays first. The debugger window
// controls the loop through the shared run control (common/run_control.h):
// the stop flag, the step count, the breakpoint and the skip ticks.
// No Qt here: the desktop program calls RunTick from its timer (bounded by
// host time), the command-line tool runs ticks back to back.
#pragma once

#include <cstdint>

#include "common/run_control.h"
#include "zirna/core/Cpu.h"
#include "zirna/core/Def.h"

namespace zirna {

using common::RunControl;
using common::StartRunControl;
using common::TickEnd;

inline constexpr int kTickMilliseconds = common::kTickMilliseconds;

// One tick. step() runs one processor step and returns its cost; the
// command-line tool wraps CpuStep to feed keys and count. The skip ticks
// after the debugger keep any debt.
template <class Step>
TickEnd RunTick(Machine& m, RunControl& rc, int cpuSpeed, Step&& step) {
  if (common::SkipTick(rc)) return TickEnd::Skipped;
  return common::RunSteps(rc, cpuSpeed, step, [](int) {}, [&m] { return m.Regs[kPC]; });
}

// The step of a tick while the debugger records a trace: the hook's look
// before it, then the plain reference step.
inline int DebugStep(Machine& m, RunControl& rc) {
  rc.hook->BeforeStep();
  return CpuStepPlain(m);
}

inline TickEnd RunTick(Machine& m, RunControl& rc, int cpuSpeed) {
  if (rc.checks & common::kCheckPlainStep) [[unlikely]]
    return RunTick(m, rc, cpuSpeed, [&m, &rc] { return DebugStep(m, rc); });
  return RunTick(m, rc, cpuSpeed, [&m] { return CpuStep(m); });
}

}  // namespace zirna
