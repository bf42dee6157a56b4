#include "kelvo/core/Exec.h"

#include <cstring>
#include <utility>

#include "kelvo/core/Cpu.h"
#include "kelvo/core/Decoder.h"
#include "kelvo/core/Keyboard.h"
#include "kelvo/core/Lcd.h"
#include "kelvo/core/Port.h"

namespace kelvo {

namespace {

// The decimal rules in two steps each: the low digits' sum (or difference)
// adjusted, then the whole byte. Every value of each step is looked up in a
// table made by the step itself: the multi-byte forms run a step per byte.
constexpr std::uint32_t BcdAddLowAdjust(std::uint32_t c) { return c > 9 ? ((c + 6) & 0x0F) | 0x10 : c; }
constexpr std::uint32_t BcdAddHighAdjust(std::uint32_t c) { return c > 0x9F ? ((c + 0x60) & 0xFF) | 0x100 : c; }
constexpr std::uint32_t BcdSubLowAdjust(std::uint32_t c) { return c > 9 ? (c - 6) | 0xFFFFFFF0u : c; }
constexpr std::uint32_t BcdSubHighAdjust(std::uint32_t c) { return c > 0x9F ? (c - 0x60) | 0xFFFFFF00u : c; }

// Addition: the low digits sum to 0-30, the byte then to at most 0x1FF.
template <class T, std::size_t N, std::uint32_t (*Rule)(std::uint32_t)>
constexpr std::array<T, N> AdjustTable(std::uint32_t bias) {
  std::array<T, N> t{};
  for (std::uint32_t i = 0; i < N; ++i) t[i] = static_cast<T>(Rule(i - bias));
  return t;
}
constexpr auto kBcdAddLow = AdjustTable<std::uint8_t, 31, BcdAddLowAdjust>(0);
constexpr auto kBcdAddHigh = AdjustTable<std::uint16_t, 0x200, BcdAddHighAdjust>(0);
// Subtraction: the low digits differ by -15 to 15 and the adjusted low digit
// lies in -16 to 9; the byte then in -0x100 to 0xF9 (kept as signed
// values, which convert back to the same unsigned ones).
constexpr auto kBcdSubLow = AdjustTable<std::int8_t, 31, BcdSubLowAdjust>(15);
constexpr auto kBcdSubHigh = AdjustTable<std::int16_t, 0x1FA, BcdSubHighAdjust>(0x100);

KELVO_HOT std::uint32_t BcdAddFast(std::uint32_t x, std::uint32_t y) {
  const std::uint32_t low = kBcdAddLow[(x & 0x0F) + (y & 0x0F)];
  return kBcdAddHigh[low + (x & 0xF0) + (y & 0xF0)];
}
KELVO_HOT std::uint32_t BcdSubFast(std::uint32_t x, std::uint32_t y) {
  const std::int32_t low = kBcdSubLow[(x & 0x0F) - (y & 0x0F) + 15];
  return static_cast<std::uint32_t>(
      static_cast<std::int32_t>(kBcdSubHigh[low + static_cast<std::int32_t>(x & 0xF0) - static_cast<std::int32_t>(y & 0xF0) + 0x100]));
}

// The rules themselves, for the plain reference path.
constexpr std::uint32_t BcdAddRule(std::uint32_t x, std::uint32_t y) {
  return BcdAddHighAdjust(BcdAddLowAdjust((x & 0x0F) + (y & 0x0F)) + (x & 0xF0) + (y & 0xF0));
}
constexpr std::uint32_t BcdSubRule(std::uint32_t x, std::uint32_t y) {
  return BcdSubHighAdjust(BcdSubLowAdjust((x & 0x0F) - (y & 0x0F)) + (x & 0xF0) - (y & 0xF0));
}

}  // namespace

std::uint32_t BcdAdd(std::uint32_t x, std::uint32_t y) { return BcdAddFast(x, y); }
std::uint32_t BcdSub(std::uint32_t x, std::uint32_t y) { return BcdSubFast(x, y); }

namespace {

// ---------------------------------------------------------------------------
// Flags. Instructions that set flags replace bits 4-7 (NZ, C, NLZ, NUZ) and
// keep bits 0-3.

constexpr std::uint8_t Bit(bool b, std::uint8_t mask) { return b ? mask : 0; }

void SetFlags(Cpu& c, std::uint8_t nzcFlags) { c.F = static_cast<std::uint8_t>((c.F & 0x0F) | nzcFlags); }

// NZ, NLZ and NUZ of every byte value, looked up instead of computed: the
// byte rules run in almost every computing instruction.
constexpr std::array<std::uint8_t, 256> MakeByteFlags() {
  std::array<std::uint8_t, 256> t{};
  for (unsigned v = 0; v < 256; ++v)
    t[v] = static_cast<std::uint8_t>(Bit(v != 0, kFlagNZ) | Bit(v & 0x0F, kFlagNLZ) | Bit(v & 0xF0, kFlagNUZ));
  return t;
}
constexpr std::array<std::uint8_t, 256> kByteFlags = MakeByteFlags();

// NLZ and NUZ of the last byte processed.
constexpr std::uint8_t LastByteRule(std::uint32_t v) { return kByteFlags[v & 0xFF] & (kFlagNLZ | kFlagNUZ); }
constexpr std::uint8_t ByteRule(std::uint32_t v) { return kByteFlags[v & 0xFF]; }
constexpr std::uint8_t WordHighRule(std::uint32_t w) {
  return Bit(w & 0xFFFF, kFlagNZ) | Bit(w & 0x0F00, kFlagNLZ) | Bit(w & 0xF000, kFlagNUZ);
}
constexpr std::uint8_t WordLowRule(std::uint32_t w) {
  return Bit(w & 0xFFFF, kFlagNZ) | Bit(w & 0x000F, kFlagNLZ) | Bit(w & 0x00F0, kFlagNUZ);
}
constexpr std::uint8_t Carry(bool b) { return Bit(b, kFlagC); }
bool CarryIn(const Cpu& c) { return c.F & kFlagC; }

// The byte rule with C set for a result above 0xFF, for the results of the
// byte forms: sums up to 0x1FF, 16-bit differences and the BCD results, in
// all of which bit 8 is set exactly when the value is above 0xFF.
constexpr std::array<std::uint8_t, 0x200> MakeByteCarryFlags() {
  std::array<std::uint8_t, 0x200> t{};
  for (unsigned v = 0; v < 0x200; ++v) t[v] = static_cast<std::uint8_t>(kByteFlags[v & 0xFF] | Bit(v > 0xFF, kFlagC));
  return t;
}
constexpr std::array<std::uint8_t, 0x200> kByteCarryFlags = MakeByteCarryFlags();
constexpr std::uint8_t ByteCarryRule(std::uint32_t v) { return kByteCarryFlags[v & 0x1FF]; }

// The shortcuts (looked-up rules, spans of memory) on the step's cursor; the
// plain reference path computes the rules.
template <class F>
KELVO_HOT std::uint8_t ByteCarry(std::uint32_t v) {
  if constexpr (F::kShortcuts) return ByteCarryRule(v);
  else return ByteRule(v) | Carry(v > 0xFF);
}
template <class F>
KELVO_HOT std::uint32_t BcdAddOf(std::uint32_t x, std::uint32_t y) {
  if constexpr (F::kShortcuts) return BcdAddFast(x, y);
  else return BcdAddRule(x, y);
}
template <class F>
KELVO_HOT std::uint32_t BcdSubOf(std::uint32_t x, std::uint32_t y) {
  if constexpr (F::kShortcuts) return BcdSubFast(x, y);
  else return BcdSubRule(x, y);
}


// Logic operations by opcode bits 0-1: AND, NAND, OR, XOR. NAND and OR set C.
template <int Op>
constexpr std::uint8_t Logic(std::uint8_t x, std::uint8_t y) {
  if constexpr (Op == 0) return x & y;
  if constexpr (Op == 1) return static_cast<std::uint8_t>(~(x & y));
  if constexpr (Op == 2) return x | y;
  return x ^ y;
}
template <int Op>
constexpr bool LogicCarry = (Op == 1 || Op == 2);

std::uint8_t Lo(std::uint32_t v) { return static_cast<std::uint8_t>(v); }
std::uint16_t Word(std::uint32_t v) { return static_cast<std::uint16_t>(v); }

// The index register (IX or IZ, by opcode bit 0) and its bank.
template <std::uint8_t Op>
std::uint16_t& IndexReg(Cpu& c) {
  if constexpr (Op & 1) return c.IZ;
  else return c.IX;
}
template <std::uint8_t Op>
std::uint8_t IndexBank(const Cpu& c) {
  if constexpr (Op & 1) return IzBank(c);
  else return IxBank(c);
}
// The stack pointer (SS or US, by opcode bit 0).
template <std::uint8_t Op>
std::uint16_t& StackReg(Cpu& c) {
  if constexpr (Op & 1) return c.US;
  else return c.SS;
}

// ---------------------------------------------------------------------------
// No operation: undefined opcodes and the ldc family take no operand byte.

template <class F>
KELVO_HOT void Nop(Machine& m, F& f) { f.AddCycles(3); }

// ---------------------------------------------------------------------------
// 00-0F, 40-4F: 8-bit register op second register (or immediate).

template <std::uint8_t Op, class F>
KELVO_HOT void Alu8(Machine& m, F& f) {
  Cpu& c = m.cpu;
  const std::uint8_t a = f.Byte();
  std::uint8_t src;
  if constexpr (Op & 0x40) src = f.Byte();
  else src = c.R[SecondReg(m.cpu, f, a)];
  std::uint8_t& x = Reg(c, a);
  constexpr int kind = Op & 0x0F;
  if constexpr (kind == 0x2) {
    x = src;
  } else if constexpr (kind == 0x0 || kind == 0x8) {
    const std::uint32_t t = x + src;
    SetFlags(c, ByteCarry<F>(t));
    if constexpr (kind == 0x8) x = Lo(t);
  } else if constexpr (kind == 0x1 || kind == 0x9) {
    const std::uint32_t t = Word(x - src);
    SetFlags(c, ByteCarry<F>(t));
    if constexpr (kind == 0x9) x = Lo(t);
  } else if constexpr (kind == 0xA || kind == 0xB) {
    const std::uint32_t t = kind == 0xA ? BcdAddOf<F>(x, src) : BcdSubOf<F>(x, src);
    SetFlags(c, ByteCarry<F>(t));
    x = Lo(t);
  } else {
    const std::uint8_t t = Logic<kind & 3>(x, src);
    SetFlags(c, ByteRule(t) | Carry(LogicCarry<kind & 3>));
    if constexpr (kind >= 0xC) x = t;
  }
  f.AddCycles(3);
  JumpExpansion(f, a);
}

// 80-8F: 16-bit register-pair forms.
template <std::uint8_t Op, class F>
KELVO_HOT void Alu16(Machine& m, F& f) {
  Cpu& c = m.cpu;
  const std::uint8_t a = f.Byte();
  const unsigned r = a & 31;
  const unsigned s = SecondReg(m.cpu, f, a);
  constexpr int kind = Op & 0x0F;
  if constexpr (kind == 0x2) {
    Reg(c, r) = Reg(c, s);
    Reg(c, r + 1) = Reg(c, s + 1);
  } else if constexpr (kind == 0x0 || kind == 0x8 || kind == 0x1 || kind == 0x9) {
    constexpr bool sub = kind & 1;
    const std::uint32_t x = Pair(c, r), y = Pair(c, s);
    const std::uint32_t t = sub ? x - y : x + y;
    SetFlags(c, WordHighRule(t) | Carry(t > 0xFFFF));
    if constexpr (kind >= 0x8) SetPair(c, r, Word(t));
  } else if constexpr (kind == 0xA || kind == 0xB) {
    constexpr auto bcd = kind == 0xA ? BcdAddOf<F> : BcdSubOf<F>;
    const std::uint32_t lo = bcd(Reg(c, r), Reg(c, s));
    Reg(c, r) = Lo(lo);
    const std::uint32_t hi = bcd(Reg(c, r + 1), Reg(c, s + 1) + (lo > 0xFF));
    Reg(c, r + 1) = Lo(hi);
    SetFlags(c, LastByteRule(hi) | Bit((lo | hi) != 0, kFlagNZ) | Carry(hi > 0xFF));
  } else {
    const std::uint8_t lo = Logic<kind & 3>(Reg(c, r), Reg(c, s));
    const std::uint8_t hi = Logic<kind & 3>(Reg(c, r + 1), Reg(c, s + 1));
    SetFlags(c, LastByteRule(hi) | Bit((lo | hi) != 0, kFlagNZ) | Carry(LogicCarry<kind & 3>));
    if constexpr (kind >= 0xC) {
      Reg(c, r) = lo;
      Reg(c, r + 1) = hi;
    }
  }
  f.AddCycles(8);
  JumpExpansion(f, a);
}

// C0-CF: multi-byte register forms, lowest register first.
template <std::uint8_t Op, class F>
KELVO_HOT void AluMulti(Machine& m, F& f) {
  Cpu& c = m.cpu;
  const std::uint8_t a = f.Byte();
  const std::uint8_t cnt = f.Byte();
  const int n = CountOf(cnt);
  const unsigned d = a & 31;
  constexpr int kind = Op & 0x0F;
  if constexpr (kind == 0x2) {
    const unsigned s = SecondRegMulti(c, a, cnt);
    for (int i = 0; i < n; ++i) Reg(c, d + i) = Reg(c, s + i);
  } else if constexpr (kind == 0x0 || kind == 0x1 || kind == 0x8 || kind == 0x9 || kind == 0xA ||
                       kind == 0xB) {
    constexpr bool sub = kind & 1;
    constexpr bool immediate = kind >= 0xA;
    constexpr bool store = kind >= 0x8;
    const unsigned s = immediate ? 0 : SecondRegMulti(c, a, cnt);
    std::uint32_t t = 0, any = 0, carry = 0;
    for (int i = 0; i < n; ++i) {
      std::uint32_t y;
      if constexpr (immediate) y = (i == 0 ? (cnt & 0x1Fu) : 0u) + carry;
      else y = Reg(c, s + i) + carry;
      t = sub ? BcdSubOf<F>(Reg(c, d + i), y) : BcdAddOf<F>(Reg(c, d + i), y);
      carry = t > 0xFF;
      any |= t & 0xFF;
      if constexpr (store) Reg(c, d + i) = Lo(t);
    }
    SetFlags(c, LastByteRule(t) | Bit(any != 0, kFlagNZ) | Carry(carry));
  } else {
    const unsigned s = SecondRegMulti(c, a, cnt);
    std::uint8_t t = 0, any = 0;
    for (int i = 0; i < n; ++i) {
      t = Logic<kind & 3>(Reg(c, d + i), Reg(c, s + i));
      any |= t;
      if constexpr (kind >= 0xC) Reg(c, d + i) = t;
    }
    SetFlags(c, LastByteRule(t) | Bit(any != 0, kFlagNZ) | Carry(LogicCarry<kind & 3>));
  }
  f.AddCycles(5 * n - 2);
  JumpExpansion(f, a);
}

// 38-3F, 78-7F: memory at IX/IZ + offset op register; bit 1 subtracts, bit 2
// stores.
template <std::uint8_t Op, class F>
KELVO_HOT void MemAlu8(Machine& m, F& f) {
  Cpu& c = m.cpu;
  const std::uint8_t a = f.Byte();
  std::uint16_t off;
  if constexpr (Op & 0x40) off = f.Byte();
  else off = c.R[SecondReg(m.cpu, f, a)];
  const std::uint16_t addr = Word(IndexReg<Op>(c) + SignedOffset(a, off));
  const BankAccess mem = DataBank(m, IndexBank<Op>(c));
  std::uint8_t* const cell = !F::kShortcuts ? nullptr : (Op & 4) ? mem.ModifySpan(addr, 1) : mem.ReadSpan(addr, 1);
  const std::uint8_t v = cell ? *cell : mem.Read(addr);
  const std::uint8_t r = Reg(c, a);
  const std::uint32_t t = (Op & 2) ? Word(v - r) : std::uint32_t(v + r);
  if constexpr (Op & 4) {
    if (cell) *cell = Lo(t);
    else mem.Write(addr, Lo(t));
  }
  SetFlags(c, ByteCarry<F>(t));
  f.AddCycles(9);
}

// B8-BF: word memory at IX/IZ + register offset op register pair.
template <std::uint8_t Op, class F>
KELVO_HOT void MemAlu16(Machine& m, F& f) {
  Cpu& c = m.cpu;
  const std::uint8_t a = f.Byte();
  const unsigned r = a & 31;
  const std::uint16_t off = c.R[SecondReg(m.cpu, f, a)];
  const BankAccess mem = DataBank(m, IndexBank<Op>(c));
  const std::uint16_t addr = Word(IndexReg<Op>(c) + SignedOffset(a, off));
  std::uint8_t* const cells = !F::kShortcuts ? nullptr : (Op & 4) ? mem.ModifySpan(addr, 2) : mem.ReadSpan(addr, 2);
  const std::uint8_t m0 = cells ? cells[0] : mem.Read(addr);
  const std::uint8_t m1 = cells ? cells[1] : mem.Read(Word(addr + 1));
  std::uint32_t lo, hi;
  if constexpr (Op & 2) {
    lo = Word(m0 - Reg(c, r));
    hi = Word(m1 - Reg(c, r + 1) - (lo > 0xFF));
  } else {
    lo = Reg(c, r) + m0;
    hi = Reg(c, r + 1) + m1 + (lo > 0xFF);
  }
  if constexpr (Op & 4) {
    if (cells) {
      cells[0] = Lo(lo);
      cells[1] = Lo(hi);
    } else {
      mem.Write(addr, Lo(lo));
      mem.Write(Word(addr + 1), Lo(hi));
    }
  }
  SetFlags(c, LastByteRule(hi) | Bit((lo | hi) != 0, kFlagNZ) | Carry(hi > 0xFF));
  f.AddCycles(15);
}

// ---------------------------------------------------------------------------
// Negation and complement (bit 6 of the operand byte: clear cmp, set inv).

template <class F>
KELVO_HOT void CmpInv8(Machine& m, F& f) {
  Cpu& c = m.cpu;
  const std::uint8_t a = f.Byte();
  std::uint8_t& x = Reg(c, a);
  const bool inv = a & 0x40;
  x = inv ? static_cast<std::uint8_t>(~x) : Lo(0u - x);
  SetFlags(c, ByteRule(x) | Carry(inv || x != 0));
  f.AddCycles(3);
  JumpExpansion(f, a);
}

template <class F>
KELVO_HOT void CmpInv16(Machine& m, F& f) {
  Cpu& c = m.cpu;
  const std::uint8_t a = f.Byte();
  const bool inv = a & 0x40;
  const std::uint16_t w = Pair(c, a);
  const std::uint16_t res = inv ? Word(~w) : Word(0u - w);
  SetPair(c, a, res);
  SetFlags(c, WordHighRule(res) | Carry(inv || res != 0));
  f.AddCycles(8);
  JumpExpansion(f, a);
}

template <class F>
KELVO_HOT void CmpInvMulti(Machine& m, F& f) {
  Cpu& c = m.cpu;
  const std::uint8_t a = f.Byte();
  const int n = CountOf(f.Byte());
  const bool inv = a & 0x40;
  std::uint8_t res = 0, any = 0;
  unsigned k = 1;
  for (int i = 0; i < n; ++i) {
    std::uint8_t& x = Reg(c, a + i);
    res = inv ? static_cast<std::uint8_t>(~x) : Lo(static_cast<std::uint8_t>(~x) + k);
    if (res) k = 0;
    x = res;
    any |= res;
  }
  SetFlags(c, LastByteRule(res) | Bit(any != 0, kFlagNZ) | Carry(inv || any != 0));
  f.AddCycles(5 * n - 2);
}

// ---------------------------------------------------------------------------
// Shifts. Sub-dispatched on bits 5-6 of the operand byte.

enum ShiftKind { kRod, kRou, kBid, kBiu };

template <int Kind, class F>
KELVO_HOT void Shift8(Machine& m, F& f) {
  Cpu& c = m.cpu;
  const std::uint8_t a = f.Byte();
  std::uint8_t& x = Reg(c, a);
  const std::uint8_t v = x;
  const bool down = Kind == kRod || Kind == kBid;
  const bool rotate = Kind == kRod || Kind == kRou;
  const std::uint8_t in = rotate && CarryIn(c) ? (down ? 0x80 : 0x01) : 0;
  x = down ? static_cast<std::uint8_t>((v >> 1) | in) : static_cast<std::uint8_t>((v << 1) | in);
  SetFlags(c, ByteRule(x) | Carry(down ? (v & 1) : (v >> 7)));
  f.AddCycles(3);
  JumpExpansion(f, a);
}

// The downward word shifts act on the pair whose high byte is R[r].
template <int Kind, class F>
KELVO_HOT void Shift16(Machine& m, F& f) {
  Cpu& c = m.cpu;
  const std::uint8_t a = f.Byte();
  const bool down = Kind == kRod || Kind == kBid;
  const bool rotate = Kind == kRod || Kind == kRou;
  const unsigned p = down ? (a - 1u) & 31 : a & 31u;
  const std::uint16_t w = Pair(c, p);
  const std::uint16_t in = rotate && CarryIn(c) ? (down ? 0x8000 : 0x0001) : 0;
  const std::uint16_t res = down ? Word((w >> 1) | in) : Word((w << 1) | in);
  SetPair(c, p, res);
  SetFlags(c, (down ? WordLowRule(res) : WordHighRule(res)) | Carry(down ? (w & 1) : (w >> 15)));
  f.AddCycles(11);
  JumpExpansion(f, a);
}

enum DigitKind { kDid, kDiu, kByd, kByu };

template <int Kind, class F>
KELVO_HOT void Digit8(Machine& m, F& f) {
  Cpu& c = m.cpu;
  const std::uint8_t a = f.Byte();
  std::uint8_t& x = Reg(c, a);
  if constexpr (Kind == kDid) x = x >> 4;
  else if constexpr (Kind == kDiu) x = Lo(x << 4);
  else x = 0;  // byd and byu both clear the register
  SetFlags(c, ByteRule(x));
  f.AddCycles(3);
  JumpExpansion(f, a);
}

template <int Kind, class F>
KELVO_HOT void Digit16(Machine& m, F& f) {
  Cpu& c = m.cpu;
  const std::uint8_t a = f.Byte();
  const unsigned r = a & 31;
  if constexpr (Kind == kDid) {
    const std::uint16_t w = Word(Pair(c, r - 1) >> 4);
    SetPair(c, r - 1, w);
    SetFlags(c, WordLowRule(w));
  } else if constexpr (Kind == kDiu) {
    const std::uint16_t w = Word(Pair(c, r) << 4);
    SetPair(c, r, w);
    SetFlags(c, WordHighRule(w));
  } else {
    const unsigned to = Kind == kByd ? r - 1 : r + 1;
    const std::uint8_t moved = Reg(c, r);
    Reg(c, to) = moved;
    Reg(c, r) = 0;
    SetFlags(c, ByteRule(moved));
  }
  f.AddCycles(11);
  JumpExpansion(f, a);
}

// Multi-byte digit and byte shifts: didm and bydm walk down from R[r] (the
// most significant byte), dium and byum walk up from R[r] (the least).
template <int Kind, class F>
KELVO_HOT void DigitMulti(Machine& m, F& f) {
  Cpu& c = m.cpu;
  const std::uint8_t a = f.Byte();
  const int n = CountOf(f.Byte());
  const bool down = Kind == kDid || Kind == kByd;
  std::uint8_t prev = 0, last = 0, any = 0;
  for (int i = 0; i < n; ++i) {
    std::uint8_t& x = Reg(c, down ? a - i : a + i);
    const std::uint8_t old = x;
    if constexpr (Kind == kDid) x = static_cast<std::uint8_t>((old >> 4) | Lo(prev << 4));
    else if constexpr (Kind == kDiu) x = static_cast<std::uint8_t>(Lo(old << 4) | (prev >> 4));
    else x = prev;
    prev = old;
    last = x;
    any |= x;
  }
  SetFlags(c, LastByteRule(last) | Bit(any != 0, kFlagNZ));
  f.AddCycles(5 * n - 2);
}

// Sub-dispatch: bits 5-6 of the operand byte, looked at before it is taken,
// choose one of four handlers of a family.
template <template <int, class> class Family, class F>
KELVO_HOT void SubDispatch(Machine& m, F& f) {
  switch ((f.Peek(1) >> 5) & 3) {
    case 0: return Family<0, F>::Run(m, f);
    case 1: return Family<1, F>::Run(m, f);
    case 2: return Family<2, F>::Run(m, f);
    default: return Family<3, F>::Run(m, f);
  }
}
template <int K, class F>
struct Shift8Family {  // rod rou bid biu
  KELVO_HOT static void Run(Machine& m, F& f) { Shift8<K>(m, f); }
};
template <int K, class F>
struct Digit8Family {  // did diu byd byu
  KELVO_HOT static void Run(Machine& m, F& f) { Digit8<K>(m, f); }
};
template <int K, class F>
struct Shift16Family {  // rodw rouw bidw biuw
  KELVO_HOT static void Run(Machine& m, F& f) { Shift16<K>(m, f); }
};
template <int K, class F>
struct Digit16Family {  // didw diuw bydw byuw
  KELVO_HOT static void Run(Machine& m, F& f) { Digit16<K>(m, f); }
};
template <int K, class F>
struct DigitMultiFamily {  // didm dium bydm byum
  KELVO_HOT static void Run(Machine& m, F& f) { DigitMulti<K>(m, f); }
};

// ---------------------------------------------------------------------------
// Loads and stores.

// 10, 11 (st, ld) and 90, 91 (stw, ldw) at the address in a register pair.
template <std::uint8_t Op, class F>
KELVO_HOT void PairLoadStore(Machine& m, F& f) {
  Cpu& c = m.cpu;
  const std::uint8_t a = f.Byte();
  const std::uint16_t addr = Pair(c, SecondReg(m.cpu, f, a));
  constexpr bool load = Op & 1;
  constexpr int bytes = (Op & 0x80) ? 2 : 1;
  const BankAccess mem = DataBank(m, IxBank(c));
  for (int i = 0; i < bytes; ++i) {
    const std::uint16_t at = Word(addr + i);
    if constexpr (load) Reg(c, a + i) = mem.Read(at);
    else mem.Write(at, Reg(c, a + i));
  }
  f.AddCycles(bytes == 1 ? 8 : 11);
  JumpExpansion(f, a);
}

// 50 (st) and D0 (stw): an immediate to the address in the pair named by SX,
// SY or SZ.
template <std::uint8_t Op, class F>
KELVO_HOT void StoreImmediate(Machine& m, F& f) {
  Cpu& c = m.cpu;
  const std::uint8_t a = f.Byte();
  const unsigned x = SpecificIndex(c, a >> 5) & 31;
  constexpr bool word = Op & 0x80;
  const std::uint16_t v = word ? WordImmediate(f) : f.Byte();
  const std::uint16_t addr = Pair(c, x);
  const BankAccess mem = DataBank(m, IxBank(c));
  mem.Write(addr, Lo(v));
  if constexpr (word) mem.Write(Word(addr + 1), Lo(v >> 8));
  f.AddCycles(word ? 11 : 8);
}

// 51 (ld) and D1 (ldw): register or pair from an immediate.
template <std::uint8_t Op, class F>
KELVO_HOT void LoadImmediate(Machine& m, F& f) {
  Cpu& c = m.cpu;
  const std::uint8_t a = f.Byte();
  if constexpr (Op & 0x80) {
    SetPair(c, a, WordImmediate(f));
    f.AddCycles(11);
  } else {
    Reg(c, a) = f.Byte();
    f.AddCycles(8);
  }
}

// Indexed byte, word and multi-byte access at IX/IZ + offset. Mode (opcode
// bits 1-2): 0 plain (index restored), 1 post-increment, 2 decrement. The
// index register is worked on in a copy and stored at the end.
template <std::uint8_t Op>
KELVO_HOT void AccessIndexed(Cpu& c, const BankAccess& mem, std::uint16_t at, unsigned reg) {
  if constexpr (Op & 0x08) Reg(c, reg) = mem.Read(at);
  else mem.Write(at, Reg(c, reg));
}

// The same for n bytes at once: cell p[i * step] with register reg + i * step
// (the register number wraps modulo 32).
template <bool Load>
KELVO_HOT void AccessCells(Cpu& c, std::uint8_t* p, unsigned reg, int step, int n) {
  for (int i = 0; i < n; ++i) {
    if constexpr (Load) Reg(c, reg + i * step) = p[i * step];
    else p[i * step] = Reg(c, reg + i * step);
  }
}

template <std::uint8_t Op, class F>
KELVO_HOT void IndexedByte(Machine& m, F& f) {
  Cpu& c = m.cpu;
  const std::uint8_t a = f.Byte();
  std::uint16_t off;
  if constexpr (Op & 0x40) off = f.Byte();
  else off = c.R[SecondReg(m.cpu, f, a)];
  const std::uint16_t old = IndexReg<Op>(c);
  const std::uint16_t x = Word(old + SignedOffset(a, off));
  AccessIndexed<Op>(c, DataBank(m, IndexBank<Op>(c)), x, a);
  constexpr int mode = (Op >> 1) & 3;
  if constexpr (mode != 0) IndexReg<Op>(c) = mode == 1 ? Word(x + 1) : x;
  f.AddCycles(mode == 2 ? 6 : 8);
}

template <std::uint8_t Op, class F>
KELVO_HOT void IndexedWord(Machine& m, F& f) {
  Cpu& c = m.cpu;
  const std::uint8_t a = f.Byte();
  const std::uint16_t off = c.R[SecondReg(m.cpu, f, a)];
  const std::uint16_t old = IndexReg<Op>(c);
  std::uint16_t x = Word(old + SignedOffset(a, off));
  const BankAccess mem = DataBank(m, IndexBank<Op>(c));
  constexpr int mode = (Op >> 1) & 3;
  constexpr bool load = Op & 0x08;
  if constexpr (mode == 2) {
    if (std::uint8_t* const p = !F::kShortcuts ? nullptr : load ? mem.ReadSpanDown(x, 2) : mem.WriteSpanDown(x, 2)) {
      AccessCells<load>(c, p + 1, a, -1, 2);
    } else {
      AccessIndexed<Op>(c, mem, x, a);
      AccessIndexed<Op>(c, mem, Word(x - 1), a - 1u);
    }
    x = Word(x - 1);
  } else {
    if (std::uint8_t* const p = !F::kShortcuts ? nullptr : load ? mem.ReadSpan(x, 2) : mem.WriteSpan(x, 2)) {
      AccessCells<load>(c, p, a, 1, 2);
    } else {
      AccessIndexed<Op>(c, mem, x, a);
      AccessIndexed<Op>(c, mem, Word(x + 1), a + 1u);
    }
    x = Word(x + 2);
  }
  if constexpr (mode != 0) IndexReg<Op>(c) = x;
  f.AddCycles(mode == 2 ? 9 : 11);
}

template <std::uint8_t Op, class F>
KELVO_HOT void IndexedMulti(Machine& m, F& f) {
  Cpu& c = m.cpu;
  const std::uint8_t a = f.Byte();
  const std::uint8_t cnt = f.Byte();
  const int n = CountOf(cnt);
  const std::uint16_t off = c.R[SecondRegMulti(c, a, cnt)];
  const std::uint16_t old = IndexReg<Op>(c);
  std::uint16_t x = Word(old + SignedOffset(a, off));
  const BankAccess mem = DataBank(m, IndexBank<Op>(c));
  constexpr int mode = (Op >> 1) & 3;
  constexpr bool load = Op & 0x08;
  if constexpr (mode == 2) {
    if (std::uint8_t* const p = !F::kShortcuts ? nullptr : load ? mem.ReadSpanDown(x, n) : mem.WriteSpanDown(x, n)) {
      AccessCells<load>(c, p + (n - 1), a, -1, n);
      x = Word(x - (n - 1));
    } else {
      for (int i = 0; i < n; ++i) {
        AccessIndexed<Op>(c, mem, x, a - i);
        x = Word(x - 1);
      }
      x = Word(x + 1);
    }
  } else {
    if (std::uint8_t* const p = !F::kShortcuts ? nullptr : load ? mem.ReadSpan(x, n) : mem.WriteSpan(x, n)) {
      AccessCells<load>(c, p, a, 1, n);
      x = Word(x + n);
    } else {
      for (int i = 0; i < n; ++i) {
        AccessIndexed<Op>(c, mem, x, a + i);
        x = Word(x + 1);
      }
    }
  }
  if constexpr (mode != 0) IndexReg<Op>(c) = x;
  f.AddCycles(3 * n + (mode == 2 ? 3 : 5));
}

// ---------------------------------------------------------------------------
// Stacks: even opcodes SS, odd US.

template <std::uint8_t Op, class F>
KELVO_HOT void PushByte(Machine& m, F& f) {
  const std::uint8_t a = f.Byte();
  std::uint16_t sp = StackReg<Op>(m.cpu);
  Push(StackAccess(m), sp, Reg(m.cpu, a));
  StackReg<Op>(m.cpu) = sp;
  f.AddCycles(9);
}
template <std::uint8_t Op, class F>
KELVO_HOT void PopByte(Machine& m, F& f) {
  const std::uint8_t a = f.Byte();
  std::uint16_t sp = StackReg<Op>(m.cpu);
  Reg(m.cpu, a) = Pop(StackAccess(m), sp);
  StackReg<Op>(m.cpu) = sp;
  f.AddCycles(11);
}
template <std::uint8_t Op, class F>
KELVO_HOT void PushWord(Machine& m, F& f) {
  const std::uint8_t a = f.Byte();
  const BankAccess stack = StackAccess(m);
  std::uint16_t sp = StackReg<Op>(m.cpu);
  if (std::uint8_t* const p = F::kShortcuts ? stack.WriteSpanDown(Word(sp - 1), 2) : nullptr) {
    AccessCells<false>(m.cpu, p + 1, a, -1, 2);
    sp = Word(sp - 2);
  } else {
    Push(stack, sp, Reg(m.cpu, a));
    Push(stack, sp, Reg(m.cpu, a - 1u));
  }
  StackReg<Op>(m.cpu) = sp;
  f.AddCycles(12);
}
template <std::uint8_t Op, class F>
KELVO_HOT void PopWord(Machine& m, F& f) {
  const std::uint8_t a = f.Byte();
  const BankAccess stack = StackAccess(m);
  std::uint16_t sp = StackReg<Op>(m.cpu);
  if (std::uint8_t* const p = F::kShortcuts ? stack.ReadSpan(sp, 2) : nullptr) {
    AccessCells<true>(m.cpu, p, a, 1, 2);
    sp = Word(sp + 2);
  } else {
    Reg(m.cpu, a) = Pop(stack, sp);
    Reg(m.cpu, a + 1u) = Pop(stack, sp);
  }
  StackReg<Op>(m.cpu) = sp;
  f.AddCycles(14);
}
template <std::uint8_t Op, class F>
KELVO_HOT void PushMulti(Machine& m, F& f) {
  const std::uint8_t a = f.Byte();
  const int n = CountOf(f.Byte());
  const BankAccess stack = StackAccess(m);
  std::uint16_t sp = StackReg<Op>(m.cpu);
  if (std::uint8_t* const p = F::kShortcuts ? stack.WriteSpanDown(Word(sp - 1), n) : nullptr) {
    AccessCells<false>(m.cpu, p + (n - 1), a, -1, n);
    sp = Word(sp - n);
  } else {
    for (int i = 0; i < n; ++i) Push(stack, sp, Reg(m.cpu, a - i));
  }
  StackReg<Op>(m.cpu) = sp;
  f.AddCycles(3 * n + 3);
}
template <std::uint8_t Op, class F>
KELVO_HOT void PopMulti(Machine& m, F& f) {
  const std::uint8_t a = f.Byte();
  const int n = CountOf(f.Byte());
  const BankAccess stack = StackAccess(m);
  std::uint16_t sp = StackReg<Op>(m.cpu);
  if (std::uint8_t* const p = F::kShortcuts ? stack.ReadSpan(sp, n) : nullptr) {
    AccessCells<true>(m.cpu, p, a, 1, n);
    sp = Word(sp + n);
  } else {
    for (int i = 0; i < n; ++i) Reg(m.cpu, a + i) = Pop(stack, sp);
  }
  StackReg<Op>(m.cpu) = sp;
  f.AddCycles(3 * n + 5);
}

// ---------------------------------------------------------------------------
// Jumps, calls and returns. The condition is tested after all operand bytes
// have been taken.

template <std::uint8_t Op, class F>
KELVO_HOT void JumpAbsolute(Machine& m, F& f) {
  const std::uint16_t nn = JumpAddress(f);
  if (Condition(m.cpu.F, Op)) f.JumpTo(nn);
  f.AddCycles(3);
}

template <std::uint8_t Op, class F>
KELVO_HOT void JumpRelative(Machine& m, F& f) {
  const std::uint16_t t = RelativeTarget(f);
  if (Condition(m.cpu.F, Op)) f.JumpTo(t);
  f.AddCycles(3);
}

// Saves the address of the instruction's last byte; rtn adds 1. That is the
// address before PC, except in wide memory when the last byte taken began a
// word (a trp: opcode and pad), whose address is still PC.
template <class F>
KELVO_HOT void CallTo(Machine& m, F& f, std::uint16_t target) {
  Cpu& c = m.cpu;
  const bool lastByteInWordAtPc = f.Wide() && (f.Pos() & 1);
  const std::uint16_t saved = Word(f.Pc() - (lastByteInWordAtPc ? 0 : 1));
  const BankAccess stack = StackAccess(m);
  std::uint16_t sp = c.SS;
  if (std::uint8_t* const p = F::kShortcuts ? stack.WriteSpanDown(Word(sp - 1), 2) : nullptr) {
    p[1] = static_cast<std::uint8_t>(saved >> 8);
    p[0] = Lo(saved);
    sp = Word(sp - 2);
  } else {
    Push(stack, sp, static_cast<std::uint8_t>(saved >> 8));
    Push(stack, sp, Lo(saved));
  }
  c.SS = sp;
  f.JumpTo(target);
}

template <std::uint8_t Op, class F>
KELVO_HOT void Call(Machine& m, F& f) {
  const std::uint16_t nn = JumpAddress(f);
  f.AddCycles(3);
  if (Condition(m.cpu.F, Op)) {
    CallTo(m, f, nn);
    f.AddCycles(6);
  }
}

template <std::uint8_t Op, class F>
KELVO_HOT void Return(Machine& m, F& f) {
  Cpu& c = m.cpu;
  f.AddCycles(3);
  if (Condition(c.F, Op)) {
    const BankAccess stack = StackAccess(m);
    std::uint16_t sp = c.SS;
    std::uint8_t lo, hi;
    if (const std::uint8_t* const p = F::kShortcuts ? stack.ReadSpan(sp, 2) : nullptr) {
      lo = p[0];
      hi = p[1];
      sp = Word(sp + 2);
    } else {
      lo = Pop(stack, sp);
      hi = Pop(stack, sp);
    }
    c.SS = sp;
    f.JumpTo(Word((lo | (hi << 8)) + 1));
    f.AddCycles(8);
  }
}

template <class F>
KELVO_HOT void Trap(Machine& m, F& f) {
  CallTo(m, f, 0x0022);
  f.AddCycles(9);
}

template <class F>
KELVO_HOT void JumpPair(Machine& m, F& f) {
  const std::uint8_t a = f.Byte();
  f.JumpTo(Pair(m.cpu, a));
  f.AddCycles(5);
}

template <class F>
KELVO_HOT void JumpIndirect(Machine& m, F& f) {
  Cpu& c = m.cpu;
  const std::uint8_t a = f.Byte();
  const std::uint16_t addr = Pair(c, a);
  const BankAccess mem = DataBank(m, IxBank(c));
  const std::uint8_t lo = mem.Read(addr);
  const std::uint8_t hi = mem.Read(Word(addr + 1));
  f.JumpTo(Word(lo | (hi << 8)));
  f.AddCycles(5);
}

// ---------------------------------------------------------------------------
// Block moves (IX to IZ, until IX = IY) and searches (at IX, until the key or
// IY). Even opcodes step up, odd down. The pointers stop on the last byte
// handled; a start beyond IY runs until IX wraps round to it. IX and IZ are
// worked on in copies (no memory access changes them).

enum BlockKind { kMove, kMoveUntil, kSearch };

template <std::uint8_t Op, int Kind, class F>
KELVO_HOT void Block(Machine& m, F& f) {
  Cpu& c = m.cpu;
  int key = -1;
  if constexpr (Kind == kMoveUntil || (Kind == kSearch && !(Op & 0x80))) key = f.Byte();
  if constexpr (Kind == kSearch && (Op & 0x80)) key = Reg(c, f.Byte());
  const std::uint16_t step = (Op & 1) ? 0xFFFF : 1;
  const BankAccess from = DataBank(m, IxBank(c));
  const BankAccess to = DataBank(m, IzBank(c));
  std::uint16_t ix = c.IX, iz = c.IZ;
  const std::uint16_t iy = c.IY;
  std::uint8_t b = 0;
  int bytes = 0;
  for (;;) {
    b = from.Read(ix);
    if constexpr (Kind != kSearch) to.Write(iz, b);
    ++bytes;
    if (Kind != kMove && b == key) break;
    if (ix == iy) break;
    ix = Word(ix + step);
    if constexpr (Kind != kSearch) iz = Word(iz + step);
  }
  c.IX = ix;
  c.IZ = iz;
  if constexpr (Kind != kMove) SetFlags(c, ByteRule(Lo(b - key)) | Carry(b < key));
  f.AddCycles(6 * bytes + 3);
}

// ---------------------------------------------------------------------------
// Moves between the main register file and the other registers. Register
// index = opcode bit 0 * 4 + operand bits 5-6.

template <std::uint8_t Op>
unsigned RegisterIndex(std::uint8_t a) {
  return (Op & 1) * 4u + ((a >> 5) & 3u);
}

void PutRegister8(Machine& m, unsigned index, std::uint8_t v) {
  Cpu& c = m.cpu;
  switch (index) {
    case 0:
      c.PE = v;
      PortUpdate(m);
      break;
    case 1:
      c.PD = v;
      PortUpdate(m);
      break;
    case 2: c.IB = static_cast<std::uint8_t>((c.IB & 0x1F) | (v & 0xE0)); break;
    case 3: c.UA = v; break;
    case 4: c.IA = v; break;
    case 5:
      // Disabling an interrupt drops its request and its service.
      c.IE = v;
      c.IB &= static_cast<std::uint8_t>((v >> 3) | 0xE0);
      c.InService &= static_cast<std::uint8_t>(v >> 3);
      break;
    default: break;  // TM is not writable
  }
}

std::uint8_t GetRegister8(const Cpu& c, unsigned index) {
  switch (index) {
    case 0: return c.PE;
    case 1: return c.PD;
    case 2: return c.IB;
    case 3: return c.UA;
    case 4: return c.IA;
    case 5: return c.IE;
    default: return c.TM;
  }
}

std::uint16_t& Register16(Cpu& c, unsigned index) {
  switch (index) {
    case 0: return c.IX;
    case 1: return c.IY;
    case 2: return c.IZ;
    case 3: return c.US;
    case 4: return c.SS;
    default: return c.KyValue;
  }
}

template <std::uint8_t Op, class F>
KELVO_HOT void PutSpecial(Machine& m, F& f) {  // pst
  const std::uint8_t a = f.Byte();
  constexpr bool immediate = Op & 0x40;
  const std::uint8_t v = immediate ? f.Byte() : Reg(m.cpu, a);
  PutRegister8(m, RegisterIndex<Op>(a), v);
  f.AddCycles(3);
  if constexpr (!immediate) JumpExpansion(f, a);
}

template <std::uint8_t Op, class F>
KELVO_HOT void GetSpecial(Machine& m, F& f) {  // gst
  const std::uint8_t a = f.Byte();
  Reg(m.cpu, a) = GetRegister8(m.cpu, RegisterIndex<Op>(a));
  f.AddCycles(3);
  JumpExpansion(f, a);
}

template <std::uint8_t Op, class F>
KELVO_HOT void PutRegister(Machine& m, F& f) {  // pre
  Cpu& c = m.cpu;
  const std::uint8_t a = f.Byte();
  constexpr bool immediate = Op & 0x40;
  Register16(c, RegisterIndex<Op>(a)) = immediate ? WordImmediate(f) : Pair(c, a);
  f.AddCycles(8);
  if constexpr (!immediate) JumpExpansion(f, a);
}

template <std::uint8_t Op, class F>
KELVO_HOT void GetRegister(Machine& m, F& f) {  // gre
  Cpu& c = m.cpu;
  const std::uint8_t a = f.Byte();
  const unsigned index = RegisterIndex<Op>(a);
  if (index >= 5)
    c.KyValue = static_cast<std::uint16_t>(ReadKeyMatrix(m.keys, c.IA & 0x0F) | (c.InputLines & 0x0F00));
  SetPair(c, a, Register16(c, index));
  f.AddCycles(8);
  JumpExpansion(f, a);
}

template <std::uint8_t Op, class F>
KELVO_HOT void PutIndexSelector(Machine& m, F& f) {  // psr
  const std::uint8_t a = f.Byte();
  constexpr bool immediate = Op & 0x40;
  SpecificIndex(m.cpu, a >> 5) = immediate ? (a & 0x1F) : (Reg(m.cpu, a) & 0x1F);
  f.AddCycles(3);
  if constexpr (!immediate) JumpExpansion(f, a);
}

template <class F>
KELVO_HOT void GetIndexSelector(Machine& m, F& f) {  // gsr
  const std::uint8_t a = f.Byte();
  Reg(m.cpu, a) = SpecificIndex(m.cpu, a >> 5);
  f.AddCycles(3);
  JumpExpansion(f, a);
}

// ppo / pfl by operand bit 6: LcdControl, or flag bits 4-7.
template <std::uint8_t Op, class F>
KELVO_HOT void PutPortOrFlags(Machine& m, F& f) {
  Cpu& c = m.cpu;
  const std::uint8_t a = f.Byte();
  constexpr bool immediate = Op & 0x40;
  const std::uint8_t v = immediate ? f.Byte() : Reg(c, a);
  if (a & 0x40) c.F = static_cast<std::uint8_t>((c.F & 0x0F) | (v & 0xF0));
  else m.lcd.LcdControl = v;
  f.AddCycles(3);
  if constexpr (!immediate) JumpExpansion(f, a);
}

// gpo / gfl (and the pair forms) by operand bit 6: port pins, or F.
template <std::uint8_t Op, class F>
KELVO_HOT void GetPortOrFlags(Machine& m, F& f) {
  Cpu& c = m.cpu;
  const std::uint8_t a = f.Byte();
  const std::uint8_t v = (a & 0x40) ? c.F : PortPins(m);
  Reg(c, a) = v;
  constexpr bool pair = Op & 0x80;
  if constexpr (pair) Reg(c, a + 1u) = v;
  f.AddCycles(pair ? 8 : 3);
  JumpExpansion(f, a);
}

// ---------------------------------------------------------------------------
// LCD transfers: every instruction begins a new command; a byte travels as two
// nibbles, low first.

std::uint8_t LcdByte(Machine& m, std::uint8_t v) {
  const std::uint8_t x = LcdAccess(m.lcd, v & 0x0F);
  const std::uint8_t y = LcdAccess(m.lcd, v >> 4);
  return Lo(x | (y << 4));
}

template <std::uint8_t Op, class F>
KELVO_HOT void LcdRegisters(Machine& m, F& f) {  // stl ldl stlw ldlw
  Cpu& c = m.cpu;
  const std::uint8_t a = f.Byte();
  constexpr int bytes = (Op & 0x80) ? 2 : 1;
  LcdBeginTransfer(m.lcd);
  for (int i = 0; i < bytes; ++i) {
    if constexpr (Op & 1) Reg(c, a + i) = LcdByte(m, 0);
    else LcdByte(m, Reg(c, a + i));
  }
  f.AddCycles(bytes == 1 ? 11 : 19);
  JumpExpansion(f, a);
}

template <class F>
KELVO_HOT void LcdImmediate(Machine& m, F& f) {  // 52 stl
  const std::uint8_t v = f.Byte();
  LcdBeginTransfer(m.lcd);
  LcdByte(m, v);
  f.AddCycles(12);
}

template <std::uint8_t Op, class F>
KELVO_HOT void LcdMulti(Machine& m, F& f) {  // stlm ldlm
  Cpu& c = m.cpu;
  const std::uint8_t a = f.Byte();
  const int n = CountOf(f.Byte());
  LcdBeginTransfer(m.lcd);
  for (int i = 0; i < n; ++i) {
    if constexpr (Op & 1) Reg(c, a + i) = LcdByte(m, 0);
    else LcdByte(m, Reg(c, a + i));
  }
  f.AddCycles(8 * n + 3);
}

// ---------------------------------------------------------------------------
// Processor control.

template <class F>
KELVO_HOT void ClearTimer(Machine& m, F& f) {
  m.cpu.TM = 0;
  f.AddCycles(3);
}

template <int SlowShift, class F>
KELVO_HOT void SetSpeed(Machine& m, F& f) {  // fst (0), slw (4)
  m.cpu.SlowShift = SlowShift;
  f.AddCycles(3);
}

template <class F>
KELVO_HOT void CancelInterrupt(Machine& m, F& f) {
  CancelHighestInterrupt(m.cpu);
  f.AddCycles(3);
}

template <class F>
KELVO_HOT void ReturnFromInterrupt(Machine& m, F& f) {
  Cpu& c = m.cpu;
  const std::uint8_t lo = Pop(m, c.SS);
  const std::uint8_t hi = Pop(m, c.SS);
  f.JumpTo(Word(lo | (hi << 8)));
  CancelHighestInterrupt(c);
  f.AddCycles(11 + ((c.UA & 3) ? 1 : 0));
}

template <class F>
KELVO_HOT void Off(Machine& m, F& f) {
  PowerOff(m);
  f.JumpTo(0x0010);
  f.AddCycles(3);
}

// ---------------------------------------------------------------------------
// The first-byte table: the handler of each opcode, at compile time.

template <std::uint8_t Op, class F>
KELVO_HOT void Execute(Machine& m, F& f) {
  constexpr int lo = Op & 0x0F;
  if constexpr (Op == 0x03 || Op == 0x43 || Op == 0x83 || Op == 0xC3) Nop(m, f);  // ldc family
  else if constexpr (Op < 0x10 || (Op >= 0x40 && Op < 0x50)) Alu8<Op>(m, f);
  else if constexpr (Op == 0x10 || Op == 0x11 || Op == 0x90 || Op == 0x91) PairLoadStore<Op>(m, f);
  else if constexpr (Op == 0x12 || Op == 0x13 || Op == 0x92 || Op == 0x93) LcdRegisters<Op>(m, f);
  else if constexpr (Op == 0x14 || Op == 0x54) PutPortOrFlags<Op>(m, f);
  else if constexpr (Op == 0x15 || Op == 0x55) PutIndexSelector<Op>(m, f);
  else if constexpr (Op == 0x16 || Op == 0x17 || Op == 0x56 || Op == 0x57) PutSpecial<Op>(m, f);
  else if constexpr (Op == 0x18) SubDispatch<Shift8Family>(m, f);
  else if constexpr (Op == 0x1A) SubDispatch<Digit8Family>(m, f);
  else if constexpr (Op == 0x1B) CmpInv8(m, f);
  else if constexpr (Op == 0x1C || Op == 0x9C) GetPortOrFlags<Op>(m, f);
  else if constexpr (Op == 0x1D) GetIndexSelector(m, f);
  else if constexpr (Op == 0x1E || Op == 0x1F) GetSpecial<Op>(m, f);
  else if constexpr (Op == 0x26 || Op == 0x27) PushByte<Op>(m, f);
  else if constexpr (Op == 0x2E || Op == 0x2F) PopByte<Op>(m, f);
  else if constexpr ((Op >= 0x20 && Op < 0x30) || (Op >= 0x60 && Op < 0x70 && (lo & 6) != 6))
    IndexedByte<Op>(m, f);
  else if constexpr (Op >= 0x30 && Op < 0x38) JumpAbsolute<Op>(m, f);
  else if constexpr ((Op >= 0x38 && Op < 0x40) || (Op >= 0x78 && Op < 0x80)) MemAlu8<Op>(m, f);
  else if constexpr (Op == 0x50 || Op == 0xD0) StoreImmediate<Op>(m, f);
  else if constexpr (Op == 0x51 || Op == 0xD1) LoadImmediate<Op>(m, f);
  else if constexpr (Op == 0x52) LcdImmediate(m, f);
  else if constexpr (Op == 0x58 || Op == 0x59) Block<Op, kMoveUntil>(m, f);
  else if constexpr (Op == 0x5C || Op == 0x5D || Op == 0xDC || Op == 0xDD) Block<Op, kSearch>(m, f);
  else if constexpr (Op == 0xD8 || Op == 0xD9) Block<Op, kMove>(m, f);
  else if constexpr (Op >= 0x70 && Op < 0x78) Call<Op>(m, f);
  else if constexpr (Op >= 0x80 && Op < 0x90) Alu16<Op>(m, f);
  else if constexpr (Op == 0x96 || Op == 0x97 || Op == 0xD6 || Op == 0xD7) PutRegister<Op>(m, f);
  else if constexpr (Op == 0x98) SubDispatch<Shift16Family>(m, f);
  else if constexpr (Op == 0x9A) SubDispatch<Digit16Family>(m, f);
  else if constexpr (Op == 0x9B) CmpInv16(m, f);
  else if constexpr (Op == 0x9E || Op == 0x9F) GetRegister<Op>(m, f);
  else if constexpr (Op == 0xA6 || Op == 0xA7) PushWord<Op>(m, f);
  else if constexpr (Op == 0xAE || Op == 0xAF) PopWord<Op>(m, f);
  else if constexpr (Op >= 0xA0 && Op < 0xB0) IndexedWord<Op>(m, f);
  else if constexpr (Op >= 0xB0 && Op < 0xB8) JumpRelative<Op>(m, f);
  else if constexpr (Op >= 0xB8 && Op < 0xC0) MemAlu16<Op>(m, f);
  else if constexpr (Op >= 0xC0 && Op < 0xD0) AluMulti<Op>(m, f);
  else if constexpr (Op == 0xD2 || Op == 0xD3) LcdMulti<Op>(m, f);
  else if constexpr (Op == 0xDA) SubDispatch<DigitMultiFamily>(m, f);
  else if constexpr (Op == 0xDB) CmpInvMulti(m, f);
  else if constexpr (Op == 0xDE) JumpPair(m, f);
  else if constexpr (Op == 0xDF) JumpIndirect(m, f);
  else if constexpr (Op == 0xE6 || Op == 0xE7) PushMulti<Op>(m, f);
  else if constexpr (Op == 0xEE || Op == 0xEF) PopMulti<Op>(m, f);
  else if constexpr (Op >= 0xE0 && Op < 0xF0) IndexedMulti<Op>(m, f);
  else if constexpr (Op >= 0xF0 && Op < 0xF8) Return<Op>(m, f);
  else if constexpr (Op == 0xF9) ClearTimer(m, f);
  else if constexpr (Op == 0xFA) SetSpeed<0>(m, f);
  else if constexpr (Op == 0xFB) SetSpeed<4>(m, f);
  else if constexpr (Op == 0xFC) CancelInterrupt(m, f);
  else if constexpr (Op == 0xFD) ReturnFromInterrupt(m, f);
  else if constexpr (Op == 0xFE) Off(m, f);
  else if constexpr (Op == 0xFF) Trap(m, f);
  else Nop(m, f);  // F8 nop and the undefined opcodes
}

// The table's entries: the handlers on the processor's own fetch state.
template <std::uint8_t Op>
void TableEntry(Machine& m) {
  MemoryFetch f{m};
  Execute<Op>(m, f);
}

template <std::size_t... I>
constexpr std::array<Handler, 256> MakeFirstByteTable(std::index_sequence<I...>) {
  return {&TableEntry<static_cast<std::uint8_t>(I)>...};
}

// The fast table's entries: the handlers on RegisterFetch.
template <std::uint8_t Op, bool Wide>
int FastEntry(Machine& m, std::uint32_t bytes) {
  RegisterFetch<Wide> f{bytes, &m.cpu.PC};
  Execute<Op>(m, f);
  return f.Commit(m.cpu);
}

template <std::size_t... I>
constexpr std::array<FastHandler, 512> MakeFastTable(std::index_sequence<I...>) {
  return {&FastEntry<static_cast<std::uint8_t>(I & 0xFF), (I >= 256)>...};
}

// The instructions that may change what the steady loop keeps unchanged:
// pst (UA, IB, IE, the port), fst and slw (slow mode), cani and rtni (the
// interrupts in service), off (halt).
constexpr bool LeavesSteadyLoop(std::uint8_t op) {
  return op == 0x16 || op == 0x17 || op == 0x56 || op == 0x57 || (op >= 0xFA && op <= 0xFE);
}

// Their entry in the steady loop's table: nothing is done, the loop ends and
// the instruction runs as an ordinary step.
int LeaveSteadyLoop(Machine&, std::uint32_t) { return kLeaveSteadyLoop; }

template <std::size_t... I>
constexpr std::array<FastHandler, 512> MakeSteadyTable(std::index_sequence<I...>) {
  return {(LeavesSteadyLoop(I & 0xFF) ? &LeaveSteadyLoop : &FastEntry<static_cast<std::uint8_t>(I & 0xFF), (I >= 256)>)...};
}

}  // namespace

constinit const std::array<Handler, 256> kFirstByteTable = MakeFirstByteTable(std::make_index_sequence<256>{});
constinit const std::array<FastHandler, 512> kFastTable = MakeFastTable(std::make_index_sequence<512>{});
constinit const std::array<FastHandler, 512> kSteadyTable = MakeSteadyTable(std::make_index_sequence<512>{});

int RunInstructionSlow(Machine& m) {
  const Fetched f = FetchBytes(m);
  return m.cpu.StepCycles = kFastTable[(f.bytes & 0xFF) | (f.width << 8)](m, f.bytes);
}

}  // namespace kelvo
