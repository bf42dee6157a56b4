// Instruction handlers: the PDP-11 instruction set with MUL, DIV, ASH, ASHC,
// XOR, SOB, MARK, SXT, MTPS and MFPS, plus the machine's own halt-mode
// instructions (opcodes 000010-000037).
//
// Every handler takes the opcode (also in Opcode) and the address after the
// instruction word (also in PC for the handlers of Exec.cpp; the step's run
// loop keeps it in a host register and stores it afterwards), sets AccessMask before it evaluates an
// operand and returns the PC after the instruction with 0, the address of
// the trap vector to take, or kCheckTrace. The decoder (Decoder.h) reaches
// them through its tables; the step (Cpu.h) does the fetch, the trace trap
// and the trap sequence. Passing PC in and out keeps it in a host register
// from one step to the next: a handler that changes PC only by its own
// arithmetic (a branch, SOB) never has to go through memory.
//
// The handlers that evaluate operands are templates on their operand access
// (Srcdst.h): the decoder's tables hold them once with OperandsByMode (the
// step's own tables) and once with OperandsByTable (the plain reference
// path that the tests run side by side with the other).
//
// Where the machine differs from the PDP-11:
// - no odd-address or bus-error traps (see Def.h, Srcdst.h);
// - JMP and JSR with a register destination trap through vector 4;
// - HALT enters halt mode through the vector pair at 0x0078/0x007A; RTI and
//   RTT enter halt mode when they return to 0xE000 or above;
// - RESET only makes the next step cost 8 times as much;
// - WAIT ends only with a halt request or a reset;
// - FADD, FSUB, FMUL, FDIV trap through 010 with the halt-mode bit set in
//   the saved PSW; SPL, MFPI, MTPI, MFPD, MTPD and 000007 are reserved;
// - MTPS cannot change T or the high byte of PSW; MFPS sign-extends into a
//   register;
// - DIV writes its registers even when the quotient overflows.
#pragma once

#include <array>
#include <cstdint>

#include "zirna/core/Def.h"
#include "zirna/core/Srcdst.h"

namespace zirna {

// What a handler leaves: the PC after the instruction (PC itself may be
// stale; the step stores this) and 0, a trap vector or kCheckTrace.
struct Next {
  std::uint16_t pc;
  std::uint16_t vector;
};

using Handler = Next (*)(Machine&, unsigned opcode, std::uint16_t pc);

// Trap vectors.
inline constexpr std::uint16_t kVectorJumpToRegister = 004;
inline constexpr std::uint16_t kVectorReserved = 010;
inline constexpr std::uint16_t kVectorBreakpoint = 014;  // BPT and the trace trap
inline constexpr std::uint16_t kVectorIot = 020;
inline constexpr std::uint16_t kVectorEmt = 030;
inline constexpr std::uint16_t kVectorTrap = 034;
// Halt-mode entry: new PC and PSW.
inline constexpr std::uint16_t kHaltVector = 0x0078;
// Returns to this address or above enter halt mode.
inline constexpr std::uint16_t kHaltModeArea = 0xE000;

// Returned in place of 0 by the handlers that load the whole PSW or set
// TraceInhibit (RTI, RTT, HALT, "go", "step", "mfus", "mtus"): no trap, but
// T may have been set, so the step must test the trace trap. No other
// handler can change T or TraceInhibit. Trap vectors are multiples of 4.
inline constexpr std::uint16_t kCheckTrace = 1;

// The register pair of the extended instructions: R, then R|1 (R itself for
// an odd R).
inline std::uint32_t ReadPair(const Machine& m, unsigned r) {
  return (static_cast<std::uint32_t>(m.Regs[r]) << 16) | m.Regs[r | 1];
}
inline void WritePair(Machine& m, unsigned r, std::uint32_t v) {
  m.Regs[r] = static_cast<std::uint16_t>(v >> 16);
  m.Regs[r | 1] = static_cast<std::uint16_t>(v);  // for an odd R the low word is what remains
}

namespace exec {

inline constexpr std::uint16_t kNZVC = kFlagN | kFlagZ | kFlagV | kFlagC;
inline constexpr std::uint16_t kNZV = kFlagN | kFlagZ | kFlagV;

template <bool Byte>
struct Width {
  static constexpr std::uint16_t kMask = Byte ? 0x00FF : 0xFFFF;
  static constexpr std::uint16_t kSign = Byte ? 0x0080 : 0x8000;
};

inline unsigned DstField(unsigned opcode) { return opcode & 077; }
inline unsigned RegField(unsigned opcode) { return (opcode >> 6) & 7; }

// Replaces the flags named in `which` by `flags`.
inline void SetCodes(Machine& m, std::uint16_t which, std::uint16_t flags) {
  m.PSW = static_cast<std::uint16_t>((m.PSW & ~which) | flags);
}

template <bool Byte>
inline std::uint16_t NZ(std::uint16_t r) {
  r &= Width<Byte>::kMask;
  return static_cast<std::uint16_t>((r & Width<Byte>::kSign ? kFlagN : 0) | (r == 0 ? kFlagZ : 0));
}

// N, V and C of an addition or subtraction by the sign bits of the two
// operands and bits W-1 and W of the result taken one bit wider (bit W is
// the carry or borrow): index bit 0 the result's sign, 1 the carry, 2 the
// sign of x, 3 the sign of y.
constexpr std::array<std::uint8_t, 16> MakeSignTable(bool subtract) {
  std::array<std::uint8_t, 16> t{};
  for (unsigned i = 0; i < 16; ++i) {
    const bool n = i & 1, c = i & 2, x = i & 4, y = i & 8;
    // Overflow: x + y with operands of one sign and a result of the other;
    // x - y with operands of different signs and a result unlike x.
    const bool v = subtract ? (x != y && n != x) : (x == y && n != x);
    t[i] = static_cast<std::uint8_t>((n ? kFlagN : 0) | (v ? kFlagV : 0) | (c ? kFlagC : 0));
  }
  return t;
}
inline constexpr std::array<std::uint8_t, 16> kSumSigns = MakeSignTable(false);
inline constexpr std::array<std::uint8_t, 16> kDifferenceSigns = MakeSignTable(true);

template <bool Byte>
ZIRNA_HOT std::uint16_t ArithmeticFlags(const std::array<std::uint8_t, 16>& signs, unsigned x, unsigned y, unsigned s) {
  constexpr unsigned kTop = Byte ? 7 : 15;
  const unsigned i = ((s >> kTop) & 3) | ((x >> kTop) << 2) | ((y >> kTop) << 3);
  return static_cast<std::uint16_t>(signs[i] | ((s & Width<Byte>::kMask) == 0 ? kFlagZ : 0));
}

// N Z V C of s = x + y, computed without truncation (x, y within the width).
template <bool Byte>
ZIRNA_HOT std::uint16_t SumFlags(unsigned x, unsigned y, unsigned s) {
  return ArithmeticFlags<Byte>(kSumSigns, x, y, s);
}

// N Z V C of d = x - y, computed in unsigned arithmetic without truncation
// (a borrow sets every bit above the width).
template <bool Byte>
ZIRNA_HOT std::uint16_t DifferenceFlags(unsigned x, unsigned y, unsigned d) {
  return ArithmeticFlags<Byte>(kDifferenceSigns, x, y, d);
}

// Shifts and rotates: C is the bit shifted out, V = N XOR C.
template <bool Byte>
inline std::uint16_t ShiftFlags(std::uint16_t r, bool carry) {
  const std::uint16_t nz = NZ<Byte>(r);
  const bool n = nz & kFlagN;
  return static_cast<std::uint16_t>(nz | (carry ? kFlagC : 0) | (n != carry ? kFlagV : 0));
}

inline bool CarrySet(const Machine& m) { return m.PSW & kFlagC; }

// Logical results: N Z from the result, V cleared, C kept.
template <bool Byte>
inline std::uint16_t Logical(Machine& m, std::uint16_t r) {
  SetCodes(m, kNZV, NZ<Byte>(r));
  return r;
}

// The double-operand family: the source is read (with its mode's side
// effects) before the destination's address is formed.
template <class A, bool Byte, class Op>
ZIRNA_HOT Next ModifyBySource(Machine& m, unsigned opcode, std::uint16_t pc, Op op) {
  m.AccessMask = kMaskOf<Byte>;
  const std::uint16_t src = A::template ReadSource<Byte>(m, opcode, pc);
  A::template Modify<Byte>(m, DstField(opcode), pc, [src, op](std::uint16_t dst) { return op(src, dst); });
  return {A::PcAfter(m, pc), 0};
}

// The single-operand family.
template <class A, bool Byte, class Op>
ZIRNA_HOT Next ModifyDestination(Machine& m, unsigned opcode, std::uint16_t pc, Op op) {
  m.AccessMask = kMaskOf<Byte>;
  A::template Modify<Byte>(m, DstField(opcode), pc, op);
  return {A::PcAfter(m, pc), 0};
}

// MOVB and MFPS: a byte written to a register is sign-extended into it.
template <class A, bool Byte>
ZIRNA_HOT void WriteExtended(Machine& m, unsigned field, std::uint16_t& pc, std::uint16_t v) {
  if (Byte && field < 8) A::Set(m, field, pc, static_cast<std::uint16_t>(static_cast<std::int8_t>(v)));
  else A::template Write<Byte>(m, field, pc, v);
}

// The source operand of MUL, DIV, ASH and ASHC (the field in bits 5-0).
template <class A>
ZIRNA_HOT std::uint16_t EisSource(Machine& m, unsigned opcode, std::uint16_t& pc) {
  m.AccessMask = kWordMask;
  return A::template Read<false>(m, DstField(opcode), pc);
}

// An extended instruction: op works on Regs, where the pair of R6 or R7
// reaches PC.
template <class A, class Op>
ZIRNA_HOT Next OnRegisterPair(Machine& m, unsigned opcode, std::uint16_t pc, Op op) {
  const std::uint16_t src = EisSource<A>(m, opcode, pc);
  const unsigned r = RegField(opcode);
  if (r >= kSP) [[unlikely]] {
    m.Regs[kPC] = A::PcAfter(m, pc);
    op(r, src);
    return {m.Regs[kPC], 0};
  }
  op(r, src);
  return {A::PcAfter(m, pc), 0};
}

}  // namespace exec

// ---- double operand --------------------------------------------------------

template <class A, bool Byte>
ZIRNA_HOT Next ExecMov(Machine& m, unsigned opcode, std::uint16_t pc) {
  using namespace exec;
  m.AccessMask = kMaskOf<Byte>;
  const std::uint16_t v = A::template ReadSource<Byte>(m, opcode, pc);
  WriteExtended<A, Byte>(m, DstField(opcode), pc, v);
  SetCodes(m, kNZV, NZ<Byte>(v));
  return {A::PcAfter(m, pc), 0};
}

template <class A, bool Byte>
ZIRNA_HOT Next ExecCmp(Machine& m, unsigned opcode, std::uint16_t pc) {
  using namespace exec;
  m.AccessMask = kMaskOf<Byte>;
  const std::uint16_t src = A::template ReadSource<Byte>(m, opcode, pc);
  const std::uint16_t dst = A::template Read<Byte>(m, DstField(opcode), pc);
  SetCodes(m, kNZVC, DifferenceFlags<Byte>(src, dst, unsigned{src} - dst));
  return {A::PcAfter(m, pc), 0};
}

template <class A, bool Byte>
ZIRNA_HOT Next ExecBit(Machine& m, unsigned opcode, std::uint16_t pc) {
  using namespace exec;
  m.AccessMask = kMaskOf<Byte>;
  const std::uint16_t src = A::template ReadSource<Byte>(m, opcode, pc);
  Logical<Byte>(m, src & A::template Read<Byte>(m, DstField(opcode), pc));
  return {A::PcAfter(m, pc), 0};
}

template <class A, bool Byte>
ZIRNA_HOT Next ExecBic(Machine& m, unsigned opcode, std::uint16_t pc) {
  using namespace exec;
  return ModifyBySource<A, Byte>(m, opcode, pc,
                                 [&](std::uint16_t src, std::uint16_t dst) { return Logical<Byte>(m, dst & ~src); });
}

template <class A, bool Byte>
ZIRNA_HOT Next ExecBis(Machine& m, unsigned opcode, std::uint16_t pc) {
  using namespace exec;
  return ModifyBySource<A, Byte>(m, opcode, pc,
                                 [&](std::uint16_t src, std::uint16_t dst) { return Logical<Byte>(m, dst | src); });
}

template <class A>
ZIRNA_HOT Next ExecAdd(Machine& m, unsigned opcode, std::uint16_t pc) {
  using namespace exec;
  return ModifyBySource<A, false>(m, opcode, pc, [&](std::uint16_t src, std::uint16_t dst) {
    const unsigned r = unsigned{src} + dst;
    SetCodes(m, kNZVC, SumFlags<false>(src, dst, r));
    return static_cast<std::uint16_t>(r);
  });
}

template <class A>
ZIRNA_HOT Next ExecSub(Machine& m, unsigned opcode, std::uint16_t pc) {
  using namespace exec;
  return ModifyBySource<A, false>(m, opcode, pc, [&](std::uint16_t src, std::uint16_t dst) {
    const unsigned r = unsigned{dst} - src;
    SetCodes(m, kNZVC, DifferenceFlags<false>(dst, src, r));
    return static_cast<std::uint16_t>(r);
  });
}

// ---- single operand ----------------------------------------------------------

template <class A, bool Byte>
ZIRNA_HOT Next ExecClr(Machine& m, unsigned opcode, std::uint16_t pc) {
  using namespace exec;
  m.AccessMask = kMaskOf<Byte>;
  A::template Write<Byte>(m, DstField(opcode), pc, 0);
  SetCodes(m, kNZVC, kFlagZ);
  return {A::PcAfter(m, pc), 0};
}

template <class A, bool Byte>
ZIRNA_HOT Next ExecCom(Machine& m, unsigned opcode, std::uint16_t pc) {
  using namespace exec;
  return ModifyDestination<A, Byte>(m, opcode, pc, [&](std::uint16_t d) {
    const std::uint16_t r = static_cast<std::uint16_t>(~d);
    SetCodes(m, kNZVC, NZ<Byte>(r) | kFlagC);
    return r;
  });
}

template <class A, bool Byte>
ZIRNA_HOT Next ExecInc(Machine& m, unsigned opcode, std::uint16_t pc) {
  using namespace exec;
  return ModifyDestination<A, Byte>(m, opcode, pc, [&](std::uint16_t d) {
    const std::uint16_t r = (d + 1) & Width<Byte>::kMask;
    SetCodes(m, kNZV, NZ<Byte>(r) | (r == Width<Byte>::kSign ? kFlagV : 0));
    return r;
  });
}

template <class A, bool Byte>
ZIRNA_HOT Next ExecDec(Machine& m, unsigned opcode, std::uint16_t pc) {
  using namespace exec;
  return ModifyDestination<A, Byte>(m, opcode, pc, [&](std::uint16_t d) {
    const std::uint16_t r = (d - 1) & Width<Byte>::kMask;
    SetCodes(m, kNZV, NZ<Byte>(r) | (r == Width<Byte>::kSign - 1 ? kFlagV : 0));
    return r;
  });
}

template <class A, bool Byte>
ZIRNA_HOT Next ExecNeg(Machine& m, unsigned opcode, std::uint16_t pc) {
  using namespace exec;
  return ModifyDestination<A, Byte>(m, opcode, pc, [&](std::uint16_t d) {
    const std::uint16_t r = (0 - d) & Width<Byte>::kMask;
    SetCodes(m, kNZVC, NZ<Byte>(r) | (r == Width<Byte>::kSign ? kFlagV : 0) | (r != 0 ? kFlagC : 0));
    return r;
  });
}

template <class A, bool Byte>
ZIRNA_HOT Next ExecAdc(Machine& m, unsigned opcode, std::uint16_t pc) {
  using namespace exec;
  const bool c = CarrySet(m);
  return ModifyDestination<A, Byte>(m, opcode, pc, [&](std::uint16_t d) {
    const std::uint16_t r = (d + c) & Width<Byte>::kMask;
    const bool v = c && d == Width<Byte>::kSign - 1;
    const bool carry = c && d == Width<Byte>::kMask;
    SetCodes(m, kNZVC, NZ<Byte>(r) | (v ? kFlagV : 0) | (carry ? kFlagC : 0));
    return r;
  });
}

template <class A, bool Byte>
ZIRNA_HOT Next ExecSbc(Machine& m, unsigned opcode, std::uint16_t pc) {
  using namespace exec;
  const bool c = CarrySet(m);
  return ModifyDestination<A, Byte>(m, opcode, pc, [&](std::uint16_t d) {
    const std::uint16_t r = (d - c) & Width<Byte>::kMask;
    const bool v = c && d == Width<Byte>::kSign;
    const bool carry = c && d == 0;
    SetCodes(m, kNZVC, NZ<Byte>(r) | (v ? kFlagV : 0) | (carry ? kFlagC : 0));
    return r;
  });
}

template <class A, bool Byte>
ZIRNA_HOT Next ExecTst(Machine& m, unsigned opcode, std::uint16_t pc) {
  using namespace exec;
  m.AccessMask = kMaskOf<Byte>;
  SetCodes(m, kNZVC, NZ<Byte>(A::template Read<Byte>(m, DstField(opcode), pc)));
  return {A::PcAfter(m, pc), 0};
}

template <class A, bool Byte>
ZIRNA_HOT Next ExecRor(Machine& m, unsigned opcode, std::uint16_t pc) {
  using namespace exec;
  const bool c = CarrySet(m);
  return ModifyDestination<A, Byte>(m, opcode, pc, [&](std::uint16_t d) {
    const std::uint16_t r = static_cast<std::uint16_t>((d >> 1) | (c ? Width<Byte>::kSign : 0));
    SetCodes(m, kNZVC, ShiftFlags<Byte>(r, d & 1));
    return r;
  });
}

template <class A, bool Byte>
ZIRNA_HOT Next ExecRol(Machine& m, unsigned opcode, std::uint16_t pc) {
  using namespace exec;
  const bool c = CarrySet(m);
  return ModifyDestination<A, Byte>(m, opcode, pc, [&](std::uint16_t d) {
    const std::uint16_t r = ((d << 1) | (c ? 1 : 0)) & Width<Byte>::kMask;
    SetCodes(m, kNZVC, ShiftFlags<Byte>(r, d & Width<Byte>::kSign));
    return r;
  });
}

template <class A, bool Byte>
ZIRNA_HOT Next ExecAsr(Machine& m, unsigned opcode, std::uint16_t pc) {
  using namespace exec;
  return ModifyDestination<A, Byte>(m, opcode, pc, [&](std::uint16_t d) {
    const std::uint16_t r = static_cast<std::uint16_t>((d >> 1) | (d & Width<Byte>::kSign));
    SetCodes(m, kNZVC, ShiftFlags<Byte>(r, d & 1));
    return r;
  });
}

template <class A, bool Byte>
ZIRNA_HOT Next ExecAsl(Machine& m, unsigned opcode, std::uint16_t pc) {
  using namespace exec;
  return ModifyDestination<A, Byte>(m, opcode, pc, [&](std::uint16_t d) {
    const std::uint16_t r = (d << 1) & Width<Byte>::kMask;
    SetCodes(m, kNZVC, ShiftFlags<Byte>(r, d & Width<Byte>::kSign));
    return r;
  });
}

template <class A>
ZIRNA_HOT Next ExecSwab(Machine& m, unsigned opcode, std::uint16_t pc) {
  using namespace exec;
  return ModifyDestination<A, false>(m, opcode, pc, [&](std::uint16_t d) {
    const std::uint16_t r = static_cast<std::uint16_t>((d >> 8) | (d << 8));
    SetCodes(m, kNZVC, NZ<true>(r));
    return r;
  });
}

template <class A>
ZIRNA_HOT Next ExecSxt(Machine& m, unsigned opcode, std::uint16_t pc) {
  using namespace exec;
  m.AccessMask = kWordMask;
  const bool n = m.PSW & kFlagN;
  A::template Write<false>(m, DstField(opcode), pc, n ? 0xFFFF : 0);
  SetCodes(m, kFlagZ | kFlagV, n ? 0 : kFlagZ);
  return {A::PcAfter(m, pc), 0};
}

template <class A>
ZIRNA_HOT Next ExecMtps(Machine& m, unsigned opcode, std::uint16_t pc) {
  using namespace exec;
  m.AccessMask = kByteMask;
  const std::uint16_t src = A::template Read<true>(m, DstField(opcode), pc);
  m.PSW = static_cast<std::uint16_t>((m.PSW & 0xFF10) | (src & 0xEF));
  return {A::PcAfter(m, pc), 0};
}

template <class A>
ZIRNA_HOT Next ExecMfps(Machine& m, unsigned opcode, std::uint16_t pc) {
  using namespace exec;
  m.AccessMask = kByteMask;
  const std::uint16_t v = m.PSW & 0xFF;
  WriteExtended<A, true>(m, DstField(opcode), pc, v);
  SetCodes(m, kNZV, NZ<true>(v));
  return {A::PcAfter(m, pc), 0};
}

Next ExecMark(Machine& m, unsigned opcode, std::uint16_t pc);

// ---- extended instructions ---------------------------------------------------

// The arithmetic of MUL, DIV, ASH and ASHC on register r and the source value.
void Multiply(Machine& m, unsigned r, std::uint16_t src);
void Divide(Machine& m, unsigned r, std::uint16_t src);
void ShiftArithmetic(Machine& m, unsigned r, std::uint16_t src);
void ShiftCombined(Machine& m, unsigned r, std::uint16_t src);

template <class A>
ZIRNA_HOT Next ExecMul(Machine& m, unsigned opcode, std::uint16_t pc) {
  return exec::OnRegisterPair<A>(m, opcode, pc, [&](unsigned r, std::uint16_t src) { Multiply(m, r, src); });
}
template <class A>
ZIRNA_HOT Next ExecDiv(Machine& m, unsigned opcode, std::uint16_t pc) {
  return exec::OnRegisterPair<A>(m, opcode, pc, [&](unsigned r, std::uint16_t src) { Divide(m, r, src); });
}
template <class A>
ZIRNA_HOT Next ExecAsh(Machine& m, unsigned opcode, std::uint16_t pc) {
  return exec::OnRegisterPair<A>(m, opcode, pc, [&](unsigned r, std::uint16_t src) { ShiftArithmetic(m, r, src); });
}
template <class A>
ZIRNA_HOT Next ExecAshc(Machine& m, unsigned opcode, std::uint16_t pc) {
  return exec::OnRegisterPair<A>(m, opcode, pc, [&](unsigned r, std::uint16_t src) { ShiftCombined(m, r, src); });
}

template <class A>
ZIRNA_HOT Next ExecXor(Machine& m, unsigned opcode, std::uint16_t pc) {
  using namespace exec;
  m.AccessMask = kWordMask;
  const std::uint16_t src = A::Get(m, RegField(opcode), pc);
  A::template Modify<false>(m, DstField(opcode), pc, [&](std::uint16_t d) { return Logical<false>(m, d ^ src); });
  return {A::PcAfter(m, pc), 0};
}

ZIRNA_HOT Next ExecSob(Machine& m, unsigned opcode, std::uint16_t pc) {
  const unsigned reg = exec::RegField(opcode);
  if (reg == kPC) [[unlikely]]
    pc = static_cast<std::uint16_t>(pc - 1);  // SOB PC counts PC itself down
  else
    m.Regs[reg] = static_cast<std::uint16_t>(m.Regs[reg] - 1);
  if ((reg == kPC ? pc : m.Regs[reg]) != 0) pc = static_cast<std::uint16_t>(pc - 2 * (opcode & 077));
  return {pc, 0};
}

// ---- branches ----------------------------------------------------------------

// BR, BNE, BEQ, BGE, BLT, BGT, BLE, BPL, BMI, BHI, BLOS, BVC, BVS, BCC, BCS;
// when the condition holds, PC += 2 * the signed low byte.
enum class Cond { Always, Ne, Eq, Ge, Lt, Gt, Le, Pl, Mi, Hi, Los, Vc, Vs, Cc, Cs };

template <Cond C>
constexpr bool Holds(std::uint16_t psw) {
  const bool n = psw & kFlagN, z = psw & kFlagZ, v = psw & kFlagV, c = psw & kFlagC;
  switch (C) {
    case Cond::Always: return true;
    case Cond::Ne: return !z;
    case Cond::Eq: return z;
    case Cond::Ge: return n == v;
    case Cond::Lt: return n != v;
    case Cond::Gt: return !z && n == v;
    case Cond::Le: return z || n != v;
    case Cond::Pl: return !n;
    case Cond::Mi: return n;
    case Cond::Hi: return !c && !z;
    case Cond::Los: return c || z;
    case Cond::Vc: return !v;
    case Cond::Vs: return v;
    case Cond::Cc: return !c;
    case Cond::Cs: return c;
  }
  return false;
}

template <Cond C>
ZIRNA_HOT Next ExecBranch(Machine& m, unsigned opcode, std::uint16_t pc) {
  if (!Holds<C>(m.PSW)) return {pc, 0};
  const int offset = static_cast<std::int8_t>(opcode & 0xFF);
  return {static_cast<std::uint16_t>(pc + 2 * offset), 0};
}

// ---- control -------------------------------------------------------------------

template <class A>
ZIRNA_HOT Next ExecJmp(Machine& m, unsigned opcode, std::uint16_t pc) {
  m.AccessMask = kWordMask;
  const unsigned dd = exec::DstField(opcode);
  if (dd < 8) return {A::PcAfter(m, pc), kVectorJumpToRegister};
  return {A::Address(m, dd, pc), 0};
}

template <class A>
ZIRNA_HOT Next ExecJsr(Machine& m, unsigned opcode, std::uint16_t pc) {
  m.AccessMask = kWordMask;
  const unsigned dd = exec::DstField(opcode);
  if (dd < 8) return {A::PcAfter(m, pc), kVectorJumpToRegister};
  const std::uint16_t target = A::Address(m, dd, pc) & kWordMask;
  const unsigned r = exec::RegField(opcode);
  const std::uint16_t link = A::PcAfter(m, pc);  // the PC after the address word, if any
  PushWord(m, A::Get(m, r, link));
  A::Set(m, r, pc, link);
  return {target, 0};
}

ZIRNA_HOT Next ExecRts(Machine& m, unsigned opcode, std::uint16_t pc) {
  m.AccessMask = kWordMask;
  const unsigned r = opcode & 7;
  const std::uint16_t target = (r == kPC ? pc : m.Regs[r]) & kWordMask;
  const std::uint16_t popped = PopWord(m);
  if (r == kPC) return {popped, 0};  // RTS PC: PC is what was popped
  m.Regs[r] = popped;
  return {target, 0};
}

Next ExecEmt(Machine& m, unsigned opcode, std::uint16_t pc);
Next ExecTrap(Machine& m, unsigned opcode, std::uint16_t pc);
Next ExecBpt(Machine& m, unsigned opcode, std::uint16_t pc);
Next ExecIot(Machine& m, unsigned opcode, std::uint16_t pc);
Next ExecRti(Machine& m, unsigned opcode, std::uint16_t pc);
Next ExecRtt(Machine& m, unsigned opcode, std::uint16_t pc);
Next ExecHalt(Machine& m, unsigned opcode, std::uint16_t pc);
Next ExecWait(Machine& m, unsigned opcode, std::uint16_t pc);
Next ExecReset(Machine& m, unsigned opcode, std::uint16_t pc);
Next ExecClearCodes(Machine& m, unsigned opcode, std::uint16_t pc);
Next ExecSetCodes(Machine& m, unsigned opcode, std::uint16_t pc);

// Halt-mode instructions; outside halt mode each traps through 010.
Next ExecGo(Machine& m, unsigned opcode, std::uint16_t pc);
Next ExecStep(Machine& m, unsigned opcode, std::uint16_t pc);
Next ExecRsel(Machine& m, unsigned opcode, std::uint16_t pc);
Next ExecMfus(Machine& m, unsigned opcode, std::uint16_t pc);
Next ExecRcpc(Machine& m, unsigned opcode, std::uint16_t pc);
Next ExecRcps(Machine& m, unsigned opcode, std::uint16_t pc);
Next ExecMtus(Machine& m, unsigned opcode, std::uint16_t pc);
Next ExecWcpc(Machine& m, unsigned opcode, std::uint16_t pc);
Next ExecWcps(Machine& m, unsigned opcode, std::uint16_t pc);

// High byte 0x7A: FADD, FSUB, FMUL, FDIV (075000-075037) trap with the
// halt-mode bit set; the rest of the row is reserved.
Next ExecFloating(Machine& m, unsigned opcode, std::uint16_t pc);
Next ExecReserved(Machine& m, unsigned opcode, std::uint16_t pc);

// Enters halt mode: saves PC and PSW, continues at the word at 0x0078 with
// the word at 0x007A (halt-mode bit forced) as PSW. HALT and halt requests.
void EnterHaltMode(Machine& m);

}  // namespace zirna
