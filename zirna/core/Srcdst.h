// Operand addressing: the 6-bit operand field of an instruction (bits 5-3 the
// mode, bits 2-0 the register) turned into an effective address in EffAddr,
// with the register side effects of the mode.
//
// The PDP-11 modes, with two twists the machine relies on:
// - word addresses formed through R0-R5 have bit 0 forced to 0 (there is no
//   odd-address trap), while the register itself keeps its odd bit;
// - the step of autoincrement and autodecrement through R0-R5 comes from
//   AccessMask: Rn - 0xFFFE = Rn + 2 for words, Rn - 0xFFFF = Rn + 1 for
//   bytes. SP and PC always step by 2 and are not masked in modes 1, 2 and 4.
//
// The instruction handlers set AccessMask (kWordMask or kByteMask) before
// they evaluate an operand; it also masks the final address of every
// deferred mode.
//
// The instruction handlers reach their operands in one of two ways with the
// same result (Exec.h): OperandsByTable takes every field at run time through
// ModeHandlers and the address map; OperandsByMode has the source's mode
// fixed at compile time (the decoder's main table holds one handler per
// high byte, and the high byte holds the source mode), finds the
// destination's mode by a switch and uses a register operand in place.
#pragma once

#include <array>
#include <cstdint>
#include <utility>

#include "zirna/core/Def.h"

namespace zirna {

using ModeHandler = void (*)(Machine&);

namespace detail {

inline std::uint16_t Plus(std::uint16_t a, std::uint16_t b) { return static_cast<std::uint16_t>(a + b); }
inline std::uint16_t Minus(std::uint16_t a, std::uint16_t b) { return static_cast<std::uint16_t>(a - b); }

// Reads the index word at pc and advances pc past it (modes 6 and 7).
ZIRNA_HOT std::uint16_t FetchIndex(Machine& m, std::uint16_t& pc) {
  const std::uint16_t at = pc;
  pc = Plus(at, 2);
  return ReadWord(MemReadPtrAt(m, at));
}

// The modes on the register r (R0-R5, or SP and PC: StackOrPc).
template <int Mode, bool StackOrPc>
ZIRNA_HOT std::uint16_t AddressThrough(Machine& m, std::uint16_t& r, std::uint16_t mask, std::uint16_t& pc) {
  if constexpr (Mode == 0) {  // register: handled by the callers, never reaches memory
    return 0;
  } else if constexpr (Mode == 1) {  // (Rn)
    return StackOrPc ? r : r & mask;
  } else if constexpr (Mode == 2) {  // (Rn)+
    const std::uint16_t a = r;
    r = StackOrPc ? Plus(a, 2) : Minus(a, mask);
    return StackOrPc ? a : a & mask;
  } else if constexpr (Mode == 3) {  // @(Rn)+
    const std::uint16_t pointer = StackOrPc ? r : r & kWordMask;
    r = Plus(r, 2);
    return ReadWord(MemReadPtrAt(m, pointer)) & mask;
  } else if constexpr (Mode == 4) {  // -(Rn)
    const std::uint16_t a = StackOrPc ? Minus(r, 2) : Plus(r, mask);
    r = a;
    return StackOrPc ? a : a & mask;
  } else if constexpr (Mode == 5) {  // @-(Rn)
    r = Minus(r, 2);
    const std::uint16_t pointer = StackOrPc ? r : r & kWordMask;
    return ReadWord(MemReadPtrAt(m, pointer)) & mask;
  } else if constexpr (Mode == 6) {  // X(Rn); Rn is read after PC has passed X
    const std::uint16_t x = FetchIndex(m, pc);
    return Plus(x, r) & mask;
  } else {  // @X(Rn)
    const std::uint16_t x = FetchIndex(m, pc);
    return ReadWord(MemReadPtrAt(m, Plus(x, r) & kWordMask)) & mask;
  }
}

}  // namespace detail

// The address of an operand of mode Mode through register reg, with mask as
// AccessMask; the register changes as the mode says. PC is pc, which may be
// Regs[kPC] itself or a copy that the caller keeps. Reads made on the way
// (pointers, index words) are ordinary reads through the address map.
template <int Mode>
ZIRNA_HOT std::uint16_t ModeAddress(Machine& m, unsigned reg, std::uint16_t mask, std::uint16_t& pc) {
  if (reg < kSP) return detail::AddressThrough<Mode, false>(m, m.Regs[reg], mask, pc);
  if (reg == kSP) return detail::AddressThrough<Mode, true>(m, m.Regs[kSP], mask, pc);
  return detail::AddressThrough<Mode, true>(m, pc, mask, pc);
}

// ModeAddress for a field known only at run time: a switch on the mode.
ZIRNA_HOT std::uint16_t FieldAddress(Machine& m, unsigned field, std::uint16_t mask, std::uint16_t& pc) {
  const unsigned reg = field & 7;
  switch ((field >> 3) & 7) {
    case 1: return ModeAddress<1>(m, reg, mask, pc);
    case 2: return ModeAddress<2>(m, reg, mask, pc);
    case 3: return ModeAddress<3>(m, reg, mask, pc);
    case 4: return ModeAddress<4>(m, reg, mask, pc);
    case 5: return ModeAddress<5>(m, reg, mask, pc);
    case 6: return ModeAddress<6>(m, reg, mask, pc);
    case 7: return ModeAddress<7>(m, reg, mask, pc);
    default: return 0;
  }
}

namespace detail {

template <int Mode, int Reg>
void ModeRoutine(Machine& m) {
  m.EffAddr = ModeAddress<Mode>(m, Reg, m.AccessMask, m.Regs[kPC]);
}

template <std::size_t... I>
constexpr std::array<ModeHandler, 64> MakeModeHandlers(std::index_sequence<I...>) {
  return {&ModeRoutine<static_cast<int>(I / 8), static_cast<int>(I % 8)>...};
}

}  // namespace detail

// Entry mode * 8 + register.
inline constexpr std::array<ModeHandler, 64> ModeHandlers = detail::MakeModeHandlers(std::make_index_sequence<64>{});

// Leaves the address of operand field (0-63) in EffAddr.
inline void AddressOf(Machine& m, unsigned field) { ModeHandlers[field & 63](m); }

// The storage of an operand for reading: a register operand is the register
// itself (a byte operation sees its low byte), any other goes through the
// address map.
inline std::uint8_t* ReadOperandPtr(Machine& m, unsigned field) {
  if (field < 8) return AsBytes(m.Regs[field]);
  AddressOf(m, field);
  return MemReadPtr(m);
}

// The storage of an operand for writing.
inline std::uint8_t* WriteOperandPtr(Machine& m, unsigned field) {
  if (field < 8) return AsBytes(m.Regs[field]);
  AddressOf(m, field);
  return MemWritePtr(m);
}

// Operand fields used by the processor itself.
inline constexpr unsigned kFieldPush = 046;   // -(SP)
inline constexpr unsigned kFieldPop = 026;    // (SP)+
inline constexpr unsigned kFieldFetch = 027;  // (PC)+

// Push and pop words on the stack (the fields above, whose address does not
// depend on AccessMask).
ZIRNA_HOT void PushWord(Machine& m, std::uint16_t value) {
  const std::uint16_t a = detail::Minus(m.Regs[kSP], 2);
  m.Regs[kSP] = a;
  m.EffAddr = a;
  WriteWord(MemWritePtrAt(m, a), value);
}
ZIRNA_HOT std::uint16_t PopWord(Machine& m) {
  const std::uint16_t a = m.Regs[kSP];
  m.Regs[kSP] = detail::Plus(a, 2);
  m.EffAddr = a;
  return ReadWord(MemReadPtrAt(m, a));
}

// ---- operand values for the instruction handlers -----------------------------

// AccessMask of a word (false) or byte (true) instruction.
template <bool Byte>
inline constexpr std::uint16_t kMaskOf = Byte ? kByteMask : kWordMask;

template <bool Byte>
ZIRNA_HOT std::uint16_t Load(const std::uint8_t* p) {
  if constexpr (Byte) return p[0];
  else return ReadWord(p);
}
// The operand in a register value: its low byte for a byte operation.
template <bool Byte>
ZIRNA_HOT std::uint16_t Load(std::uint16_t reg) {
  return Byte ? reg & 0xFF : reg;
}
// A register value with the operand v stored into it: a byte operation
// changes the low byte only.
template <bool Byte>
ZIRNA_HOT std::uint16_t Merge(std::uint16_t reg, std::uint16_t v) {
  return Byte ? static_cast<std::uint16_t>((reg & 0xFF00) | (v & 0xFF)) : v;
}

template <bool Byte>
ZIRNA_HOT void Store(std::uint8_t* p, std::uint16_t v) {
  if constexpr (Byte) p[0] = static_cast<std::uint8_t>(v);
  else WriteWord(p, v);
}

// Every field at run time through ModeHandlers and the address map, PC
// itself in Regs[kPC]. A read-modify-write operand is read once (the mode's
// side effects happen once) and written back through the write path at the
// EffAddr the read left; a register is changed in place (its low byte for a
// byte operation). The pc of the methods is the handler's copy, unused here.
struct OperandsByTable {
  template <bool Byte>
  static std::uint16_t Read(Machine& m, unsigned field, std::uint16_t&) {
    return Load<Byte>(ReadOperandPtr(m, field));
  }
  template <bool Byte>
  static std::uint16_t ReadSource(Machine& m, unsigned opcode, std::uint16_t& pc) {
    return Read<Byte>(m, (opcode >> 6) & 077, pc);
  }
  template <bool Byte, class Op>
  static void Modify(Machine& m, unsigned field, std::uint16_t&, Op op) {
    std::uint8_t* p = ReadOperandPtr(m, field);
    const std::uint16_t result = op(Load<Byte>(p));
    if (field >= 8) p = MemWritePtr(m);
    Store<Byte>(p, result);
  }
  template <bool Byte>
  static void Write(Machine& m, unsigned field, std::uint16_t&, std::uint16_t v) {
    Store<Byte>(WriteOperandPtr(m, field), v);
  }
  // A whole register, read or written.
  static std::uint16_t Get(const Machine& m, unsigned reg, std::uint16_t) { return m.Regs[reg]; }
  static void Set(Machine& m, unsigned reg, std::uint16_t&, std::uint16_t v) { m.Regs[reg] = v; }
  // EffAddr of a memory operand (JMP, JSR: word instructions).
  static std::uint16_t Address(Machine& m, unsigned field, std::uint16_t&) {
    AddressOf(m, field);
    return m.EffAddr;
  }
  // The PC after the operands.
  static std::uint16_t PcAfter(const Machine& m, std::uint16_t) { return m.Regs[kPC]; }
};

// The memory side of OperandsByMode, out of line (but the usual
// destinations of a move): a register operand then needs no more than a few
// host registers.
struct ValueAndPc {
  std::uint16_t value;
  std::uint16_t pc;
};
template <bool Byte>
[[gnu::noinline]] ValueAndPc ReadMemoryField(Machine& m, unsigned field, std::uint16_t pc) {
  const std::uint16_t a = FieldAddress(m, field, kMaskOf<Byte>, pc);
  m.EffAddr = a;
  return {Load<Byte>(MemReadPtrAt(m, a)), pc};
}
template <bool Byte, class Op>
[[gnu::noinline]] std::uint16_t ModifyMemoryField(Machine& m, unsigned field, std::uint16_t pc, Op op) {
  const std::uint16_t a = FieldAddress(m, field, kMaskOf<Byte>, pc);
  m.EffAddr = a;
  const std::uint16_t result = op(Load<Byte>(MemReadPtrAt(m, a)));
  Store<Byte>(MemWritePtrAt(m, a), result);
  return pc;
}
template <bool Byte>
[[gnu::noinline]] std::uint16_t WriteMemoryField(Machine& m, unsigned field, std::uint16_t pc, std::uint16_t v) {
  const std::uint16_t a = FieldAddress(m, field, kMaskOf<Byte>, pc);
  m.EffAddr = a;
  Store<Byte>(MemWritePtrAt(m, a), v);
  return pc;
}

// The same results with the source's mode fixed (SrcMode 0-7; -1: taken at
// run time), the width known at compile time and PC in the handler's copy
// pc (Regs[kPC] is stored by the step afterwards).
template <int SrcMode = -1>
struct OperandsByMode {
  static std::uint16_t Get(const Machine& m, unsigned reg, std::uint16_t pc) {
    return reg == kPC ? pc : m.Regs[reg];
  }
  ZIRNA_HOT static void Set(Machine& m, unsigned reg, std::uint16_t& pc, std::uint16_t v) {
    if (reg == kPC) [[unlikely]]
      pc = v;
    else
      m.Regs[reg] = v;
  }
  template <bool Byte>
  ZIRNA_HOT static std::uint16_t Read(Machine& m, unsigned field, std::uint16_t& pc) {
    if (field < 8) return Load<Byte>(Get(m, field, pc));
    if (field == kFieldFetch) {  // an immediate operand: (PC)+
      m.EffAddr = pc;
      const std::uint16_t v = Load<Byte>(MemReadPtrAt(m, pc));
      pc = detail::Plus(pc, 2);
      return v;
    }
    const ValueAndPc r = ReadMemoryField<Byte>(m, field, pc);
    pc = r.pc;
    return r.value;
  }
  template <bool Byte>
  ZIRNA_HOT static std::uint16_t ReadSource(Machine& m, unsigned opcode, std::uint16_t& pc) {
    const unsigned reg = (opcode >> 6) & 7;
    if constexpr (SrcMode < 0) {
      return Read<Byte>(m, (opcode >> 6) & 077, pc);
    } else if constexpr (SrcMode == 0) {
      return Load<Byte>(Get(m, reg, pc));
    } else {
      const std::uint16_t a = ModeAddress<SrcMode>(m, reg, kMaskOf<Byte>, pc);
      m.EffAddr = a;
      return Load<Byte>(MemReadPtrAt(m, a));
    }
  }
  template <bool Byte, class Op>
  ZIRNA_HOT static void Modify(Machine& m, unsigned field, std::uint16_t& pc, Op op) {
    if (field >= 8) {
      pc = ModifyMemoryField<Byte>(m, field, pc, op);
      return;
    }
    const std::uint16_t old = Get(m, field, pc);
    Set(m, field, pc, Merge<Byte>(old, op(Load<Byte>(old))));
  }
  template <bool Byte>
  ZIRNA_HOT static void Write(Machine& m, unsigned field, std::uint16_t& pc, std::uint16_t v) {
    if (field < 8) {
      Set(m, field, pc, Merge<Byte>(Get(m, field, pc), v));
      return;
    }
    // (Rn)+ and -(Rn), the usual destinations of a move, in place.
    const unsigned mode = field >> 3;
    if (mode == 2 || mode == 4) {
      const std::uint16_t a = mode == 2 ? ModeAddress<2>(m, field & 7, kMaskOf<Byte>, pc)
                                        : ModeAddress<4>(m, field & 7, kMaskOf<Byte>, pc);
      m.EffAddr = a;
      Store<Byte>(MemWritePtrAt(m, a), v);
      return;
    }
    pc = WriteMemoryField<Byte>(m, field, pc, v);
  }
  ZIRNA_HOT static std::uint16_t Address(Machine& m, unsigned field, std::uint16_t& pc) {
    const std::uint16_t a = FieldAddress(m, field, kWordMask, pc);
    m.EffAddr = a;
    return a;
  }
  static std::uint16_t PcAfter(const Machine&, std::uint16_t pc) { return pc; }
};

}  // namespace zirna
