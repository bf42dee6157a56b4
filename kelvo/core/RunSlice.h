// Real-time running: the run slice that the 10 ms run timer calls, and the
// one-second clock.
#pragma once

#include <cstdint>

#include "kelvo/core/Machine.h"

namespace kelvo {

// Why a run slice ended.
enum class SliceEnd {
  Done,        // the tick's cycles are spent (or nothing was owed, or skipped)
  Stopped,     // StopFlag was set: nothing (more) ran
  TraceDone,   // TraceCount ran out: StopFlag set, open the debugger
  Breakpoint,  // PC reached BreakAddress: StopFlag set, open the debugger
};

// One tick: grants CyclesPerTick cycles and steps the processor until they
// are spent, advancing after every step the cycle-driven sources (interrupt
// 16 on an edge of the serial receive line, interrupt 4 on the level line,
// the LCD timer pulse, the periodic source, the serial bit clock, CharDelay),
// and stops on TraceCount or BreakAddress. No allocation.
SliceEnd OnRunTimer(Machine& m);

// Advances the cycle-driven sources by the c cycles of one step (the body of
// the run slice after each CpuStep).
void AdvanceSources(Machine& m, int c);

// Once a second: TM counts seconds (bits 0-5) and minutes modulo 4 (bits
// 6-7); every minute roll-over raises interrupt 2 unless StopFlag is set.
void OnSecTimer(Machine& m);

}  // namespace kelvo
