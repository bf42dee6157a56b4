#include "kelvo/core/Exec.h"

#include <utility>

#include "kelvo/core/Cpu.h"
#include "kelvo/core/Decoder.h"
#include "kelvo/core/Keyboard.h"
#include "kelvo/core/Lcd.h"
#include "kelvo/core/Port.h"

namespace kelvo {

std::uint32_t BcdAdd(std::uint32_t x, std::uint32_t y) {
  std::uint32_t c = (x & 0x0F) + (y & 0x0F);
  if (c > 9) c = ((c + 6) & 0x0F) | 0x10;
  c = c + (x & 0xF0) + (y & 0xF0);
  if (c > 0x9F) c = ((c + 0x60) & 0xFF) | 0x100;
  return c;
}

std::uint32_t BcdSub(std::uint32_t x, std::uint32_t y) {
  std::uint32_t c = (x & 0x0F) - (y & 0x0F);
  if (c > 9) c = (c - 6) | 0xFFFFFFF0u;
  c = c + (x & 0xF0) - (y & 0xF0);
  if (c > 0x9F) c = (c - 0x60) | 0xFFFFFF00u;
  return c;
}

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

void AddCycles(Cpu& c, int n) { c.StepCycles += n; }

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

void Nop(Machine& m) { AddCycles(m.cpu, 3); }

// ---------------------------------------------------------------------------
// 00-0F, 40-4F: 8-bit register op second register (or immediate).

template <std::uint8_t Op>
void Alu8(Machine& m) {
  Cpu& c = m.cpu;
  const std::uint8_t a = FetchByte(m);
  std::uint8_t src;
  if constexpr (Op & 0x40) src = FetchByte(m);
  else src = c.R[SecondReg(m, a)];
  std::uint8_t& x = Reg(c, a);
  constexpr int kind = Op & 0x0F;
  if constexpr (kind == 0x2) {
    x = src;
  } else if constexpr (kind == 0x0 || kind == 0x8) {
    const std::uint32_t t = x + src;
    SetFlags(c, ByteRule(t) | Carry(t > 0xFF));
    if constexpr (kind == 0x8) x = Lo(t);
  } else if constexpr (kind == 0x1 || kind == 0x9) {
    const std::uint32_t t = Word(x - src);
    SetFlags(c, ByteRule(t) | Carry(t > 0xFF));
    if constexpr (kind == 0x9) x = Lo(t);
  } else if constexpr (kind == 0xA || kind == 0xB) {
    const std::uint32_t t = kind == 0xA ? BcdAdd(x, src) : BcdSub(x, src);
    SetFlags(c, ByteRule(t) | Carry(t > 0xFF));
    x = Lo(t);
  } else {
    const std::uint8_t t = Logic<kind & 3>(x, src);
    SetFlags(c, ByteRule(t) | Carry(LogicCarry<kind & 3>));
    if constexpr (kind >= 0xC) x = t;
  }
  AddCycles(c, 3);
  JumpExpansion(m, a);
}

// 80-8F: 16-bit register-pair forms.
template <std::uint8_t Op>
void Alu16(Machine& m) {
  Cpu& c = m.cpu;
  const std::uint8_t a = FetchByte(m);
  const unsigned r = a & 31;
  const unsigned s = SecondReg(m, a);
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
    constexpr auto bcd = kind == 0xA ? BcdAdd : BcdSub;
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
  AddCycles(c, 8);
  JumpExpansion(m, a);
}

// C0-CF: multi-byte register forms, lowest register first.
template <std::uint8_t Op>
void AluMulti(Machine& m) {
  Cpu& c = m.cpu;
  const std::uint8_t a = FetchByte(m);
  const std::uint8_t cnt = FetchByte(m);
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
      t = sub ? BcdSub(Reg(c, d + i), y) : BcdAdd(Reg(c, d + i), y);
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
  AddCycles(c, 5 * n - 2);
  JumpExpansion(m, a);
}

// 38-3F, 78-7F: memory at IX/IZ + offset op register; bit 1 subtracts, bit 2
// stores.
template <std::uint8_t Op>
void MemAlu8(Machine& m) {
  Cpu& c = m.cpu;
  const std::uint8_t a = FetchByte(m);
  std::uint16_t off;
  if constexpr (Op & 0x40) off = FetchByte(m);
  else off = c.R[SecondReg(m, a)];
  const std::uint16_t addr = Word(IndexReg<Op>(c) + SignedOffset(a, off));
  const std::uint8_t mem = ReadByte(m, IndexBank<Op>(c), addr);
  const std::uint8_t r = Reg(c, a);
  const std::uint32_t t = (Op & 2) ? Word(mem - r) : std::uint32_t(mem + r);
  if constexpr (Op & 4) WriteByte(m, IndexBank<Op>(c), addr, Lo(t));
  SetFlags(c, ByteRule(t) | Carry(t > 0xFF));
  AddCycles(c, 9);
}

// B8-BF: word memory at IX/IZ + register offset op register pair.
template <std::uint8_t Op>
void MemAlu16(Machine& m) {
  Cpu& c = m.cpu;
  const std::uint8_t a = FetchByte(m);
  const unsigned r = a & 31;
  const std::uint16_t off = c.R[SecondReg(m, a)];
  const std::uint8_t bank = IndexBank<Op>(c);
  const std::uint16_t addr = Word(IndexReg<Op>(c) + SignedOffset(a, off));
  const std::uint8_t m0 = ReadByte(m, bank, addr);
  const std::uint8_t m1 = ReadByte(m, bank, Word(addr + 1));
  std::uint32_t e, f;
  if constexpr (Op & 2) {
    e = Word(m0 - Reg(c, r));
    f = Word(m1 - Reg(c, r + 1) - (e > 0xFF));
  } else {
    e = Reg(c, r) + m0;
    f = Reg(c, r + 1) + m1 + (e > 0xFF);
  }
  if constexpr (Op & 4) {
    WriteByte(m, bank, addr, Lo(e));
    WriteByte(m, bank, Word(addr + 1), Lo(f));
  }
  SetFlags(c, LastByteRule(f) | Bit((e | f) != 0, kFlagNZ) | Carry(f > 0xFF));
  AddCycles(c, 15);
}

// ---------------------------------------------------------------------------
// Negation and complement (bit 6 of the operand byte: clear cmp, set inv).

void CmpInv8(Machine& m) {
  Cpu& c = m.cpu;
  const std::uint8_t a = FetchByte(m);
  std::uint8_t& x = Reg(c, a);
  const bool inv = a & 0x40;
  x = inv ? static_cast<std::uint8_t>(~x) : Lo(0u - x);
  SetFlags(c, ByteRule(x) | Carry(inv || x != 0));
  AddCycles(c, 3);
  JumpExpansion(m, a);
}

void CmpInv16(Machine& m) {
  Cpu& c = m.cpu;
  const std::uint8_t a = FetchByte(m);
  const bool inv = a & 0x40;
  const std::uint16_t w = Pair(c, a);
  const std::uint16_t res = inv ? Word(~w) : Word(0u - w);
  SetPair(c, a, res);
  SetFlags(c, WordHighRule(res) | Carry(inv || res != 0));
  AddCycles(c, 8);
  JumpExpansion(m, a);
}

void CmpInvMulti(Machine& m) {
  Cpu& c = m.cpu;
  const std::uint8_t a = FetchByte(m);
  const int n = CountOf(FetchByte(m));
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
  AddCycles(c, 5 * n - 2);
}

// ---------------------------------------------------------------------------
// Shifts. Sub-dispatched on bits 5-6 of the operand byte.

enum ShiftKind { kRod, kRou, kBid, kBiu };

template <int Kind>
void Shift8(Machine& m) {
  Cpu& c = m.cpu;
  const std::uint8_t a = FetchByte(m);
  std::uint8_t& x = Reg(c, a);
  const std::uint8_t v = x;
  const bool down = Kind == kRod || Kind == kBid;
  const bool rotate = Kind == kRod || Kind == kRou;
  const std::uint8_t in = rotate && CarryIn(c) ? (down ? 0x80 : 0x01) : 0;
  x = down ? static_cast<std::uint8_t>((v >> 1) | in) : static_cast<std::uint8_t>((v << 1) | in);
  SetFlags(c, ByteRule(x) | Carry(down ? (v & 1) : (v >> 7)));
  AddCycles(c, 3);
  JumpExpansion(m, a);
}

// The downward word shifts act on the pair whose high byte is R[r].
template <int Kind>
void Shift16(Machine& m) {
  Cpu& c = m.cpu;
  const std::uint8_t a = FetchByte(m);
  const bool down = Kind == kRod || Kind == kBid;
  const bool rotate = Kind == kRod || Kind == kRou;
  const unsigned p = down ? (a - 1u) & 31 : a & 31u;
  const std::uint16_t w = Pair(c, p);
  const std::uint16_t in = rotate && CarryIn(c) ? (down ? 0x8000 : 0x0001) : 0;
  const std::uint16_t res = down ? Word((w >> 1) | in) : Word((w << 1) | in);
  SetPair(c, p, res);
  SetFlags(c, (down ? WordLowRule(res) : WordHighRule(res)) | Carry(down ? (w & 1) : (w >> 15)));
  AddCycles(c, 11);
  JumpExpansion(m, a);
}

enum DigitKind { kDid, kDiu, kByd, kByu };

template <int Kind>
void Digit8(Machine& m) {
  Cpu& c = m.cpu;
  const std::uint8_t a = FetchByte(m);
  std::uint8_t& x = Reg(c, a);
  if constexpr (Kind == kDid) x = x >> 4;
  else if constexpr (Kind == kDiu) x = Lo(x << 4);
  else x = 0;  // byd and byu both clear the register
  SetFlags(c, ByteRule(x));
  AddCycles(c, 3);
  JumpExpansion(m, a);
}

template <int Kind>
void Digit16(Machine& m) {
  Cpu& c = m.cpu;
  const std::uint8_t a = FetchByte(m);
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
  AddCycles(c, 11);
  JumpExpansion(m, a);
}

// Multi-byte digit and byte shifts: didm and bydm walk down from R[r] (the
// most significant byte), dium and byum walk up from R[r] (the least).
template <int Kind>
void DigitMulti(Machine& m) {
  Cpu& c = m.cpu;
  const std::uint8_t a = FetchByte(m);
  const int n = CountOf(FetchByte(m));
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
  AddCycles(c, 5 * n - 2);
}

// Sub-dispatch tables: bits 5-6 of the operand byte, looked at before it is
// taken.
template <const std::array<Handler, 4>& Table>
void SubDispatch(Machine& m) {
  Table[(m.cpu.FetchBuffer[1] >> 5) & 3](m);
}
constexpr std::array<Handler, 4> kShift8{&Shift8<kRod>, &Shift8<kRou>, &Shift8<kBid>, &Shift8<kBiu>};
constexpr std::array<Handler, 4> kDigit8{&Digit8<kDid>, &Digit8<kDiu>, &Digit8<kByd>, &Digit8<kByu>};
constexpr std::array<Handler, 4> kShift16{&Shift16<kRod>, &Shift16<kRou>, &Shift16<kBid>, &Shift16<kBiu>};
constexpr std::array<Handler, 4> kDigit16{&Digit16<kDid>, &Digit16<kDiu>, &Digit16<kByd>, &Digit16<kByu>};
constexpr std::array<Handler, 4> kDigitMulti{&DigitMulti<kDid>, &DigitMulti<kDiu>, &DigitMulti<kByd>,
                                             &DigitMulti<kByu>};

// ---------------------------------------------------------------------------
// Loads and stores.

// 10, 11 (st, ld) and 90, 91 (stw, ldw) at the address in a register pair.
template <std::uint8_t Op>
void PairLoadStore(Machine& m) {
  Cpu& c = m.cpu;
  const std::uint8_t a = FetchByte(m);
  const std::uint16_t addr = Pair(c, SecondReg(m, a));
  constexpr bool load = Op & 1;
  constexpr int bytes = (Op & 0x80) ? 2 : 1;
  for (int i = 0; i < bytes; ++i) {
    const std::uint16_t at = Word(addr + i);
    if constexpr (load) Reg(c, a + i) = ReadByte(m, IxBank(c), at);
    else WriteByte(m, IxBank(c), at, Reg(c, a + i));
  }
  AddCycles(c, bytes == 1 ? 8 : 11);
  JumpExpansion(m, a);
}

// 50 (st) and D0 (stw): an immediate to the address in the pair named by SX,
// SY or SZ.
template <std::uint8_t Op>
void StoreImmediate(Machine& m) {
  Cpu& c = m.cpu;
  const std::uint8_t a = FetchByte(m);
  const unsigned x = SpecificIndex(c, a >> 5) & 31;
  constexpr bool word = Op & 0x80;
  const std::uint16_t v = word ? WordImmediate(m) : FetchByte(m);
  const std::uint16_t addr = Pair(c, x);
  WriteByte(m, IxBank(c), addr, Lo(v));
  if constexpr (word) WriteByte(m, IxBank(c), Word(addr + 1), Lo(v >> 8));
  AddCycles(c, word ? 11 : 8);
}

// 51 (ld) and D1 (ldw): register or pair from an immediate.
template <std::uint8_t Op>
void LoadImmediate(Machine& m) {
  Cpu& c = m.cpu;
  const std::uint8_t a = FetchByte(m);
  if constexpr (Op & 0x80) {
    SetPair(c, a, WordImmediate(m));
    AddCycles(c, 11);
  } else {
    Reg(c, a) = FetchByte(m);
    AddCycles(c, 8);
  }
}

// Indexed byte, word and multi-byte access at IX/IZ + offset. Mode (opcode
// bits 1-2): 0 plain (index restored), 1 post-increment, 2 decrement.
template <std::uint8_t Op>
void IndexedByte(Machine& m) {
  Cpu& c = m.cpu;
  const std::uint8_t a = FetchByte(m);
  std::uint16_t off;
  if constexpr (Op & 0x40) off = FetchByte(m);
  else off = c.R[SecondReg(m, a)];
  std::uint16_t& x = IndexReg<Op>(c);
  const std::uint16_t old = x;
  x = Word(x + SignedOffset(a, off));
  if constexpr (Op & 0x08) Reg(c, a) = ReadByte(m, IndexBank<Op>(c), x);
  else WriteByte(m, IndexBank<Op>(c), x, Reg(c, a));
  constexpr int mode = (Op >> 1) & 3;
  if constexpr (mode == 0) x = old;
  if constexpr (mode == 1) x = Word(x + 1);
  AddCycles(c, mode == 2 ? 6 : 8);
}

template <std::uint8_t Op>
void AccessIndexed(Machine& m, std::uint16_t at, unsigned reg) {
  Cpu& c = m.cpu;
  if constexpr (Op & 0x08) Reg(c, reg) = ReadByte(m, IndexBank<Op>(c), at);
  else WriteByte(m, IndexBank<Op>(c), at, Reg(c, reg));
}

template <std::uint8_t Op>
void IndexedWord(Machine& m) {
  Cpu& c = m.cpu;
  const std::uint8_t a = FetchByte(m);
  const std::uint16_t off = c.R[SecondReg(m, a)];
  std::uint16_t& x = IndexReg<Op>(c);
  const std::uint16_t old = x;
  x = Word(x + SignedOffset(a, off));
  constexpr int mode = (Op >> 1) & 3;
  AccessIndexed<Op>(m, x, a);
  if constexpr (mode == 2) {
    x = Word(x - 1);
    AccessIndexed<Op>(m, x, a - 1u);
  } else {
    AccessIndexed<Op>(m, Word(x + 1), a + 1u);
    x = mode == 0 ? old : Word(x + 2);
  }
  AddCycles(c, mode == 2 ? 9 : 11);
}

template <std::uint8_t Op>
void IndexedMulti(Machine& m) {
  Cpu& c = m.cpu;
  const std::uint8_t a = FetchByte(m);
  const std::uint8_t cnt = FetchByte(m);
  const int n = CountOf(cnt);
  const std::uint16_t off = c.R[SecondRegMulti(c, a, cnt)];
  std::uint16_t& x = IndexReg<Op>(c);
  const std::uint16_t old = x;
  x = Word(x + SignedOffset(a, off));
  constexpr int mode = (Op >> 1) & 3;
  if constexpr (mode == 2) {
    for (int i = 0; i < n; ++i) {
      AccessIndexed<Op>(m, x, a - i);
      x = Word(x - 1);
    }
    x = Word(x + 1);
  } else {
    for (int i = 0; i < n; ++i) {
      AccessIndexed<Op>(m, x, a + i);
      x = Word(x + 1);
    }
    if constexpr (mode == 0) x = old;
  }
  AddCycles(c, 3 * n + (mode == 2 ? 3 : 5));
}

// ---------------------------------------------------------------------------
// Stacks: even opcodes SS, odd US.

template <std::uint8_t Op>
void PushByte(Machine& m) {
  const std::uint8_t a = FetchByte(m);
  Push(m, StackReg<Op>(m.cpu), Reg(m.cpu, a));
  AddCycles(m.cpu, 9);
}
template <std::uint8_t Op>
void PopByte(Machine& m) {
  const std::uint8_t a = FetchByte(m);
  Reg(m.cpu, a) = Pop(m, StackReg<Op>(m.cpu));
  AddCycles(m.cpu, 11);
}
template <std::uint8_t Op>
void PushWord(Machine& m) {
  const std::uint8_t a = FetchByte(m);
  Push(m, StackReg<Op>(m.cpu), Reg(m.cpu, a));
  Push(m, StackReg<Op>(m.cpu), Reg(m.cpu, a - 1u));
  AddCycles(m.cpu, 12);
}
template <std::uint8_t Op>
void PopWord(Machine& m) {
  const std::uint8_t a = FetchByte(m);
  Reg(m.cpu, a) = Pop(m, StackReg<Op>(m.cpu));
  Reg(m.cpu, a + 1u) = Pop(m, StackReg<Op>(m.cpu));
  AddCycles(m.cpu, 14);
}
template <std::uint8_t Op>
void PushMulti(Machine& m) {
  const std::uint8_t a = FetchByte(m);
  const int n = CountOf(FetchByte(m));
  for (int i = 0; i < n; ++i) Push(m, StackReg<Op>(m.cpu), Reg(m.cpu, a - i));
  AddCycles(m.cpu, 3 * n + 3);
}
template <std::uint8_t Op>
void PopMulti(Machine& m) {
  const std::uint8_t a = FetchByte(m);
  const int n = CountOf(FetchByte(m));
  for (int i = 0; i < n; ++i) Reg(m.cpu, a + i) = Pop(m, StackReg<Op>(m.cpu));
  AddCycles(m.cpu, 3 * n + 5);
}

// ---------------------------------------------------------------------------
// Jumps, calls and returns. The condition is tested after all operand bytes
// have been taken.

template <std::uint8_t Op>
void JumpAbsolute(Machine& m) {
  const std::uint16_t nn = JumpAddress(m);
  if (Condition(m.cpu.F, Op)) JumpTo(m.cpu, nn);
  AddCycles(m.cpu, 3);
}

template <std::uint8_t Op>
void JumpRelative(Machine& m) {
  const std::uint16_t t = RelativeTarget(m);
  if (Condition(m.cpu.F, Op)) JumpTo(m.cpu, t);
  AddCycles(m.cpu, 3);
}

// Saves the address of the instruction's last byte; rtn adds 1. That is the
// address before PC, except in wide memory when the last byte taken began a
// word (a trp: opcode and pad), whose address is still PC.
void CallTo(Machine& m, std::uint16_t target) {
  Cpu& c = m.cpu;
  const bool lastByteInWordAtPc = c.WideFetch && (c.FetchPos & 1);
  c.PC = Word(c.PC - (lastByteInWordAtPc ? 0 : 1));
  Push(m, c.SS, static_cast<std::uint8_t>(c.PC >> 8));
  Push(m, c.SS, Lo(c.PC));
  JumpTo(c, target);
}

template <std::uint8_t Op>
void Call(Machine& m) {
  const std::uint16_t nn = JumpAddress(m);
  AddCycles(m.cpu, 3);
  if (Condition(m.cpu.F, Op)) {
    CallTo(m, nn);
    AddCycles(m.cpu, 6);
  }
}

template <std::uint8_t Op>
void Return(Machine& m) {
  Cpu& c = m.cpu;
  AddCycles(c, 3);
  if (Condition(c.F, Op)) {
    const std::uint8_t lo = Pop(m, c.SS);
    const std::uint8_t hi = Pop(m, c.SS);
    JumpTo(c, Word((lo | (hi << 8)) + 1));
    AddCycles(c, 8);
  }
}

void Trap(Machine& m) {
  CallTo(m, 0x0022);
  AddCycles(m.cpu, 9);
}

void JumpPair(Machine& m) {
  const std::uint8_t a = FetchByte(m);
  JumpTo(m.cpu, Pair(m.cpu, a));
  AddCycles(m.cpu, 5);
}

void JumpIndirect(Machine& m) {
  Cpu& c = m.cpu;
  const std::uint8_t a = FetchByte(m);
  const std::uint16_t addr = Pair(c, a);
  const std::uint8_t lo = ReadByte(m, IxBank(c), addr);
  const std::uint8_t hi = ReadByte(m, IxBank(c), Word(addr + 1));
  JumpTo(c, Word(lo | (hi << 8)));
  AddCycles(c, 5);
}

// ---------------------------------------------------------------------------
// Block moves (IX to IZ, until IX = IY) and searches (at IX, until the key or
// IY). Even opcodes step up, odd down. The pointers stop on the last byte
// handled; a start beyond IY runs until IX wraps round to it.

enum BlockKind { kMove, kMoveUntil, kSearch };

template <std::uint8_t Op, int Kind>
void Block(Machine& m) {
  Cpu& c = m.cpu;
  int key = -1;
  if constexpr (Kind == kMoveUntil || (Kind == kSearch && !(Op & 0x80))) key = FetchByte(m);
  if constexpr (Kind == kSearch && (Op & 0x80)) key = Reg(c, FetchByte(m));
  const std::uint16_t step = (Op & 1) ? 0xFFFF : 1;
  std::uint8_t b = 0;
  int bytes = 0;
  for (;;) {
    b = ReadByte(m, IxBank(c), c.IX);
    if constexpr (Kind != kSearch) WriteByte(m, IzBank(c), c.IZ, b);
    ++bytes;
    if (Kind != kMove && b == key) break;
    if (c.IX == c.IY) break;
    c.IX = Word(c.IX + step);
    if constexpr (Kind != kSearch) c.IZ = Word(c.IZ + step);
  }
  if constexpr (Kind != kMove) SetFlags(c, ByteRule(Lo(b - key)) | Carry(b < key));
  AddCycles(c, 6 * bytes + 3);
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

template <std::uint8_t Op>
void PutSpecial(Machine& m) {  // pst
  const std::uint8_t a = FetchByte(m);
  constexpr bool immediate = Op & 0x40;
  const std::uint8_t v = immediate ? FetchByte(m) : Reg(m.cpu, a);
  PutRegister8(m, RegisterIndex<Op>(a), v);
  AddCycles(m.cpu, 3);
  if constexpr (!immediate) JumpExpansion(m, a);
}

template <std::uint8_t Op>
void GetSpecial(Machine& m) {  // gst
  const std::uint8_t a = FetchByte(m);
  Reg(m.cpu, a) = GetRegister8(m.cpu, RegisterIndex<Op>(a));
  AddCycles(m.cpu, 3);
  JumpExpansion(m, a);
}

template <std::uint8_t Op>
void PutRegister(Machine& m) {  // pre
  Cpu& c = m.cpu;
  const std::uint8_t a = FetchByte(m);
  constexpr bool immediate = Op & 0x40;
  Register16(c, RegisterIndex<Op>(a)) = immediate ? WordImmediate(m) : Pair(c, a);
  AddCycles(c, 8);
  if constexpr (!immediate) JumpExpansion(m, a);
}

template <std::uint8_t Op>
void GetRegister(Machine& m) {  // gre
  Cpu& c = m.cpu;
  const std::uint8_t a = FetchByte(m);
  const unsigned index = RegisterIndex<Op>(a);
  if (index >= 5)
    c.KyValue = static_cast<std::uint16_t>(ReadKeyMatrix(m.keys, c.IA & 0x0F) | (c.InputLines & 0x0F00));
  SetPair(c, a, Register16(c, index));
  AddCycles(c, 8);
  JumpExpansion(m, a);
}

template <std::uint8_t Op>
void PutIndexSelector(Machine& m) {  // psr
  const std::uint8_t a = FetchByte(m);
  constexpr bool immediate = Op & 0x40;
  SpecificIndex(m.cpu, a >> 5) = immediate ? (a & 0x1F) : (Reg(m.cpu, a) & 0x1F);
  AddCycles(m.cpu, 3);
  if constexpr (!immediate) JumpExpansion(m, a);
}

void GetIndexSelector(Machine& m) {  // gsr
  const std::uint8_t a = FetchByte(m);
  Reg(m.cpu, a) = SpecificIndex(m.cpu, a >> 5);
  AddCycles(m.cpu, 3);
  JumpExpansion(m, a);
}

// ppo / pfl by operand bit 6: LcdControl, or flag bits 4-7.
template <std::uint8_t Op>
void PutPortOrFlags(Machine& m) {
  Cpu& c = m.cpu;
  const std::uint8_t a = FetchByte(m);
  constexpr bool immediate = Op & 0x40;
  const std::uint8_t v = immediate ? FetchByte(m) : Reg(c, a);
  if (a & 0x40) c.F = static_cast<std::uint8_t>((c.F & 0x0F) | (v & 0xF0));
  else m.lcd.LcdControl = v;
  AddCycles(c, 3);
  if constexpr (!immediate) JumpExpansion(m, a);
}

// gpo / gfl (and the pair forms) by operand bit 6: port pins, or F.
template <std::uint8_t Op>
void GetPortOrFlags(Machine& m) {
  Cpu& c = m.cpu;
  const std::uint8_t a = FetchByte(m);
  const std::uint8_t v = (a & 0x40) ? c.F : PortPins(m);
  Reg(c, a) = v;
  constexpr bool pair = Op & 0x80;
  if constexpr (pair) Reg(c, a + 1u) = v;
  AddCycles(c, pair ? 8 : 3);
  JumpExpansion(m, a);
}

// ---------------------------------------------------------------------------
// LCD transfers: every instruction begins a new command; a byte travels as two
// nibbles, low first.

std::uint8_t LcdByte(Machine& m, std::uint8_t v) {
  const std::uint8_t x = LcdAccess(m.lcd, v & 0x0F);
  const std::uint8_t y = LcdAccess(m.lcd, v >> 4);
  return Lo(x | (y << 4));
}

template <std::uint8_t Op>
void LcdRegisters(Machine& m) {  // stl ldl stlw ldlw
  Cpu& c = m.cpu;
  const std::uint8_t a = FetchByte(m);
  constexpr int bytes = (Op & 0x80) ? 2 : 1;
  LcdBeginTransfer(m.lcd);
  for (int i = 0; i < bytes; ++i) {
    if constexpr (Op & 1) Reg(c, a + i) = LcdByte(m, 0);
    else LcdByte(m, Reg(c, a + i));
  }
  AddCycles(c, bytes == 1 ? 11 : 19);
  JumpExpansion(m, a);
}

void LcdImmediate(Machine& m) {  // 52 stl
  const std::uint8_t v = FetchByte(m);
  LcdBeginTransfer(m.lcd);
  LcdByte(m, v);
  AddCycles(m.cpu, 12);
}

template <std::uint8_t Op>
void LcdMulti(Machine& m) {  // stlm ldlm
  Cpu& c = m.cpu;
  const std::uint8_t a = FetchByte(m);
  const int n = CountOf(FetchByte(m));
  LcdBeginTransfer(m.lcd);
  for (int i = 0; i < n; ++i) {
    if constexpr (Op & 1) Reg(c, a + i) = LcdByte(m, 0);
    else LcdByte(m, Reg(c, a + i));
  }
  AddCycles(c, 8 * n + 3);
}

// ---------------------------------------------------------------------------
// Processor control.

void ClearTimer(Machine& m) {
  m.cpu.TM = 0;
  AddCycles(m.cpu, 3);
}

template <int SlowShift>
void SetSpeed(Machine& m) {  // fst (0), slw (4)
  m.cpu.SlowShift = SlowShift;
  AddCycles(m.cpu, 3);
}

void CancelInterrupt(Machine& m) {
  CancelHighestInterrupt(m.cpu);
  AddCycles(m.cpu, 3);
}

void ReturnFromInterrupt(Machine& m) {
  Cpu& c = m.cpu;
  const std::uint8_t lo = Pop(m, c.SS);
  const std::uint8_t hi = Pop(m, c.SS);
  JumpTo(c, Word(lo | (hi << 8)));
  CancelHighestInterrupt(c);
  AddCycles(c, 11 + ((c.UA & 3) ? 1 : 0));
}

void Off(Machine& m) {
  PowerOff(m);
  AddCycles(m.cpu, 3);
}

// ---------------------------------------------------------------------------
// The first-byte table.

template <std::uint8_t Op>
constexpr Handler HandlerFor() {
  constexpr int lo = Op & 0x0F;
  if constexpr (Op == 0x03 || Op == 0x43 || Op == 0x83 || Op == 0xC3) return &Nop;  // ldc family
  else if constexpr (Op < 0x10 || (Op >= 0x40 && Op < 0x50)) return &Alu8<Op>;
  else if constexpr (Op == 0x10 || Op == 0x11 || Op == 0x90 || Op == 0x91) return &PairLoadStore<Op>;
  else if constexpr (Op == 0x12 || Op == 0x13 || Op == 0x92 || Op == 0x93) return &LcdRegisters<Op>;
  else if constexpr (Op == 0x14 || Op == 0x54) return &PutPortOrFlags<Op>;
  else if constexpr (Op == 0x15 || Op == 0x55) return &PutIndexSelector<Op>;
  else if constexpr (Op == 0x16 || Op == 0x17 || Op == 0x56 || Op == 0x57) return &PutSpecial<Op>;
  else if constexpr (Op == 0x18) return &SubDispatch<kShift8>;
  else if constexpr (Op == 0x1A) return &SubDispatch<kDigit8>;
  else if constexpr (Op == 0x1B) return &CmpInv8;
  else if constexpr (Op == 0x1C || Op == 0x9C) return &GetPortOrFlags<Op>;
  else if constexpr (Op == 0x1D) return &GetIndexSelector;
  else if constexpr (Op == 0x1E || Op == 0x1F) return &GetSpecial<Op>;
  else if constexpr (Op == 0x26 || Op == 0x27) return &PushByte<Op>;
  else if constexpr (Op == 0x2E || Op == 0x2F) return &PopByte<Op>;
  else if constexpr ((Op >= 0x20 && Op < 0x30) || (Op >= 0x60 && Op < 0x70 && (lo & 6) != 6))
    return &IndexedByte<Op>;
  else if constexpr (Op >= 0x30 && Op < 0x38) return &JumpAbsolute<Op>;
  else if constexpr ((Op >= 0x38 && Op < 0x40) || (Op >= 0x78 && Op < 0x80)) return &MemAlu8<Op>;
  else if constexpr (Op == 0x50 || Op == 0xD0) return &StoreImmediate<Op>;
  else if constexpr (Op == 0x51 || Op == 0xD1) return &LoadImmediate<Op>;
  else if constexpr (Op == 0x52) return &LcdImmediate;
  else if constexpr (Op == 0x58 || Op == 0x59) return &Block<Op, kMoveUntil>;
  else if constexpr (Op == 0x5C || Op == 0x5D || Op == 0xDC || Op == 0xDD) return &Block<Op, kSearch>;
  else if constexpr (Op == 0xD8 || Op == 0xD9) return &Block<Op, kMove>;
  else if constexpr (Op >= 0x70 && Op < 0x78) return &Call<Op>;
  else if constexpr (Op >= 0x80 && Op < 0x90) return &Alu16<Op>;
  else if constexpr (Op == 0x96 || Op == 0x97 || Op == 0xD6 || Op == 0xD7) return &PutRegister<Op>;
  else if constexpr (Op == 0x98) return &SubDispatch<kShift16>;
  else if constexpr (Op == 0x9A) return &SubDispatch<kDigit16>;
  else if constexpr (Op == 0x9B) return &CmpInv16;
  else if constexpr (Op == 0x9E || Op == 0x9F) return &GetRegister<Op>;
  else if constexpr (Op == 0xA6 || Op == 0xA7) return &PushWord<Op>;
  else if constexpr (Op == 0xAE || Op == 0xAF) return &PopWord<Op>;
  else if constexpr (Op >= 0xA0 && Op < 0xB0) return &IndexedWord<Op>;
  else if constexpr (Op >= 0xB0 && Op < 0xB8) return &JumpRelative<Op>;
  else if constexpr (Op >= 0xB8 && Op < 0xC0) return &MemAlu16<Op>;
  else if constexpr (Op >= 0xC0 && Op < 0xD0) return &AluMulti<Op>;
  else if constexpr (Op == 0xD2 || Op == 0xD3) return &LcdMulti<Op>;
  else if constexpr (Op == 0xDA) return &SubDispatch<kDigitMulti>;
  else if constexpr (Op == 0xDB) return &CmpInvMulti;
  else if constexpr (Op == 0xDE) return &JumpPair;
  else if constexpr (Op == 0xDF) return &JumpIndirect;
  else if constexpr (Op == 0xE6 || Op == 0xE7) return &PushMulti<Op>;
  else if constexpr (Op == 0xEE || Op == 0xEF) return &PopMulti<Op>;
  else if constexpr (Op >= 0xE0 && Op < 0xF0) return &IndexedMulti<Op>;
  else if constexpr (Op >= 0xF0 && Op < 0xF8) return &Return<Op>;
  else if constexpr (Op == 0xF9) return &ClearTimer;
  else if constexpr (Op == 0xFA) return &SetSpeed<0>;
  else if constexpr (Op == 0xFB) return &SetSpeed<4>;
  else if constexpr (Op == 0xFC) return &CancelInterrupt;
  else if constexpr (Op == 0xFD) return &ReturnFromInterrupt;
  else if constexpr (Op == 0xFE) return &Off;
  else if constexpr (Op == 0xFF) return &Trap;
  else return &Nop;  // F8 nop and the undefined opcodes
}

template <std::size_t... I>
constexpr std::array<Handler, 256> MakeFirstByteTable(std::index_sequence<I...>) {
  return {HandlerFor<static_cast<std::uint8_t>(I)>()...};
}

}  // namespace

constinit const std::array<Handler, 256> kFirstByteTable = MakeFirstByteTable(std::make_index_sequence<256>{});

}  // namespace kelvo
