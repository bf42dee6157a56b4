// Instruction dispatch and the operand decoders the handlers share.
//
// ExecuteInstruction fetches the instruction at PC, runs the handler that the
// 256-entry first-byte table gives for its opcode, and in wide memory takes
// the pad byte that completes the last word (unless the handler jumped).
// Handlers take their own operand bytes through FetchByte, in the order the
// decoders below define, and add their own cycles to StepCycles.
//
// The first operand byte a of most instructions: bits 0-4 the first register
// r; bits 5-6 the second-register selector (0 = the register named by SX,
// 1 = SY, 2 = SZ, 3 = an explicit register number in the next byte); bit 7
// the jump expansion flag, or the sign of an index offset.
#pragma once

#include <array>
#include <cstdint>

#include "kelvo/core/Def.h"
#include "kelvo/core/Machine.h"

namespace kelvo {

using Handler = void (*)(Machine&);

// One handler per opcode (defined with the handlers, in Exec.cpp).
extern const std::array<Handler, 256> kFirstByteTable;

KELVO_HOT void ExecuteInstruction(Machine& m) {
  const std::uint8_t opcode = FetchInstruction(m);
  kFirstByteTable[opcode](m);
  if (m.cpu.WideFetch && (m.cpu.FetchPos & 1)) FetchByte(m);  // pad byte
}

// Register pairs: R[x] low byte, R[x + 1] (mod 32) high byte.
inline std::uint16_t Pair(const Cpu& c, unsigned x) {
  return static_cast<std::uint16_t>(c.R[x & 31] | (c.R[(x + 1) & 31] << 8));
}
inline void SetPair(Cpu& c, unsigned x, std::uint16_t v) {
  c.R[x & 31] = static_cast<std::uint8_t>(v);
  c.R[(x + 1) & 31] = static_cast<std::uint8_t>(v >> 8);
}
inline std::uint8_t& Reg(Cpu& c, unsigned x) { return c.R[x & 31]; }

// SX, SY, SZ by a selector 0-3 (3 = SZ). A table of members rather than a
// switch: the selector comes from the program's bytes, so branches on it
// would be mispredicted.
inline constexpr std::array<std::uint8_t Cpu::*, 4> kSpecificIndex{&Cpu::SX, &Cpu::SY, &Cpu::SZ, &Cpu::SZ};
inline std::uint8_t& SpecificIndex(Cpu& c, unsigned sel) { return c.*kSpecificIndex[sel & 3]; }

// The second register of operand byte a.
KELVO_HOT unsigned SecondReg(Machine& m, std::uint8_t a) {
  if ((a & 0x60) == 0x60) return FetchByte(m) & 0x1F;
  return SpecificIndex(m.cpu, a >> 5) & 0x1F;
}
// The same for the multi-byte forms, whose explicit register is the count
// byte's bits 0-4.
inline unsigned SecondRegMulti(Cpu& c, std::uint8_t a, std::uint8_t count) {
  if ((a & 0x60) == 0x60) return count & 0x1F;
  return SpecificIndex(c, a >> 5) & 0x1F;
}

// Bytes processed by a multi-byte instruction: count field + 1, with a field
// of 0 taken as 2.
inline int CountOf(std::uint8_t count) {
  const int n = ((count >> 5) & 7) + 1;
  return n == 1 ? 2 : n;
}

// An index offset, negated when a bit 7 is set.
inline std::uint16_t SignedOffset(std::uint8_t a, std::uint16_t off) {
  return static_cast<std::uint16_t>((a & 0x80) ? -off : off);
}

// Relative target: base = PC before the displacement (in wide memory a pad
// byte comes first when the displacement would start a word); displacement
// is sign and magnitude.
KELVO_HOT std::uint16_t RelativeTarget(Machine& m) {
  const std::uint16_t base = m.cpu.PC;
  if (m.cpu.WideFetch && !(m.cpu.FetchPos & 1)) FetchByte(m);
  const std::uint8_t d = FetchByte(m);
  return static_cast<std::uint16_t>(d < 0x80 ? base + d : base - (d - 0x80));
}

// The 16-bit address of jp and cal: low byte, a pad in wide memory, high byte.
KELVO_HOT std::uint16_t JumpAddress(Machine& m) {
  const std::uint8_t lo = FetchByte(m);
  if (m.cpu.WideFetch) FetchByte(m);
  const std::uint8_t hi = FetchByte(m);
  return static_cast<std::uint16_t>(lo | (hi << 8));
}

// Other 16-bit immediates: two plain bytes, low first.
KELVO_HOT std::uint16_t WordImmediate(Machine& m) {
  const std::uint8_t lo = FetchByte(m);
  const std::uint8_t hi = FetchByte(m);
  return static_cast<std::uint16_t>(lo | (hi << 8));
}

inline void JumpTo(Cpu& c, std::uint16_t target) {
  c.PC = target;
  c.FetchPos = 0;
}

// After the instruction's own work: a bit 7 set jumps to the relative target.
KELVO_HOT void JumpExpansion(Machine& m, std::uint8_t a) {
  if (a & 0x80) JumpTo(m.cpu, RelativeTarget(m));
}

// Condition codes 0-7: z, nc, lz, uz, nz, c, nlz, always.
inline bool Condition(std::uint8_t f, unsigned cc) {
  switch (cc & 7) {
    case 0: return !(f & kFlagNZ);
    case 1: return !(f & kFlagC);
    case 2: return !(f & kFlagNLZ);
    case 3: return !(f & kFlagNUZ);
    case 4: return f & kFlagNZ;
    case 5: return f & kFlagC;
    case 6: return f & kFlagNLZ;
    default: return true;
  }
}

}  // namespace kelvo
