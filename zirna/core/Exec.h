// Instruction handlers: the PDP-11 instruction set with MUL, DIV, ASH, ASHC,
// XOR, SOB, MARK, SXT, MTPS and MFPS, plus the machine's own halt-mode
// instructions (opcodes 000010-000037).
//
// Every handler reads Opcode, sets AccessMask before it evaluates an operand
// and returns 0 or the address of the trap vector to take. The decoder
// (Decoder.h) reaches them through its tables; the step (Cpu.h) does the
// fetch, the trace trap and the trap sequence.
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

#include <cstdint>

#include "zirna/core/Def.h"

namespace zirna {

using Handler = std::uint16_t (*)(Machine&);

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

// Word (false) and byte (true) forms.
template <bool Byte> std::uint16_t ExecMov(Machine& m);
template <bool Byte> std::uint16_t ExecCmp(Machine& m);
template <bool Byte> std::uint16_t ExecBit(Machine& m);
template <bool Byte> std::uint16_t ExecBic(Machine& m);
template <bool Byte> std::uint16_t ExecBis(Machine& m);
std::uint16_t ExecAdd(Machine& m);
std::uint16_t ExecSub(Machine& m);

template <bool Byte> std::uint16_t ExecClr(Machine& m);
template <bool Byte> std::uint16_t ExecCom(Machine& m);
template <bool Byte> std::uint16_t ExecInc(Machine& m);
template <bool Byte> std::uint16_t ExecDec(Machine& m);
template <bool Byte> std::uint16_t ExecNeg(Machine& m);
template <bool Byte> std::uint16_t ExecAdc(Machine& m);
template <bool Byte> std::uint16_t ExecSbc(Machine& m);
template <bool Byte> std::uint16_t ExecTst(Machine& m);
template <bool Byte> std::uint16_t ExecRor(Machine& m);
template <bool Byte> std::uint16_t ExecRol(Machine& m);
template <bool Byte> std::uint16_t ExecAsr(Machine& m);
template <bool Byte> std::uint16_t ExecAsl(Machine& m);

std::uint16_t ExecSwab(Machine& m);
std::uint16_t ExecMark(Machine& m);
std::uint16_t ExecSxt(Machine& m);
std::uint16_t ExecMtps(Machine& m);
std::uint16_t ExecMfps(Machine& m);

std::uint16_t ExecMul(Machine& m);
std::uint16_t ExecDiv(Machine& m);
std::uint16_t ExecAsh(Machine& m);
std::uint16_t ExecAshc(Machine& m);
std::uint16_t ExecXor(Machine& m);
std::uint16_t ExecSob(Machine& m);

// Branches: BR, BNE, BEQ, BGE, BLT, BGT, BLE, BPL, BMI, BHI, BLOS, BVC, BVS,
// BCC, BCS; when the condition holds, PC += 2 * the signed low byte.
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
std::uint16_t ExecBranch(Machine& m) {
  if (Holds<C>(m.PSW)) {
    const int offset = static_cast<std::int8_t>(m.Opcode & 0xFF);
    m.Regs[kPC] = static_cast<std::uint16_t>(m.Regs[kPC] + 2 * offset);
  }
  return 0;
}

std::uint16_t ExecJmp(Machine& m);
std::uint16_t ExecJsr(Machine& m);
std::uint16_t ExecRts(Machine& m);

std::uint16_t ExecEmt(Machine& m);
std::uint16_t ExecTrap(Machine& m);
std::uint16_t ExecBpt(Machine& m);
std::uint16_t ExecIot(Machine& m);
std::uint16_t ExecRti(Machine& m);
std::uint16_t ExecRtt(Machine& m);
std::uint16_t ExecHalt(Machine& m);
std::uint16_t ExecWait(Machine& m);
std::uint16_t ExecReset(Machine& m);
std::uint16_t ExecClearCodes(Machine& m);
std::uint16_t ExecSetCodes(Machine& m);

// Halt-mode instructions; outside halt mode each traps through 010.
std::uint16_t ExecGo(Machine& m);
std::uint16_t ExecStep(Machine& m);
std::uint16_t ExecRsel(Machine& m);
std::uint16_t ExecMfus(Machine& m);
std::uint16_t ExecRcpc(Machine& m);
std::uint16_t ExecRcps(Machine& m);
std::uint16_t ExecMtus(Machine& m);
std::uint16_t ExecWcpc(Machine& m);
std::uint16_t ExecWcps(Machine& m);

// High byte 0x7A: FADD, FSUB, FMUL, FDIV (075000-075037) trap with the
// halt-mode bit set; the rest of the row is reserved.
std::uint16_t ExecFloating(Machine& m);
std::uint16_t ExecReserved(Machine& m);

// Enters halt mode: saves PC and PSW, continues at the word at 0x0078 with
// the word at 0x007A (halt-mode bit forced) as PSW. HALT and halt requests.
void EnterHaltMode(Machine& m);

}  // namespace zirna
