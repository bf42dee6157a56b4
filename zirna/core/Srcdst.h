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

// Reads the index word at PC and advances PC past it (modes 6 and 7).
inline std::uint16_t FetchIndex(Machine& m) {
  const std::uint16_t pc = m.Regs[kPC];
  m.Regs[kPC] = Plus(pc, 2);
  return ReadWordAt(m, pc);
}

template <int Mode, int Reg>
void ModeRoutine(Machine& m) {
  constexpr bool kStackOrPc = Reg >= kSP;  // SP and PC step by 2 and are not masked
  std::uint16_t& r = m.Regs[Reg];
  const std::uint16_t mask = m.AccessMask;
  if constexpr (Mode == 0) {  // register: handled by the callers, never reaches memory
    m.EffAddr = 0;
  } else if constexpr (Mode == 1) {  // (Rn)
    m.EffAddr = kStackOrPc ? r : r & mask;
  } else if constexpr (Mode == 2) {  // (Rn)+
    if constexpr (kStackOrPc) {
      m.EffAddr = r;
      r = Plus(r, 2);
    } else {
      m.EffAddr = r & mask;
      r = Minus(r, mask);
    }
  } else if constexpr (Mode == 3) {  // @(Rn)+
    const std::uint16_t pointer = kStackOrPc ? r : r & kWordMask;
    r = Plus(r, 2);
    m.EffAddr = ReadWordAt(m, pointer) & mask;
  } else if constexpr (Mode == 4) {  // -(Rn)
    if constexpr (kStackOrPc) {
      r = Minus(r, 2);
      m.EffAddr = r;
    } else {
      r = Plus(r, mask);
      m.EffAddr = r & mask;
    }
  } else if constexpr (Mode == 5) {  // @-(Rn)
    r = Minus(r, 2);
    const std::uint16_t pointer = kStackOrPc ? r : r & kWordMask;
    m.EffAddr = ReadWordAt(m, pointer) & mask;
  } else if constexpr (Mode == 6) {  // X(Rn); Rn is read after PC has passed X
    const std::uint16_t x = FetchIndex(m);
    m.EffAddr = Plus(x, r) & mask;
  } else {  // @X(Rn)
    const std::uint16_t x = FetchIndex(m);
    m.EffAddr = ReadWordAt(m, Plus(x, r) & kWordMask) & mask;
  }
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

// Push and pop words on the stack. Both use word addressing.
inline void PushWord(Machine& m, std::uint16_t value) {
  AddressOf(m, kFieldPush);
  WriteWord(MemWritePtr(m), value);
}
inline std::uint16_t PopWord(Machine& m) { return ReadWord(ReadOperandPtr(m, kFieldPop)); }

}  // namespace zirna
