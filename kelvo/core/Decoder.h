// Instruction dispatch and the operand decoders the handlers share.
//
// ExecuteInstruction fetches the instruction at PC, runs the handler that the
// 256-entry first-byte table gives for its opcode, and in wide memory takes
// the pad byte that completes the last word (unless the handler jumped).
// Handlers take their own operand bytes through a fetch cursor, in the order
// the decoders below define, and add their own cycles to it.
//
// The first operand byte a of most instructions: bits 0-4 the first register
// r; bits 5-6 the second-register selector (0 = the register named by SX,
// 1 = SY, 2 = SZ, 3 = an explicit register number in the next byte); bit 7
// the jump expansion flag, or the sign of an index offset.
//
// The handlers are templates on the cursor. MemoryFetch works on the
// processor's own fetch state (FetchBuffer, FetchPos, PC, StepCycles) byte by
// byte, as FetchByte does: the first-byte table and ExecuteInstruction use
// it. RegisterFetch keeps the instruction's bytes, its position and its
// cycles in host registers and writes PC, FetchPos and StepCycles once, at
// the end: the step (CpuStep) switches on the opcode straight into the same
// handlers with it, and the handlers then take their shortcuts (rules looked
// up in tables, word and multi-byte accesses within one page at once) where
// MemoryFetch has them compute the rules and go byte by byte. The two give
// the same state; the tests run them side by side.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "kelvo/core/Def.h"
#include "kelvo/core/Machine.h"

namespace kelvo {

using Handler = void (*)(Machine&);

// One handler per opcode, on MemoryFetch (defined with the handlers, in
// Exec.cpp).
extern const std::array<Handler, 256> kFirstByteTable;

KELVO_HOT void ExecuteInstruction(Machine& m) {
  const std::uint8_t opcode = FetchInstruction(m);
  kFirstByteTable[opcode](m);
  if (m.cpu.WideFetch && (m.cpu.FetchPos & 1)) FetchByte(m);  // pad byte
}

// The handlers again, on RegisterFetch: entry opcode + 256 for wide memory.
// Each takes the four fetched bytes, completes the instruction (PC,
// FetchPos) itself and returns its cycles, which the caller stores in
// StepCycles.
using FastHandler = int (*)(Machine&, std::uint32_t bytes);
extern const std::array<FastHandler, 512> kFastTable;

// RunInstruction where the fetch map does not give the four bytes at once:
// FetchBytes, then the handler.
int RunInstructionSlow(Machine& m);

// ExecuteInstruction with the fetch state in host registers: the processor's
// step. Returns StepCycles. The fetch takes its page from Memory::fetchMap
// (one look-up for bank, common area and page) where FetchBytes would take
// its fast path, and leaves the same state: FetchBuffer, WideFetch,
// LastReadWidth, CodeBank.
KELVO_HOT int RunInstruction(Machine& m) {
  Cpu& c = m.cpu;
  const std::uint8_t bank = c.InService ? 0 : c.CodeBank;
  const unsigned pc = c.PC;
  const std::int32_t entry = m.mem.fetchMap[FetchMapIndex(bank, c.IB, pc)];
  // All four bytes (both words) in the page, as FetchBytes tests it.
  if ((pc & kPageMask) > kPageMask - 3) [[unlikely]]
    return RunInstructionSlow(m);
  std::uint32_t bytes;
  if (!(entry & (kFetchWide | kFetchOneCell))) [[likely]] {
    c.CodeBank = c.UA;
    std::memcpy(&bytes, m.mem.storage.data() + (entry + static_cast<std::int32_t>(pc)), 4);
    std::memcpy(c.FetchBuffer.data(), &bytes, 4);
    m.mem.LastReadWidth = 0;
    c.WideFetch = false;
    return c.StepCycles = kFastTable[bytes & 0xFF](m, bytes);
  }
  if (entry & kFetchOneCell) [[unlikely]]
    return RunInstructionSlow(m);
  c.CodeBank = c.UA;
  std::memcpy(&bytes, m.mem.storage.data() + (entry - kFetchWide + 2 * static_cast<std::int32_t>(pc)), 4);
  std::memcpy(c.FetchBuffer.data(), &bytes, 4);
  m.mem.LastReadWidth = 1;
  c.WideFetch = true;
  return c.StepCycles = kFastTable[(bytes & 0xFF) | 256](m, bytes);
}

// The fast table again for the steady loop (CpuRun): the instructions that
// may change what that loop keeps unchanged (UA, IB, IE, the interrupts in
// service, slow mode, halt) do nothing there and return kLeaveSteadyLoop,
// more cycles than any run has room for; the loop then ends and the
// instruction runs as an ordinary step.
inline constexpr int kLeaveSteadyLoop = 1 << 30;
extern const std::array<FastHandler, 512> kSteadyTable;

// The fetch state as FetchByte keeps it, in Cpu.
struct MemoryFetch {
  Machine& m;
  // The handlers compute their rules and go byte by byte through memory.
  static constexpr bool kShortcuts = false;

  KELVO_HOT std::uint8_t Byte() { return FetchByte(m); }
  // FetchBuffer[k], not taken.
  std::uint8_t Peek(unsigned k) const { return m.cpu.FetchBuffer[k & 3]; }
  bool Wide() const { return m.cpu.WideFetch; }
  int Pos() const { return m.cpu.FetchPos; }
  std::uint16_t Pc() const { return m.cpu.PC; }
  void JumpTo(std::uint16_t target) {
    m.cpu.PC = target;
    m.cpu.FetchPos = 0;
  }
  void AddCycles(int n) { m.cpu.StepCycles += n; }
};

// The same in host registers, for memory of one width (W: 16-bit words):
// the four bytes the fetch read (byte k in bits 8k-8k+7), the bytes taken,
// PC at the fetch, the handler's own cycles and a jump. Commit writes PC and
// FetchPos as FetchByte and the pad byte would have left them and returns
// the step's cycles (StepCycles).
template <bool W>
struct RegisterFetch {
  std::uint32_t bytes;
  const std::uint16_t* pcAtFetch;  // PC, unchanged until Commit (read when needed)
  int pos = 1;                     // the opcode is taken
  int cycles = 0;
  bool jumped = false;
  std::uint16_t target = 0;

  // The handlers look their rules up and take word and multi-byte accesses
  // within one page at once.
  static constexpr bool kShortcuts = true;

  KELVO_HOT std::uint8_t Byte() { return static_cast<std::uint8_t>(bytes >> (8 * (pos++ & 3))); }
  std::uint8_t Peek(unsigned k) const { return static_cast<std::uint8_t>(bytes >> (8 * (k & 3))); }
  static constexpr bool Wide() { return W; }
  int Pos() const { return pos; }
  // Narrow memory: PC advances a byte at a time; wide: after each second
  // byte.
  std::uint16_t Pc() const { return static_cast<std::uint16_t>(*pcAtFetch + (W ? pos >> 1 : pos)); }
  void JumpTo(std::uint16_t t) {
    jumped = true;
    target = t;
  }
  void AddCycles(int n) { cycles += n; }

  // After the handler: the pad byte that completes a word in wide memory
  // (not after a jump), 3 cycles a byte in narrow memory and 4 a word in
  // wide memory.
  KELVO_HOT int Commit(Cpu& c) const {
    int stepCycles;
    if constexpr (W) {
      const int taken = pos + (jumped ? 0 : (pos & 1));
      stepCycles = 4 * ((taken + 1) >> 1) + cycles;
      c.PC = jumped ? target : static_cast<std::uint16_t>(c.PC + (taken >> 1));
      c.FetchPos = jumped ? 0 : taken;
    } else {
      stepCycles = 3 * pos + cycles;
      c.PC = jumped ? target : static_cast<std::uint16_t>(c.PC + pos);
      c.FetchPos = jumped ? 0 : pos;
    }
    return stepCycles;
  }
};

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
template <class F>
KELVO_HOT unsigned SecondReg(Cpu& c, F& f, std::uint8_t a) {
  if ((a & 0x60) == 0x60) return f.Byte() & 0x1F;
  return SpecificIndex(c, a >> 5) & 0x1F;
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
template <class F>
KELVO_HOT std::uint16_t RelativeTarget(F& f) {
  const std::uint16_t base = f.Pc();
  if (f.Wide() && !(f.Pos() & 1)) f.Byte();
  const std::uint8_t d = f.Byte();
  return static_cast<std::uint16_t>(d < 0x80 ? base + d : base - (d - 0x80));
}

// The 16-bit address of jp and cal: low byte, a pad in wide memory, high byte.
template <class F>
KELVO_HOT std::uint16_t JumpAddress(F& f) {
  const std::uint8_t lo = f.Byte();
  if (f.Wide()) f.Byte();
  const std::uint8_t hi = f.Byte();
  return static_cast<std::uint16_t>(lo | (hi << 8));
}

// Other 16-bit immediates: two plain bytes, low first.
template <class F>
KELVO_HOT std::uint16_t WordImmediate(F& f) {
  const std::uint8_t lo = f.Byte();
  const std::uint8_t hi = f.Byte();
  return static_cast<std::uint16_t>(lo | (hi << 8));
}

// After the instruction's own work: a bit 7 set jumps to the relative target.
template <class F>
KELVO_HOT void JumpExpansion(F& f, std::uint8_t a) {
  if (a & 0x80) f.JumpTo(RelativeTarget(f));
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
