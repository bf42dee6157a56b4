/*
 * Holds the processor's step paths outside the inline ones and its interrupt controller. CpuStep
 * and CpuStepPlain both go through HaltOrInterrupt, which enters an interrupt via EnterInterrupt,
 * and both end in SlowModeCycles. IB holds the requests and InService the interrupts being served,
 * and kInterrupts orders both by priority.
 */
#include "kelvo/core/Cpu.h"

#include "kelvo/core/Decoder.h"
#include "kelvo/core/Keyboard.h"
#include "kelvo/core/Lcd.h"
#include "kelvo/core/Port.h"

namespace kelvo {
namespace {

struct InterruptSource {
  std::uint8_t mask;
  std::uint16_t vector;
};
// Highest priority first.
constexpr InterruptSource kInterrupts[] = {
    {0x10, 0x0072}, {0x08, 0x0062}, {0x04, 0x0052}, {0x02, 0x0042}, {0x01, 0x0032},
};

}  // namespace

// Pushes PC itself (not PC - 1) and jumps to the vector of the highest
// request; the service then fetches from bank 0.
void EnterInterrupt(Machine& m) {
  Cpu& c = m.cpu;
  Push(m, c.SS, static_cast<std::uint8_t>(c.PC >> 8));
  Push(m, c.SS, static_cast<std::uint8_t>(c.PC));
  // HaltOrInterrupt calls this only when a pending bit lies above all those in service, so the
  // first IB bit found here is that request.
  for (const InterruptSource& s : kInterrupts) {
    if (c.IB & s.mask) {
      c.InService |= s.mask;
      c.PC = s.vector;
      c.FetchPos = 0;
      break;
    }
  }
  // Example: UA = 0x05 adds 12 cycles, and UA = 0x04 adds 11.
  c.StepCycles += 11 + ((c.UA & 3) ? 1 : 0);
}

bool HaltOrInterrupt(Machine& m) {
  Cpu& c = m.cpu;
  c.StepCycles = 0;
  if (c.Halted) {
    c.StepCycles = 6;
    return true;
  }
  // Only a request above every interrupt in service is taken.
  const unsigned pending = c.IB & 0x1F & ~c.InService;
  // Bits rise with priority, so this numeric test compares the highest bits. With InService 0x04,
  // IB 0x06 gives pending 0x02 and no entry, while IB 0x0C gives pending 0x08 and enters.
  if (pending <= c.InService) return false;
  EnterInterrupt(m);
  return true;
}

int SlowModeCycles(Machine& m) {
  Cpu& c = m.cpu;
  // With SlowShift 4, a 6-cycle halted step counts as 96 cycles.
  if (c.SlowShift != 0 && c.InService == 0) c.StepCycles <<= c.SlowShift;
  return c.StepCycles;
}

int FinishStep(Machine& m) {
  if (m.port.PostActionCount) RunPostActions(m);
  return SlowModeCycles(m);
}

int CpuStepPlain(Machine& m) {
  m.cpu.StepCycles = 0;
  if (!HaltOrInterrupt(m)) {
    // Cleared first so that only the actions this instruction queues are run.
    m.port.PostActionCount = 0;
    ExecuteInstruction(m);
    if (m.port.PostActionCount) RunPostActions(m);
  }
  return SlowModeCycles(m);
}

void CpuReset(Machine& m) {
  Cpu& c = m.cpu;
  c.PC = 0;
  c.UA = 0;
  c.CodeBank = 0;
  c.InputLines = 0x0C00;
  c.PrevInputLines = 0x0C00;
  c.IE = 0;
  c.IA = 0;
  c.IB = 0;
  c.InService = 0;
  c.SlowShift = 0;
  m.run.CycleBudget = 0;
  c.Halted = false;
}

void RaiseInterrupt(Machine& m, std::uint8_t bit) {
  Cpu& c = m.cpu;
  // IE bits 3-7 enable requests 1-16. For bit 8 that is IE bit 6, since 0x40 >> 3 = 0x08.
  if ((c.IE >> 3) & bit) c.IB |= bit;
  if ((c.IB & 0x22) == 0x22 || (bit == 1 && (c.IE & 0x04))) Wake(m, true);
}

void Wake(Machine& m, bool cause) {
  Cpu& c = m.cpu;
  if (!c.Halted) return;
  c.F = static_cast<std::uint8_t>((c.F & ~kFlagWakeCause) | (cause ? kFlagWakeCause : 0));
  c.SlowShift = 0;
  m.run.CycleBudget = 0;  // the rest of the tick is dropped
  c.Halted = false;
}

void KeyInterruptCheck(Machine& m) {
  if (KeyInterruptDue(m.keys, m.cpu.IA)) RaiseInterrupt(m, 8);
}

void CancelHighestInterrupt(Cpu& c) {
  for (const InterruptSource& s : kInterrupts) {
    if (c.IB & s.mask) {
      c.IB &= static_cast<std::uint8_t>(~s.mask);
      c.InService &= static_cast<std::uint8_t>(~s.mask);
      return;
    }
  }
}

void PowerOff(Machine& m) {
  Cpu& c = m.cpu;
  c.UA = 0;
  c.PC = 0x0010;
  c.FetchPos = 0;
  c.IE &= 0x1C;  // wake enable of interrupt 1, enables of 1 and 2
  c.IA = 0;
  c.IB &= 0xE3;  // requests 1 and 2, bits 5-7
  c.InService = 0;
  c.IX = c.IY = c.IZ = 0;
  c.SX = c.SY = c.SZ = 0;
  c.PE = 0;
  PortUpdate(m);
  m.lcd.LcdControl = 0;
  LcdReset(m.lcd);
  PortReset(m);
  c.Halted = true;
  // The wake-cause bit takes the value of the switch flag: set when kFlagSwitch is set, cleared
  // otherwise.
  c.F = static_cast<std::uint8_t>((c.F & ~kFlagWakeCause) | ((c.F & kFlagSwitch) ? kFlagWakeCause : 0));
}

}  // namespace kelvo
