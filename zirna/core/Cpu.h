// The processor step, traps, halt requests and reset.
//
// The only asynchronous event is the halt request of front-panel key 76; the
// only source of timing is the cost that each step returns, in the units of
// the run loop's speed setting: 1 with the fast clock (Port104 bit 11), 8
// without, and 8 times as much for the step right after a reset or a RESET
// instruction. Every step costs the same whatever it does, also when the
// processor is stopped (Port104 bit 10 clear) or waiting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "zirna/core/Decoder.h"
#include "zirna/core/Def.h"

namespace zirna {

// Port104 = 0x0500 (running, slow clock); control flags cleared, the next
// step slowed; PC and PSW from the words at 0x0000 and 0x0002. R0-SP,
// SavedPSW, Port102 and memory keep their values.
void CpuReset(Machine& m);

// The trap sequence: push PSW and PC, load PC and PSW from the vector pair.
void TakeTrap(Machine& m, std::uint16_t vector);

// One step in its written order, for any state: the cost; a stopped or
// waiting processor does nothing more; a pending halt request runs HALT
// (unless discarded after "step" or in halt mode), else one instruction is
// fetched and run through the tables t; then the odd bit of PC is cleared,
// the trace trap tested and the trap sequence run.
int StepInOrder(Machine& m, const DecodeTables& t);

// The end of a step whose handler returned a vector or kCheckTrace, or left
// PC (already stored) odd: clears bit 0 of PC, tests the trace trap, runs the
// trap sequence, clears TraceInhibit.
void FinishStep(Machine& m, std::uint16_t vector);

namespace detail {

// Waiting, StepFlag, SlowNextStep, HaltRequest, Port104 and RamEnd: eight
// adjacent bytes of Machine, loaded at once by the step.
inline constexpr std::size_t kStepBlock = offsetof(Machine, Waiting);
static_assert(offsetof(Machine, StepFlag) == kStepBlock + 1 && offsetof(Machine, SlowNextStep) == kStepBlock + 2 &&
              offsetof(Machine, HaltRequest) == kStepBlock + 3 && offsetof(Machine, Port104) == kStepBlock + 4 &&
              offsetof(Machine, RamEnd) == kStepBlock + 6);
inline constexpr std::uint64_t kBlockFlags = 0xFFFFFFFFu;
inline constexpr std::uint64_t kBlockRun = std::uint64_t{kPortRun} << 32;
inline constexpr std::uint64_t kBlockFastClock = std::uint64_t{kPortFastClock} << 32;

inline constexpr std::uint16_t kFetchBase = kKeyboardAddress + 8;

// Never equal to a step block masked with kBlockFlags | kBlockRun |
// kBlockFastClock.
inline constexpr std::uint64_t kBlockUnknown = ~std::uint64_t{0};

// The usual step: running with the clock of the latest step block seen
// (kBlockRun, and kBlockFastClock with the fast clock), and its cost; T and
// TraceInhibit clear. kBlockUnknown until a step has looked at all of them,
// and again after a step that may have changed T or TraceInhibit.
struct UsualStep {
  explicit UsualStep(const Machine& m)
      : fetchSpan(static_cast<std::uint16_t>(m.RamEnd - kFetchBase)) {}
  std::uint64_t block = kBlockUnknown;
  int cost = 8;
  // The instruction word of a PC from kFetchBase (above the I/O words
  // 0x0100-0x0107) to RamEnd is in Memory: one unsigned compare of
  // PC - kFetchBase with this; every other PC takes the read rules. The
  // processor never changes RamEnd.
  std::uint16_t fetchSpan;
};

// One step with PC also held in pc, which the caller may keep from one step
// to the next (pc equals PC before and after); adds the cost to spent. The
// usual step (running, nothing waiting, no halt request, no slowed step, T
// and TraceInhibit clear) is told apart from the rest by one test of the
// step block: only the steps that end through FinishStep (a trap, or a
// handler returning kCheckTrace) can set T or TraceInhibit, and those make
// the next step look at them again. The usual step fetches, has
// run(m, opcode, pc) reach the handler and stops there unless the handler
// asks for more. Everything else takes StepInOrder.
template <class Run>
ZIRNA_HOT void StepWith(Machine& m, std::uint16_t& pc, int& spent, UsualStep& usual, Run run) {
  std::uint64_t block;
  std::memcpy(&block, reinterpret_cast<const unsigned char*>(&m) + kStepBlock, sizeof block);
  if ((block & (kBlockFlags | kBlockRun | kBlockFastClock)) != usual.block) [[unlikely]] {
    if ((block & (kBlockFlags | kBlockRun)) != kBlockRun || (m.PSW & kFlagT) != 0 || m.TraceInhibit) {
      spent += StepInOrder(m, kDecodeTables);
      pc = m.Regs[kPC];
      usual.block = kBlockUnknown;
      return;
    }
    usual.block = block & (kBlockRun | kBlockFastClock);
    usual.cost = (block & kBlockFastClock) ? 1 : 8;
  }
  spent += usual.cost;
  m.AccessMask = kWordMask;
  m.EffAddr = pc;
  const unsigned opcode = ReadWord(static_cast<std::uint16_t>(pc - kFetchBase) <= usual.fetchSpan
                                      ? &m.Memory[pc]
                                      : MemReadPtrRules(m, pc));
  m.Opcode = static_cast<std::uint16_t>(opcode);
  const Next next = run(m, opcode, static_cast<std::uint16_t>(pc + 2));
  pc = next.pc;
  m.Regs[kPC] = pc;
  // T and TraceInhibit were clear, and only the handlers that return
  // kCheckTrace or a vector can set them.
  if ((next.vector | (pc & 1)) != 0) [[unlikely]] {
    FinishStep(m, next.vector);
    pc = m.Regs[kPC];
    usual.block = kBlockUnknown;
  }
}

}  // namespace detail

// One step: a forced HALT when a halt request is pending, or one fetched
// instruction; then the trace trap and the trap sequence. Returns its cost.
// Inline, the handler reached through the step's own tables.
inline int CpuStep(Machine& m) {
  std::uint16_t pc = m.Regs[kPC];
  int cost = 0;
  detail::UsualStep usual(m);
  detail::StepWith(m, pc, cost, usual, [](Machine& mm, unsigned opcode, std::uint16_t after) {
    return Dispatch(kDecodeTables, mm, opcode, after);
  });
  return cost;
}

// Steps until their costs add up to budget or more (none for a budget of 0
// or less); returns the cost spent: the same as calling CpuStep while the
// budget lasts, with PC kept in a host register from one step to the next
// and the decoder's main table inlined as a switch on the high byte.
int CpuRun(Machine& m, int budget);
// The same, adding the number of steps run to steps.
int CpuRun(Machine& m, int budget, std::uint64_t& steps);

// CpuRun that also ends after a step leaving PC at an address marked in
// breakMap (common::InBreakMap: the debugger's breakpoints); adds the steps
// run to *steps when it is not null.
int CpuRunToBreak(Machine& m, int budget, const std::uint64_t* breakMap, std::uint64_t* steps);

// CpuRun that also ends after a step that set *watchHit (the debugger saw
// an access of a watched byte) and, with a breakMap, after a step leaving
// PC at a marked address; leaves the PC the last step began at in *from and
// adds the steps run to *steps when it is not null.
int CpuRunToWatchHit(Machine& m, int budget, const std::uint64_t* breakMap, const bool* watchHit,
                     std::uint32_t* from, std::uint64_t* steps);

// The plain reference path: StepInOrder through the plain tables, every
// operand through ModeHandlers. The tests run it side by side with CpuStep.
int CpuStepPlain(Machine& m);

}  // namespace zirna
