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

// One tick, every step through step(), which runs one processor step and
// returns its cost; the command-line tool wraps CpuStep to feed keys at
// given steps and count. The skip ticks after the debugger keep any debt.
template <class Step>
TickEnd RunTick(Machine& m, RunControl& rc, int cpuSpeed, Step&& step) {
  if (common::SkipTick(rc)) return TickEnd::Skipped;
  return common::RunSteps(
      rc, cpuSpeed,
      [&m, &rc, &step] {
        rc.stepFrom = m.Regs[kPC];  // for the hook after a watched access
        return step();
      },
      [](int) {}, [&m] { return m.Regs[kPC]; });
}

// The step of a tick while the debugger records a trace: the hook's look
// before it, then the plain reference step.
inline int DebugStep(Machine& m, RunControl& rc) {
  rc.hook->BeforeStep();
  return CpuStepPlain(m);
}

// The program's tick. While no after-step check is armed, the processor's
// own loop CpuRun runs the grant at once (the fast path: the rare events, a
// halt request, a key waking the processor, a slowed step, the trace bit,
// are the one test of the step block inside it). With the debugger's
// breakpoints alone armed, CpuRunToBreak runs it, ending at the steps that
// reach a breakpoint's address, where the hook decides; with its
// watchpoints (and breakpoints), CpuRunToWatchHit, ending also after a
// step that touched a watched byte. Any other check has every step
// followed by AfterStep (the checked path: CpuStep a step, or the plain
// reference step while the debugger records a trace).
// With steps, adds the number of steps run to *steps.
inline TickEnd RunTick(Machine& m, RunControl& rc, int cpuSpeed, std::uint64_t* steps = nullptr) {
  if (common::SkipTick(rc)) return TickEnd::Skipped;
  if (rc.checks == 0) [[likely]] {
    return common::RunChunks(rc, cpuSpeed, [&m, steps](int limit) {
      return steps ? CpuRun(m, limit, *steps) : CpuRun(m, limit);
    });
  }
  if (rc.checks == common::kCheckBreakMap) {
    return common::RunChunksToHook(
        rc, cpuSpeed, [&m, &rc, steps](int limit) { return CpuRunToBreak(m, limit, rc.breakMap, steps); },
        [&m] { return m.Regs[kPC]; });
  }
  if ((rc.checks & ~common::kCheckBreakMap) == common::kCheckWatchHit) {
    return common::RunChunksToHook(
        rc, cpuSpeed,
        [&m, &rc, steps](int limit) {
          return CpuRunToWatchHit(m, limit, (rc.checks & common::kCheckBreakMap) ? rc.breakMap : nullptr,
                                  &rc.watchHit, &rc.stepFrom, steps);
        },
        [&m] { return m.Regs[kPC]; });
  }
  const bool plain = (rc.checks & common::kCheckPlainStep) != 0;
  auto step = [&m, &rc, steps, plain] {
    if (steps) ++*steps;
    rc.stepFrom = m.Regs[kPC];  // for the hook after a watched access
    return plain ? DebugStep(m, rc) : CpuStep(m);
  };
  return common::RunSteps(rc, cpuSpeed, step, [](int) {}, [&m] { return m.Regs[kPC]; });
}

}  // namespace zirna
