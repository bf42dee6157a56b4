/*
 * Implements the handlers that are not templates: MARK, the arithmetic behind MUL, DIV, ASH and
 * ASHC, the trap instructions, RTI and RTT, HALT, WAIT, RESET, the condition-code instructions and
 * the halt-mode instructions. These handlers read and write m.Regs[kPC] directly and hand it back
 * through WithPc, so they rely on the step having stored PC before the call. Every halt-mode
 * instruction goes through InHaltMode, which turns it into a trap through 010 outside halt mode.
 * EnterHaltMode fills SavedPC and SavedPSW, Go and "step" restore them, and the halt-mode moves
 * read or replace them in between.
 */
#include "zirna/core/Exec.h"

#include <algorithm>

namespace zirna {

using namespace exec;

namespace {

// The result of the handlers here, which leave PC itself up to date.
Next WithPc(const Machine& m, std::uint16_t vector) { return {m.Regs[kPC], vector}; }

bool HaltMode(const Machine& m) { return m.PSW & kHaltModeBit; }

// A halt-mode instruction: runs op in halt mode, traps through 010 outside
// it. The instructions that load PSW return kCheckTrace (done).
template <class Op>
Next InHaltMode(Machine& m, Op op, std::uint16_t done = 0) {
  if (!HaltMode(m)) return WithPc(m, kVectorReserved);
  op();
  return WithPc(m, done);
}

// AccessMask must be the word mask before the pops, because they read through the memory path. PC
// is popped first, then PSW, and PC is forced even. A popped PC of 0xE002 lies at or above
// kHaltModeArea, so the loaded PSW gets the halt-mode bit.
void ReturnFromTrap(Machine& m) {
  m.AccessMask = kWordMask;
  const std::uint16_t pc = PopWord(m) & kWordMask;
  const std::uint16_t psw = PopWord(m);
  m.Regs[kPC] = pc;
  m.PSW = psw;
  if (pc >= kHaltModeArea) m.PSW |= kHaltModeBit;
}

void Go(Machine& m) {
  m.Regs[kPC] = m.SavedPC;
  // Clearing the halt-mode bit in the restored PSW is what leaves halt mode.
  m.PSW = m.SavedPSW & static_cast<std::uint16_t>(~kHaltModeBit);
}

// The result is tested at full width, not truncated to 16 bits.
std::uint16_t NZ32(std::int64_t v) {
  return static_cast<std::uint16_t>((v < 0 ? kFlagN : 0) | (v == 0 ? kFlagZ : 0));
}
// For example 0x8000 (32768) is outside, while -0x8000 is inside.
bool OutsideInt16(std::int64_t v) { return v < -0x8000 || v > 0x7FFF; }

}  // namespace

Next ExecMark(Machine& m, unsigned opcode, std::uint16_t) {
  m.AccessMask = kWordMask;
  // SP = PC + 2 * nn. With PC 0x1002 and nn 3, SP becomes 0x1008, and R5 is then popped from
  // there.
  m.Regs[kSP] = static_cast<std::uint16_t>(m.Regs[kPC] + 2 * (opcode & 077));
  m.Regs[kPC] = m.Regs[5] & kWordMask;
  m.Regs[5] = PopWord(m);
  return WithPc(m, 0);
}

// ---- extended instructions ---------------------------------------------------

void Multiply(Machine& m, unsigned r, std::uint16_t source) {
  const std::int32_t src = static_cast<std::int16_t>(source);
  // Two signed 16-bit factors always fit in int32. For 300 * 300 = 90000 the product is outside
  // int16, so C is set.
  const std::int32_t p = static_cast<std::int16_t>(m.Regs[r]) * src;
  WritePair(m, r, static_cast<std::uint32_t>(p));
  SetCodes(m, kNZVC, NZ32(p) | (OutsideInt16(p) ? kFlagC : 0));
}

void Divide(Machine& m, unsigned r, std::uint16_t source) {
  const std::int32_t divisor = static_cast<std::int16_t>(source);
  if (divisor == 0) {
    // On division by zero only the flags change; neither register is written.
    SetCodes(m, kNZVC, kFlagV | kFlagC);
    return;
  }
  const std::int32_t dividend = static_cast<std::int32_t>(ReadPair(m, r));
  // A 32-bit division, but for -1, where -0x80000000 / -1 would fault: the
  // quotient is then the negated dividend, 64 bits wide, and no remainder.
  const std::int64_t q = divisor == -1 ? -std::int64_t{dividend} : dividend / divisor;  // truncated toward zero
  const std::int32_t rem = divisor == -1 ? 0 : dividend % divisor;  // the sign of the dividend
  m.Regs[r | 1] = static_cast<std::uint16_t>(rem);
  m.Regs[r] = static_cast<std::uint16_t>(q);  // for an odd R the quotient is what remains
  // V marks a quotient outside int16, for example 0x10000 / 1 = 65536. The registers still receive
  // its low word.
  SetCodes(m, kNZVC, NZ32(q) | (OutsideInt16(q) ? kFlagV : 0));
}

void ShiftArithmetic(Machine& m, unsigned r, std::uint16_t source) {
  // The count is a signed 6-bit field: 1-31 shift left and 32-63 shift right by 64 - n. For
  // example n = 62 shifts right by 2.
  const unsigned n = source & 077;
  const std::int32_t v = static_cast<std::int16_t>(m.Regs[r]);
  std::uint16_t flags = 0;
  std::uint16_t result = m.Regs[r];
  if (n >= 32) {  // right by 64 - n places, at most 16
    // With n = 32 the shift is 16: C takes the sign bit, and the result is 0 or 0xFFFF.
    const unsigned s = std::min(64u - n, 16u);
    if ((v >> (s - 1)) & 1) flags |= kFlagC;
    result = static_cast<std::uint16_t>(v >> s);
  } else if (n >= 16) {  // everything shifted out
    if (m.Regs[r] != 0) flags |= kFlagV;
    // At n = 16 the last bit shifted out is bit 0. Beyond 16 it is 0, so C stays clear.
    if (n == 16 && (m.Regs[r] & 1)) flags |= kFlagC;
    result = 0;
  } else if (n >= 1) {
    if ((v >> (16 - n)) & 1) flags |= kFlagC;
    const std::int32_t top = v >> (15 - n);  // bits 15-n to 15, sign-extended
    // V is set when bits 15-n to 15 are not all alike, since the sign changes along the way.
    // Example: 0x4000 with n = 1 gives top = 1, so V is set.
    if (top != 0 && top != -1) flags |= kFlagV;
    result = static_cast<std::uint16_t>(static_cast<std::uint32_t>(v) << n);
  }
  m.Regs[r] = result;
  SetCodes(m, kNZVC, flags | NZ<false>(result));
}

void ShiftCombined(Machine& m, unsigned r, std::uint16_t source) {
  const unsigned n = source & 077;
  const std::int64_t v = static_cast<std::int32_t>(ReadPair(m, r));
  std::uint16_t flags = 0;
  std::int64_t result = v;
  if (n >= 32) {  // right by 64 - n places, 1 to 32
    // At s = 32 the sign-extended int64 shifts to 0 or -1, so no shift by the full width happens.
    const unsigned s = 64 - n;
    if ((v >> (s - 1)) & 1) flags |= kFlagC;
    result = v >> s;
  } else if (n >= 1) {
    if ((v >> (32 - n)) & 1) flags |= kFlagC;
    const std::int64_t top = v >> (31 - n);  // bits 31-n to 31, sign-extended
    if (top != 0 && top != -1) flags |= kFlagV;
    result = static_cast<std::int32_t>(static_cast<std::uint32_t>(v) << n);
  }
  WritePair(m, r, static_cast<std::uint32_t>(result));
  SetCodes(m, kNZVC, flags | NZ32(static_cast<std::int32_t>(result)));
}

// ---- control ---------------------------------------------------------------------

Next ExecEmt(Machine& m, unsigned, std::uint16_t) { return WithPc(m, kVectorEmt); }
// The returned PC is the address after the instruction; the step performs the trap sequence.
Next ExecTrap(Machine& m, unsigned, std::uint16_t) { return WithPc(m, kVectorTrap); }
Next ExecBpt(Machine& m, unsigned, std::uint16_t) { return WithPc(m, kVectorBreakpoint); }
Next ExecIot(Machine& m, unsigned, std::uint16_t) { return WithPc(m, kVectorIot); }

Next ExecRti(Machine& m, unsigned, std::uint16_t) {
  ReturnFromTrap(m);
  return WithPc(m, kCheckTrace);
}

Next ExecRtt(Machine& m, unsigned, std::uint16_t) {
  // TraceInhibit suppresses the trace trap after this instruction even when T is set.
  m.TraceInhibit = true;
  ReturnFromTrap(m);
  return WithPc(m, kCheckTrace);
}

void EnterHaltMode(Machine& m) {
  // PC and PSW are saved before the vector reads overwrite them. The reads go through ReadWordAt,
  // so EffAddr is left at 0x007A and a watching observer sees both reads.
  m.SavedPC = m.Regs[kPC];
  m.SavedPSW = m.PSW;
  m.Regs[kPC] = ReadWordAt(m, kHaltVector) & kWordMask;
  m.PSW = ReadWordAt(m, kHaltVector + 2) | kHaltModeBit;
}

Next ExecHalt(Machine& m, unsigned, std::uint16_t) {
  EnterHaltMode(m);
  return WithPc(m, kCheckTrace);
}

Next ExecWait(Machine& m, unsigned, std::uint16_t) {
  // From here nothing runs until a halt request.
  m.Waiting = true;
  return WithPc(m, 0);
}

Next ExecReset(Machine& m, unsigned, std::uint16_t) {
  m.SlowNextStep = true;
  return WithPc(m, 0);
}

Next ExecClearCodes(Machine& m, unsigned opcode, std::uint16_t) {
  // The low four opcode bits name the flags to clear: CLC, 000241, gives 0241 & 017 = 1, which is
  // C.
  m.PSW &= static_cast<std::uint16_t>(~(opcode & kNZVC));
  return WithPc(m, 0);
}

Next ExecSetCodes(Machine& m, unsigned opcode, std::uint16_t) {
  // The flags are selected as in ExecClearCodes, for example SEC (000261) sets C.
  m.PSW |= opcode & kNZVC;
  return WithPc(m, 0);
}

// ---- halt mode ---------------------------------------------------------------------

Next ExecGo(Machine& m, unsigned, std::uint16_t) {
  return InHaltMode(m, [&] { Go(m); }, kCheckTrace);
}

Next ExecStep(Machine& m, unsigned, std::uint16_t) {
  return InHaltMode(
      m,
      [&] {
        Go(m);
        // StepFlag makes the next step discard a halt request.
        m.StepFlag = true;
      },
      kCheckTrace);
}

Next ExecRsel(Machine& m, unsigned, std::uint16_t) {
  return InHaltMode(m, [&] { m.Regs[0] = 0; });
}

// R0 = word at (R1)+, then back to the saved PSW in halt mode.
Next ExecMfus(Machine& m, unsigned, std::uint16_t) {
  return InHaltMode(m, [&] {
    m.AccessMask = kWordMask;
    // Mode 021 is (R1)+: the word at R1 is read, then R1 grows by 2.
    m.Regs[0] = ReadWord(ReadOperandPtr(m, 021));
    m.PSW = m.SavedPSW | kHaltModeBit;
  }, kCheckTrace);
}

Next ExecRcpc(Machine& m, unsigned, std::uint16_t) {
  return InHaltMode(m, [&] { m.Regs[0] = m.SavedPC; });
}

Next ExecRcps(Machine& m, unsigned, std::uint16_t) {
  return InHaltMode(m, [&] { m.Regs[0] = m.SavedPSW; });
}

// Word at -(R1) = R0, then back to the saved PSW in halt mode.
Next ExecMtus(Machine& m, unsigned, std::uint16_t) {
  return InHaltMode(m, [&] {
    m.AccessMask = kWordMask;
    // Mode 041 is -(R1): R1 drops by 2 before the write.
    WriteWord(WriteOperandPtr(m, 041), m.Regs[0]);
    m.PSW = m.SavedPSW | kHaltModeBit;
  }, kCheckTrace);
}

Next ExecWcpc(Machine& m, unsigned, std::uint16_t) {
  // The new value takes effect only at the next "go" or "step".
  return InHaltMode(m, [&] { m.SavedPC = m.Regs[0]; });
}

Next ExecWcps(Machine& m, unsigned, std::uint16_t) {
  return InHaltMode(m, [&] { m.SavedPSW = m.Regs[0]; });
}

Next ExecFloating(Machine& m, unsigned opcode, std::uint16_t) {
  if ((opcode & 0xFF) >= 0x20) return WithPc(m, kVectorReserved);  // 075040-075377
  // For 075000-075037 the halt-mode bit is set before the trap sequence saves PSW.
  m.PSW |= kHaltModeBit;
  return WithPc(m, kVectorReserved);
}

Next ExecReserved(Machine& m, unsigned, std::uint16_t) { return WithPc(m, kVectorReserved); }

}  // namespace zirna
