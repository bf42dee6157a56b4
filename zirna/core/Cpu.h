// The processor step, traps, halt requests and reset.
//
// The only asynchronous event is the halt request of front-panel key 76; the
// only source of timing is the cost that each step returns, in the units of
// the run loop's speed setting: 1 with the fast clock (Port104 bit 11), 8
// without, and 8 times as much for the step right after a reset or a RESET
// instruction. Every step costs the same whatever it does, also when the
// processor is stopped (Port104 bit 10 clear) or waiting.
#pragma once

#include <cstdint>

#include "zirna/core/Def.h"

namespace zirna {

// One step: a forced HALT when a halt request is pending, or one fetched
// instruction; then the trace trap and the trap sequence. Returns its cost.
int CpuStep(Machine& m);

// Port104 = 0x0500 (running, slow clock); control flags cleared, the next
// step slowed; PC and PSW from the words at 0x0000 and 0x0002. R0-SP,
// SavedPSW, Port102 and memory keep their values.
void CpuReset(Machine& m);

// The trap sequence: push PSW and PC, load PC and PSW from the vector pair.
void TakeTrap(Machine& m, std::uint16_t vector);

}  // namespace zirna
