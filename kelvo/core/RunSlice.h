// Real-time running: the run slice that the 10 ms run timer calls, and the
// one-second clock. The window calls them from its timers (OnRunTimer,
// OnSecTimer); the command-line tool and the benchmark run them back to back.
#pragma once

#include <cstdint>

#include "kelvo/core/Machine.h"

namespace kelvo {

using common::TickEnd;

// One tick of the 10 ms run timer: after the debugger's skip ticks (which
// drop any debt), grants CyclesPerTick cycles and steps the processor until
// they are spent, advancing after every step the cycle-driven sources
// (interrupt 16 on an edge of the serial receive line, interrupt 4 on the
// level line, the LCD timer pulse, the periodic source, the serial bit
// clock, CharDelay), and stops for the debugger on the run control's checks
// (the step count, the breakpoint). A tick bounded by host time drops what
// the host could not run in time. No allocation.
//
// While no check is armed the sources are not looked at after every step:
// the steps run in stretches up to the next step at which a source can act
// (or an instruction changed what they depend on), with the same interrupts
// at the same steps, the same totals and the same countdowns at the end of
// the tick as when every step is followed by AdvanceSources.
TickEnd RunTick(Machine& m);

// The same tick with the sources advanced after every step, as RunTick runs
// it while a check is armed: the reference the tests compare RunTick with.
TickEnd RunTickStepwise(Machine& m);

// Advances the cycle-driven sources by the c cycles of one step (the body of
// the run slice after each CpuStep).
void AdvanceSources(Machine& m, int c);

// Once a second: TM counts seconds (bits 0-5) and minutes modulo 4 (bits
// 6-7); every minute roll-over raises interrupt 2 unless StopFlag is set.
void OnSecTimer(Machine& m);

}  // namespace kelvo
