// The execution step, the interrupt controller, halt and wake.
//
// Interrupts, highest priority first (bit in IB and InService / enable bit in
// IE / vector): 16 (0x10 / 7 / 0x72) serial receive line falls; 8 (0x08 / 6 /
// 0x62) key press or periodic source; 4 (0x04 / 5 / 0x52) level line; 2 (0x02
// / 4 / 0x42) minute roll-over; 1 (0x01 / 3 / 0x32) LCD timer pulse.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>

#include "kelvo/core/Decoder.h"
#include "kelvo/core/Def.h"
#include "kelvo/core/Machine.h"
#include "kelvo/core/Port.h"

namespace kelvo {

// PC = 0, UA = 0, CodeBank = 0, InputLines = PrevInputLines = 0x0C00, IE =
// IA = IB = 0, InService = 0, SlowShift = 0, CycleBudget = 0, Halted = false.
// The register file, SX-SZ, IX-IZ, SS, US, PD, TM and F keep their values.
void CpuReset(Machine& m);

// Requests interrupt bit (1, 2, 4, 8 or 16) if IE enables it, and wakes a
// halted processor for interrupt 2 with its wake enable (IB bit 5) or for
// interrupt 1 with IE bit 2 (even when interrupt 1 itself is disabled).
void RaiseInterrupt(Machine& m, std::uint8_t bit);

// Ends a halt: wake-cause bit = cause, SlowShift = 0, the rest of the tick's
// cycles are dropped. Nothing happens unless the processor is halted.
void Wake(Machine& m, bool cause);

// After a key press: raises interrupt 8 when IA asks for key interrupts and
// the held keys meet the mask IA selects.
void KeyInterruptCheck(Machine& m);

// The cani scan: clears the highest request present in IB, in IB and in
// InService.
void CancelHighestInterrupt(Cpu& c);

// The off instruction: resets the banks, index registers, interrupt
// enables, port and LCD, jumps to 0x0010 and halts.
void PowerOff(Machine& m);

// Stack operations on SS or US (bank UA bits 2-3): push pre-decrements, pop
// post-increments. sp may be a copy the caller stores back.
KELVO_HOT BankAccess StackAccess(Machine& m) { return DataBank(m, StackBank(m.cpu)); }
KELVO_HOT void Push(const BankAccess& stack, std::uint16_t& sp, std::uint8_t v) {
  --sp;
  stack.Write(sp, v);
}
KELVO_HOT std::uint8_t Pop(const BankAccess& stack, std::uint16_t& sp) {
  const std::uint8_t v = stack.Read(sp);
  ++sp;
  return v;
}
KELVO_HOT void Push(Machine& m, std::uint16_t& sp, std::uint8_t v) { Push(StackAccess(m), sp, v); }
KELVO_HOT std::uint8_t Pop(Machine& m, std::uint16_t& sp) { return Pop(StackAccess(m), sp); }

// Pushes PC and jumps to the vector of the highest request (a step in which
// no instruction runs).
void EnterInterrupt(Machine& m);

// The step of a halted processor (6 cycles) or the entry of an interrupt
// when a request above every interrupt in service is present; false when
// neither, and the step executes an instruction. Sets StepCycles.
bool HaltOrInterrupt(Machine& m);

// The end of a step: multiplies StepCycles by 16 in slow mode outside
// interrupt service; returns StepCycles.
int SlowModeCycles(Machine& m);
// The end of an instruction's step: runs the queued post-instruction
// actions, then SlowModeCycles.
int FinishStep(Machine& m);

// Executes one instruction, enters one interrupt, or idles one halted step;
// returns the cycles used (times 16 in slow mode outside interrupt service).
// Inline: the run slice calls it for every step.
KELVO_HOT int CpuStep(Machine& m) {
  Cpu& c = m.cpu;
  // Without a halt and without any request in IB the instruction runs; the
  // rare cases are two tests of memory, with no host register taken. A
  // request at or below the interrupts in service (the one in service
  // among them) lets the instruction run too.
  if ((c.IB & 0x1F) != 0 || c.Halted) [[unlikely]] {
    if ((c.Halted || (c.IB & 0x1F & ~c.InService) > c.InService) && HaltOrInterrupt(m))
      return SlowModeCycles(m);
  }
  m.port.PostActionCount = 0;
  const int cycles = RunInstruction(m);
  // Queued actions and slow mode share one test too.
  if ((m.port.PostActionCount | c.SlowShift) != 0) [[unlikely]]
    return FinishStep(m);
  return cycles;
}

// A run of steps (CpuRun): the cycles of its room not used (0 or below once
// the steps used them up), the steps run and the cycles of the last one.
struct CpuRunResult {
  std::int32_t left = 0;
  std::uint32_t steps = 0;
  int last = 0;
};
// The most room the steady loop takes at once: an instruction that leaves it
// (kLeaveSteadyLoop cycles) takes it below 0.
inline constexpr std::int32_t kSteadyRoom = kLeaveSteadyLoop / 2;

// Whether the next steps may run in the steady loop: no halt, no interrupt to
// enter, normal speed, no post-instruction action queued, and CodeBank = UA
// (the next fetch latches the bank it fetches from). Only the instructions
// that leave the steady loop (kSteadyTable) and the events between runs
// (interrupt requests, wake, the debugger) change that.
KELVO_HOT bool SteadyState(const Machine& m) {
  const Cpu& c = m.cpu;
  const unsigned pending = c.IB & 0x1F & ~c.InService;
  return !c.Halted && (c.SlowShift | m.port.PostActionCount) == 0 && c.CodeBank == c.UA && pending <= c.InService;
}

// Steps in the steady state, as CpuStep would run them, with what the state
// keeps fixed taken once: the fetch map's bank and common area, no test for
// halt, interrupts and slow mode, no latch of CodeBank. It ends before an
// instruction that leaves the steady state and before a fetch that the fetch
// map does not give at once (an ordinary step runs those, and writes
// StepCycles, which the loop writes only when it ends after a step), and
// after a step with post-instruction actions (run here). Returns true when
// the run is over: the room used up, or stop(m, steps) true after a step.
template <class Stop>
KELVO_HOT bool RunSteady(Machine& m, CpuRunResult& r, Stop& stop) {
  Cpu& c = m.cpu;
  const unsigned map = FetchMapIndex(c.InService ? 0 : c.CodeBank, c.IB, 0);
  const std::int32_t beyond = r.left > kSteadyRoom ? r.left - kSteadyRoom : 0;
  std::int32_t left = r.left - beyond;
  std::uint32_t steps = r.steps;
  bool over = false;
  for (;;) {
    const unsigned pc = c.PC;
    const std::int32_t entry = m.mem.fetchMap[map | (pc >> kPageShift)];
    if ((pc & kPageMask) > kPageMask - 3 || (entry & kFetchOneCell)) [[unlikely]]
      break;
    // Narrow memory: the byte of PC at entry + PC; wide: the word at twice PC.
    std::uint32_t bytes;
    int cycles;
    if (!(entry & kFetchWide)) [[likely]] {
      std::memcpy(&bytes, m.mem.storage.data() + (entry + static_cast<std::int32_t>(pc)), 4);
      std::memcpy(c.FetchBuffer.data(), &bytes, 4);
      c.WideFetch = false;
      m.mem.LastReadWidth = 0;
      cycles = kSteadyTable[bytes & 0xFF](m, bytes);
    } else {
      std::memcpy(&bytes, m.mem.storage.data() + (entry - kFetchWide + 2 * static_cast<std::int32_t>(pc)), 4);
      std::memcpy(c.FetchBuffer.data(), &bytes, 4);
      c.WideFetch = true;
      m.mem.LastReadWidth = 1;
      cycles = kSteadyTable[(bytes & 0xFF) | 256](m, bytes);
    }
    left -= cycles;
    if (left <= 0 || m.port.PostActionCount != 0) [[unlikely]] {
      if (cycles == kLeaveSteadyLoop) {  // not run: the next ordinary step runs it
        left += kLeaveSteadyLoop;
        break;
      }
      ++steps;
      c.StepCycles = cycles;
      if (m.port.PostActionCount != 0) FinishStep(m);  // normal speed: the cycles stay
      r.last = cycles;
      over = left + beyond <= 0 || stop(std::as_const(m), steps);
      break;
    }
    ++steps;
    if (stop(std::as_const(m), steps)) [[unlikely]] {
      c.StepCycles = cycles;
      r.last = cycles;
      over = true;
      break;
    }
  }
  r.left = left + beyond;
  r.steps = steps;
  return over;
}

// Runs steps until their cycles reach room or
// stop(m, steps so far) is true after a step; the same steps and state as
// CpuStep after CpuStep. The steady loop while the state is steady, ordinary
// steps in between.
template <class Stop>
KELVO_HOT CpuRunResult CpuRun(Machine& m, std::int32_t room, Stop stop) {
  CpuRunResult r{room};
  for (;;) {
    if (SteadyState(m) && RunSteady(m, r, stop)) return r;
    r.last = CpuStep(m);
    r.left -= r.last;
    ++r.steps;
    if (r.left <= 0 || stop(std::as_const(m), r.steps)) return r;
  }
}

// The plain reference path: the same step with ExecuteInstruction, the
// first-byte table and the fetch state in Cpu. The tests run it side by side
// with CpuStep.
int CpuStepPlain(Machine& m);

}  // namespace kelvo
