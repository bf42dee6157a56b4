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

#include "zirna/core/Decoder.h"
#include "zirna/core/Def.h"

namespace zirna {

// Port104 = 0x0500 (running, slow clock); control flags cleared, the next
// step slowed; PC and PSW from the words at 0x0000 and 0x0002. R0-SP,
// SavedPSW, Port102 and memory keep their values.
void CpuReset(Machine& m);

// The trap sequence: push PSW and PC, load PC and PSW from the vector pair.
void TakeTrap(Machine& m, std::uint16_t vector);

// Steps until their costs add up to budget or more (none for a budget of 0
// or less); returns the cost spent. The same as calling CpuStep while the
// budget lasts.
//
// Each step: a forced HALT when a halt request is pending, or one fetched
// instruction; then the trace trap and the trap sequence. The usual step
// (running, nothing waiting, no halt request, no slowed step, T clear) is
// told apart from the rest by one test; it fetches, switches on the high
// byte straight into the handler (the decoder's main table, inlined) and
// stops there unless the handler asks for more. PC stays in a host register
// from one step to the next. Everything else takes StepInOrder.
int CpuRun(Machine& m, int budget);

// One step; returns its cost.
inline int CpuStep(Machine& m) { return CpuRun(m, 1); }

// One step in its written order, for any state: the cost; a stopped or
// waiting processor does nothing more; a pending halt request runs HALT
// (unless discarded after "step" or in halt mode), else one instruction is
// fetched and run through the tables t; then the odd bit of PC is cleared,
// the trace trap tested and the trap sequence run.
int StepInOrder(Machine& m, const DecodeTables& t);

// The plain reference path: StepInOrder through the plain tables, every
// operand through ModeHandlers. The tests run it side by side with CpuStep.
int CpuStepPlain(Machine& m);

}  // namespace zirna
