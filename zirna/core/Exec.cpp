#include "zirna/core/Exec.h"

#include <algorithm>

#include "zirna/core/Srcdst.h"

namespace zirna {
namespace {

constexpr std::uint16_t kNZVC = kFlagN | kFlagZ | kFlagV | kFlagC;
constexpr std::uint16_t kNZV = kFlagN | kFlagZ | kFlagV;

template <bool Byte>
struct Width {
  static constexpr std::uint16_t kMask = Byte ? 0x00FF : 0xFFFF;
  static constexpr std::uint16_t kSign = Byte ? 0x0080 : 0x8000;
};

// ---- operand access -------------------------------------------------------

template <bool Byte>
void SetAccess(Machine& m) {
  m.AccessMask = Byte ? kByteMask : kWordMask;
}

template <bool Byte>
std::uint16_t Load(const std::uint8_t* p) {
  if constexpr (Byte) return p[0];
  else return ReadWord(p);
}

template <bool Byte>
void Store(std::uint8_t* p, std::uint16_t v) {
  if constexpr (Byte) p[0] = static_cast<std::uint8_t>(v);
  else WriteWord(p, v);
}

unsigned SrcField(const Machine& m) { return (m.Opcode >> 6) & 077; }
unsigned DstField(const Machine& m) { return m.Opcode & 077; }
unsigned RegField(const Machine& m) { return (m.Opcode >> 6) & 7; }

template <bool Byte>
std::uint16_t ReadOperand(Machine& m, unsigned field) {
  return Load<Byte>(ReadOperandPtr(m, field));
}

// Read-modify-write: the operand is read once (the mode's side effects happen
// once) and the result goes back to the same address through the write path;
// a register is changed in place (its low byte only for a byte operation).
template <bool Byte, class Op>
void ModifyOperand(Machine& m, unsigned field, Op op) {
  std::uint8_t* p = ReadOperandPtr(m, field);
  const std::uint16_t result = op(Load<Byte>(p));
  if (field >= 8) p = MemWritePtr(m);
  Store<Byte>(p, result);
}

// Write-only destination; the destination is never read. A byte written to a
// register changes its low byte.
template <bool Byte>
void WriteOperand(Machine& m, unsigned field, std::uint16_t v) {
  Store<Byte>(WriteOperandPtr(m, field), v);
}

// MOVB and MFPS: a byte written to a register is sign-extended into it.
template <bool Byte>
void WriteExtended(Machine& m, unsigned field, std::uint16_t v) {
  if (Byte && field < 8) m.Regs[field] = static_cast<std::uint16_t>(static_cast<std::int8_t>(v));
  else WriteOperand<Byte>(m, field, v);
}

// ---- condition codes ------------------------------------------------------

// Replaces the flags named in `which` by `flags`.
void SetCodes(Machine& m, std::uint16_t which, std::uint16_t flags) {
  m.PSW = static_cast<std::uint16_t>((m.PSW & ~which) | flags);
}

template <bool Byte>
std::uint16_t NZ(std::uint16_t r) {
  r &= Width<Byte>::kMask;
  return static_cast<std::uint16_t>((r & Width<Byte>::kSign ? kFlagN : 0) | (r == 0 ? kFlagZ : 0));
}

// C is the top bit of the carry (borrow) vector k, V the top bit of k XOR the
// bit below it (the carry out of the top bit against the carry into it).
template <bool Byte>
std::uint16_t CarryFlags(unsigned k) {
  constexpr unsigned kSign = Width<Byte>::kSign;
  return static_cast<std::uint16_t>((k & kSign ? kFlagC : 0) | ((k ^ (k << 1)) & kSign ? kFlagV : 0));
}

// r = a + b
template <bool Byte>
std::uint16_t SumFlags(unsigned a, unsigned b, unsigned r) {
  return NZ<Byte>(static_cast<std::uint16_t>(r)) | CarryFlags<Byte>((~r & (a | b)) | (a & b));
}

// r = x - y
template <bool Byte>
std::uint16_t DifferenceFlags(unsigned x, unsigned y, unsigned r) {
  return NZ<Byte>(static_cast<std::uint16_t>(r)) | CarryFlags<Byte>((~x & (y | r)) | (y & r));
}

// Shifts and rotates: C is the bit shifted out, V = N XOR C.
template <bool Byte>
std::uint16_t ShiftFlags(std::uint16_t r, bool carry) {
  const std::uint16_t nz = NZ<Byte>(r);
  const bool n = nz & kFlagN;
  return static_cast<std::uint16_t>(nz | (carry ? kFlagC : 0) | (n != carry ? kFlagV : 0));
}

bool CarrySet(const Machine& m) { return m.PSW & kFlagC; }

// ---- double-operand family ------------------------------------------------

template <bool Byte, class Op>
std::uint16_t ModifyBySource(Machine& m, Op op) {
  SetAccess<Byte>(m);
  const std::uint16_t src = ReadOperand<Byte>(m, SrcField(m));
  ModifyOperand<Byte>(m, DstField(m), [&](std::uint16_t dst) { return op(src, dst); });
  return 0;
}

// Logical results: N Z from the result, V cleared, C kept.
template <bool Byte>
std::uint16_t Logical(Machine& m, std::uint16_t r) {
  SetCodes(m, kNZV, NZ<Byte>(r));
  return r;
}

// ---- single-operand family ------------------------------------------------

template <bool Byte, class Op>
std::uint16_t ModifyDestination(Machine& m, Op op) {
  SetAccess<Byte>(m);
  ModifyOperand<Byte>(m, DstField(m), op);
  return 0;
}

bool HaltMode(const Machine& m) { return m.PSW & kHaltModeBit; }

// A halt-mode instruction: runs op in halt mode, traps through 010 outside it.
template <class Op>
std::uint16_t InHaltMode(Machine& m, Op op) {
  if (!HaltMode(m)) return kVectorReserved;
  op();
  return 0;
}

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
  m.PSW = m.SavedPSW & static_cast<std::uint16_t>(~kHaltModeBit);
}

// The register pair of the extended instructions: R, then R|1 (R itself for
// an odd R).
std::uint32_t ReadPair(const Machine& m, unsigned r) {
  return (static_cast<std::uint32_t>(m.Regs[r]) << 16) | m.Regs[r | 1];
}
void WritePair(Machine& m, unsigned r, std::uint32_t v) {
  m.Regs[r] = static_cast<std::uint16_t>(v >> 16);
  m.Regs[r | 1] = static_cast<std::uint16_t>(v);  // for an odd R the low word is what remains
}

std::uint16_t NZ32(std::int64_t v) {
  return static_cast<std::uint16_t>((v < 0 ? kFlagN : 0) | (v == 0 ? kFlagZ : 0));
}
bool OutsideInt16(std::int64_t v) { return v < -0x8000 || v > 0x7FFF; }

std::uint16_t EisSource(Machine& m) {
  m.AccessMask = kWordMask;
  return ReadOperand<false>(m, DstField(m));
}

}  // namespace

// ---- double operand ---------------------------------------------------------

template <bool Byte>
std::uint16_t ExecMov(Machine& m) {
  SetAccess<Byte>(m);
  const std::uint16_t v = ReadOperand<Byte>(m, SrcField(m));
  WriteExtended<Byte>(m, DstField(m), v);
  SetCodes(m, kNZV, NZ<Byte>(v));
  return 0;
}

template <bool Byte>
std::uint16_t ExecCmp(Machine& m) {
  SetAccess<Byte>(m);
  const std::uint16_t src = ReadOperand<Byte>(m, SrcField(m));
  const std::uint16_t dst = ReadOperand<Byte>(m, DstField(m));
  SetCodes(m, kNZVC, DifferenceFlags<Byte>(src, dst, (src - dst) & Width<Byte>::kMask));
  return 0;
}

template <bool Byte>
std::uint16_t ExecBit(Machine& m) {
  SetAccess<Byte>(m);
  const std::uint16_t src = ReadOperand<Byte>(m, SrcField(m));
  Logical<Byte>(m, src & ReadOperand<Byte>(m, DstField(m)));
  return 0;
}

template <bool Byte>
std::uint16_t ExecBic(Machine& m) {
  return ModifyBySource<Byte>(m, [&](std::uint16_t src, std::uint16_t dst) { return Logical<Byte>(m, dst & ~src); });
}

template <bool Byte>
std::uint16_t ExecBis(Machine& m) {
  return ModifyBySource<Byte>(m, [&](std::uint16_t src, std::uint16_t dst) { return Logical<Byte>(m, dst | src); });
}

std::uint16_t ExecAdd(Machine& m) {
  return ModifyBySource<false>(m, [&](std::uint16_t src, std::uint16_t dst) {
    const std::uint16_t r = static_cast<std::uint16_t>(src + dst);
    SetCodes(m, kNZVC, SumFlags<false>(src, dst, r));
    return r;
  });
}

std::uint16_t ExecSub(Machine& m) {
  return ModifyBySource<false>(m, [&](std::uint16_t src, std::uint16_t dst) {
    const std::uint16_t r = static_cast<std::uint16_t>(dst - src);
    SetCodes(m, kNZVC, DifferenceFlags<false>(dst, src, r));
    return r;
  });
}

// ---- single operand ---------------------------------------------------------

template <bool Byte>
std::uint16_t ExecClr(Machine& m) {
  SetAccess<Byte>(m);
  WriteOperand<Byte>(m, DstField(m), 0);
  SetCodes(m, kNZVC, kFlagZ);
  return 0;
}

template <bool Byte>
std::uint16_t ExecCom(Machine& m) {
  return ModifyDestination<Byte>(m, [&](std::uint16_t d) {
    const std::uint16_t r = static_cast<std::uint16_t>(~d);
    SetCodes(m, kNZVC, NZ<Byte>(r) | kFlagC);
    return r;
  });
}

template <bool Byte>
std::uint16_t ExecInc(Machine& m) {
  return ModifyDestination<Byte>(m, [&](std::uint16_t d) {
    const std::uint16_t r = (d + 1) & Width<Byte>::kMask;
    SetCodes(m, kNZV, NZ<Byte>(r) | (r == Width<Byte>::kSign ? kFlagV : 0));
    return r;
  });
}

template <bool Byte>
std::uint16_t ExecDec(Machine& m) {
  return ModifyDestination<Byte>(m, [&](std::uint16_t d) {
    const std::uint16_t r = (d - 1) & Width<Byte>::kMask;
    SetCodes(m, kNZV, NZ<Byte>(r) | (r == Width<Byte>::kSign - 1 ? kFlagV : 0));
    return r;
  });
}

template <bool Byte>
std::uint16_t ExecNeg(Machine& m) {
  return ModifyDestination<Byte>(m, [&](std::uint16_t d) {
    const std::uint16_t r = (0 - d) & Width<Byte>::kMask;
    SetCodes(m, kNZVC, NZ<Byte>(r) | (r == Width<Byte>::kSign ? kFlagV : 0) | (r != 0 ? kFlagC : 0));
    return r;
  });
}

template <bool Byte>
std::uint16_t ExecAdc(Machine& m) {
  const bool c = CarrySet(m);
  return ModifyDestination<Byte>(m, [&](std::uint16_t d) {
    const std::uint16_t r = (d + c) & Width<Byte>::kMask;
    const bool v = c && d == Width<Byte>::kSign - 1;
    const bool carry = c && d == Width<Byte>::kMask;
    SetCodes(m, kNZVC, NZ<Byte>(r) | (v ? kFlagV : 0) | (carry ? kFlagC : 0));
    return r;
  });
}

template <bool Byte>
std::uint16_t ExecSbc(Machine& m) {
  const bool c = CarrySet(m);
  return ModifyDestination<Byte>(m, [&](std::uint16_t d) {
    const std::uint16_t r = (d - c) & Width<Byte>::kMask;
    const bool v = c && d == Width<Byte>::kSign;
    const bool carry = c && d == 0;
    SetCodes(m, kNZVC, NZ<Byte>(r) | (v ? kFlagV : 0) | (carry ? kFlagC : 0));
    return r;
  });
}

template <bool Byte>
std::uint16_t ExecTst(Machine& m) {
  SetAccess<Byte>(m);
  SetCodes(m, kNZVC, NZ<Byte>(ReadOperand<Byte>(m, DstField(m))));
  return 0;
}

template <bool Byte>
std::uint16_t ExecRor(Machine& m) {
  const bool c = CarrySet(m);
  return ModifyDestination<Byte>(m, [&](std::uint16_t d) {
    const std::uint16_t r = static_cast<std::uint16_t>((d >> 1) | (c ? Width<Byte>::kSign : 0));
    SetCodes(m, kNZVC, ShiftFlags<Byte>(r, d & 1));
    return r;
  });
}

template <bool Byte>
std::uint16_t ExecRol(Machine& m) {
  const bool c = CarrySet(m);
  return ModifyDestination<Byte>(m, [&](std::uint16_t d) {
    const std::uint16_t r = ((d << 1) | (c ? 1 : 0)) & Width<Byte>::kMask;
    SetCodes(m, kNZVC, ShiftFlags<Byte>(r, d & Width<Byte>::kSign));
    return r;
  });
}

template <bool Byte>
std::uint16_t ExecAsr(Machine& m) {
  return ModifyDestination<Byte>(m, [&](std::uint16_t d) {
    const std::uint16_t r = static_cast<std::uint16_t>((d >> 1) | (d & Width<Byte>::kSign));
    SetCodes(m, kNZVC, ShiftFlags<Byte>(r, d & 1));
    return r;
  });
}

template <bool Byte>
std::uint16_t ExecAsl(Machine& m) {
  return ModifyDestination<Byte>(m, [&](std::uint16_t d) {
    const std::uint16_t r = (d << 1) & Width<Byte>::kMask;
    SetCodes(m, kNZVC, ShiftFlags<Byte>(r, d & Width<Byte>::kSign));
    return r;
  });
}

std::uint16_t ExecSwab(Machine& m) {
  return ModifyDestination<false>(m, [&](std::uint16_t d) {
    const std::uint16_t r = static_cast<std::uint16_t>((d >> 8) | (d << 8));
    SetCodes(m, kNZVC, NZ<true>(r));
    return r;
  });
}

std::uint16_t ExecMark(Machine& m) {
  m.AccessMask = kWordMask;
  m.Regs[kSP] = static_cast<std::uint16_t>(m.Regs[kPC] + 2 * (m.Opcode & 077));
  m.Regs[kPC] = m.Regs[5] & kWordMask;
  m.Regs[5] = PopWord(m);
  return 0;
}

std::uint16_t ExecSxt(Machine& m) {
  m.AccessMask = kWordMask;
  const bool n = m.PSW & kFlagN;
  WriteOperand<false>(m, DstField(m), n ? 0xFFFF : 0);
  SetCodes(m, kFlagZ | kFlagV, n ? 0 : kFlagZ);
  return 0;
}

std::uint16_t ExecMtps(Machine& m) {
  m.AccessMask = kByteMask;
  const std::uint16_t src = ReadOperand<true>(m, DstField(m));
  m.PSW = static_cast<std::uint16_t>((m.PSW & 0xFF10) | (src & 0xEF));
  return 0;
}

std::uint16_t ExecMfps(Machine& m) {
  m.AccessMask = kByteMask;
  const std::uint16_t v = m.PSW & 0xFF;
  WriteExtended<true>(m, DstField(m), v);
  SetCodes(m, kNZV, NZ<true>(v));
  return 0;
}

// ---- extended instructions ---------------------------------------------------

std::uint16_t ExecMul(Machine& m) {
  const std::int32_t src = static_cast<std::int16_t>(EisSource(m));
  const unsigned r = RegField(m);
  const std::int32_t p = static_cast<std::int16_t>(m.Regs[r]) * src;
  WritePair(m, r, static_cast<std::uint32_t>(p));
  SetCodes(m, kNZVC, NZ32(p) | (OutsideInt16(p) ? kFlagC : 0));
  return 0;
}

std::uint16_t ExecDiv(Machine& m) {
  const std::int64_t divisor = static_cast<std::int16_t>(EisSource(m));
  const unsigned r = RegField(m);
  if (divisor == 0) {
    SetCodes(m, kNZVC, kFlagV | kFlagC);
    return 0;
  }
  // 64-bit arithmetic: -0x80000000 / -1 cannot fault.
  const std::int64_t dividend = static_cast<std::int32_t>(ReadPair(m, r));
  const std::int64_t q = dividend / divisor;  // truncated toward zero
  const std::int64_t rem = dividend % divisor;  // the sign of the dividend
  m.Regs[r | 1] = static_cast<std::uint16_t>(rem);
  m.Regs[r] = static_cast<std::uint16_t>(q);  // for an odd R the quotient is what remains
  SetCodes(m, kNZVC, NZ32(q) | (OutsideInt16(q) ? kFlagV : 0));
  return 0;
}

std::uint16_t ExecAsh(Machine& m) {
  const unsigned n = EisSource(m) & 077;
  const unsigned r = RegField(m);
  const std::int32_t v = static_cast<std::int16_t>(m.Regs[r]);
  std::uint16_t flags = 0;
  std::uint16_t result = m.Regs[r];
  if (n >= 32) {  // right by 64 - n places, at most 16
    const unsigned s = std::min(64u - n, 16u);
    if ((v >> (s - 1)) & 1) flags |= kFlagC;
    result = static_cast<std::uint16_t>(v >> s);
  } else if (n >= 16) {  // everything shifted out
    if (m.Regs[r] != 0) flags |= kFlagV;
    if (n == 16 && (m.Regs[r] & 1)) flags |= kFlagC;
    result = 0;
  } else if (n >= 1) {
    if ((v >> (16 - n)) & 1) flags |= kFlagC;
    const std::int32_t top = v >> (15 - n);  // bits 15-n to 15, sign-extended
    if (top != 0 && top != -1) flags |= kFlagV;
    result = static_cast<std::uint16_t>(static_cast<std::uint32_t>(v) << n);
  }
  m.Regs[r] = result;
  SetCodes(m, kNZVC, flags | NZ<false>(result));
  return 0;
}

std::uint16_t ExecAshc(Machine& m) {
  const unsigned n = EisSource(m) & 077;
  const unsigned r = RegField(m);
  const std::int64_t v = static_cast<std::int32_t>(ReadPair(m, r));
  std::uint16_t flags = 0;
  std::int64_t result = v;
  if (n >= 32) {  // right by 64 - n places, 1 to 32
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
  return 0;
}

std::uint16_t ExecXor(Machine& m) {
  m.AccessMask = kWordMask;
  const std::uint16_t src = m.Regs[RegField(m)];
  ModifyOperand<false>(m, DstField(m), [&](std::uint16_t d) { return Logical<false>(m, d ^ src); });
  return 0;
}

std::uint16_t ExecSob(Machine& m) {
  std::uint16_t& r = m.Regs[RegField(m)];
  r = static_cast<std::uint16_t>(r - 1);
  if (r != 0) m.Regs[kPC] = static_cast<std::uint16_t>(m.Regs[kPC] - 2 * (m.Opcode & 077));
  return 0;
}

// ---- control ---------------------------------------------------------------------

std::uint16_t ExecJmp(Machine& m) {
  m.AccessMask = kWordMask;
  const unsigned dd = DstField(m);
  if (dd < 8) return kVectorJumpToRegister;
  AddressOf(m, dd);
  m.Regs[kPC] = m.EffAddr;
  return 0;
}

std::uint16_t ExecJsr(Machine& m) {
  m.AccessMask = kWordMask;
  const unsigned dd = DstField(m);
  if (dd < 8) return kVectorJumpToRegister;
  AddressOf(m, dd);
  const std::uint16_t target = m.EffAddr & kWordMask;
  const unsigned r = RegField(m);
  PushWord(m, m.Regs[r]);
  m.Regs[r] = m.Regs[kPC];
  m.Regs[kPC] = target;
  return 0;
}

std::uint16_t ExecRts(Machine& m) {
  m.AccessMask = kWordMask;
  const unsigned r = m.Opcode & 7;
  m.Regs[kPC] = m.Regs[r] & kWordMask;
  const std::uint16_t popped = PopWord(m);
  m.Regs[r] = popped;
  return 0;
}

std::uint16_t ExecEmt(Machine&) { return kVectorEmt; }
std::uint16_t ExecTrap(Machine&) { return kVectorTrap; }
std::uint16_t ExecBpt(Machine&) { return kVectorBreakpoint; }
std::uint16_t ExecIot(Machine&) { return kVectorIot; }

std::uint16_t ExecRti(Machine& m) {
  ReturnFromTrap(m);
  return 0;
}

std::uint16_t ExecRtt(Machine& m) {
  m.TraceInhibit = true;
  ReturnFromTrap(m);
  return 0;
}

void EnterHaltMode(Machine& m) {
  m.SavedPC = m.Regs[kPC];
  m.SavedPSW = m.PSW;
  m.Regs[kPC] = ReadWordAt(m, kHaltVector) & kWordMask;
  m.PSW = ReadWordAt(m, kHaltVector + 2) | kHaltModeBit;
}

std::uint16_t ExecHalt(Machine& m) {
  EnterHaltMode(m);
  return 0;
}

std::uint16_t ExecWait(Machine& m) {
  m.Waiting = true;
  return 0;
}

std::uint16_t ExecReset(Machine& m) {
  m.SlowNextStep = true;
  return 0;
}

std::uint16_t ExecClearCodes(Machine& m) {
  m.PSW &= static_cast<std::uint16_t>(~(m.Opcode & kNZVC));
  return 0;
}

std::uint16_t ExecSetCodes(Machine& m) {
  m.PSW |= m.Opcode & kNZVC;
  return 0;
}

// ---- halt mode ---------------------------------------------------------------------

std::uint16_t ExecGo(Machine& m) {
  return InHaltMode(m, [&] { Go(m); });
}

std::uint16_t ExecStep(Machine& m) {
  return InHaltMode(m, [&] {
    Go(m);
    m.StepFlag = true;
  });
}

std::uint16_t ExecRsel(Machine& m) {
  return InHaltMode(m, [&] { m.Regs[0] = 0; });
}

// R0 = word at (R1)+, then back to the saved PSW in halt mode.
std::uint16_t ExecMfus(Machine& m) {
  return InHaltMode(m, [&] {
    m.AccessMask = kWordMask;
    m.Regs[0] = ReadOperand<false>(m, 021);
    m.PSW = m.SavedPSW | kHaltModeBit;
  });
}

std::uint16_t ExecRcpc(Machine& m) {
  return InHaltMode(m, [&] { m.Regs[0] = m.SavedPC; });
}

std::uint16_t ExecRcps(Machine& m) {
  return InHaltMode(m, [&] { m.Regs[0] = m.SavedPSW; });
}

// Word at -(R1) = R0, then back to the saved PSW in halt mode.
std::uint16_t ExecMtus(Machine& m) {
  return InHaltMode(m, [&] {
    m.AccessMask = kWordMask;
    Store<false>(WriteOperandPtr(m, 041), m.Regs[0]);
    m.PSW = m.SavedPSW | kHaltModeBit;
  });
}

std::uint16_t ExecWcpc(Machine& m) {
  return InHaltMode(m, [&] { m.SavedPC = m.Regs[0]; });
}

std::uint16_t ExecWcps(Machine& m) {
  return InHaltMode(m, [&] { m.SavedPSW = m.Regs[0]; });
}

std::uint16_t ExecFloating(Machine& m) {
  if ((m.Opcode & 0xFF) >= 0x20) return kVectorReserved;  // 075040-075377
  m.PSW |= kHaltModeBit;
  return kVectorReserved;
}

std::uint16_t ExecReserved(Machine&) { return kVectorReserved; }

// ---- instantiations used by the decoder ----------------------------------------------

#define ZIRNA_BOTH_WIDTHS(name)                    \
  template std::uint16_t name<false>(Machine& m); \
  template std::uint16_t name<true>(Machine& m);
ZIRNA_BOTH_WIDTHS(ExecMov)
ZIRNA_BOTH_WIDTHS(ExecCmp)
ZIRNA_BOTH_WIDTHS(ExecBit)
ZIRNA_BOTH_WIDTHS(ExecBic)
ZIRNA_BOTH_WIDTHS(ExecBis)
ZIRNA_BOTH_WIDTHS(ExecClr)
ZIRNA_BOTH_WIDTHS(ExecCom)
ZIRNA_BOTH_WIDTHS(ExecInc)
ZIRNA_BOTH_WIDTHS(ExecDec)
ZIRNA_BOTH_WIDTHS(ExecNeg)
ZIRNA_BOTH_WIDTHS(ExecAdc)
ZIRNA_BOTH_WIDTHS(ExecSbc)
ZIRNA_BOTH_WIDTHS(ExecTst)
ZIRNA_BOTH_WIDTHS(ExecRor)
ZIRNA_BOTH_WIDTHS(ExecRol)
ZIRNA_BOTH_WIDTHS(ExecAsr)
ZIRNA_BOTH_WIDTHS(ExecAsl)
#undef ZIRNA_BOTH_WIDTHS

}  // namespace zirna
