// The execution step, the interrupt controller, halt and wake.
//
// Interrupts, highest priority first (bit in IB and InService / enable bit in
// IE / vector): 16 (0x10 / 7 / 0x72) serial receive line falls; 8 (0x08 / 6 /
// 0x62) key press or periodic source; 4 (0x04 / 5 / 0x52) level line; 2 (0x02
// / 4 / 0x42) minute roll-over; 1 (0x01 / 3 / 0x32) LCD timer pulse.
#pragma once

#include <cstdint>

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
  // rare cases are two tests of memory, with no host register taken.
  if (((c.IB & 0x1F) != 0 || c.Halted) && HaltOrInterrupt(m)) [[unlikely]]
    return SlowModeCycles(m);
  m.port.PostActionCount = 0;
  const int cycles = RunInstruction(m);
  // Queued actions and slow mode share one test too.
  if ((m.port.PostActionCount | c.SlowShift) != 0) [[unlikely]]
    return FinishStep(m);
  return cycles;
}

// The plain reference path: the same step with ExecuteInstruction, the
// first-byte table and the fetch state in Cpu. The tests run it side by side
// with CpuStep.
int CpuStepPlain(Machine& m);

}  // namespace kelvo
