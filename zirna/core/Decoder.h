// Decoding: the handler of an opcode is found through at most two indexed
// calls. MainTable is indexed by the high byte of the opcode; its entry is a
// handler or one of nine dispatchers: one through LowByteTable (high byte
// 0x00, opcodes 000000-000377) and eight through GroupTables (the single-
// operand groups, high bytes 0x0A-0x0D and 0x8A-0x8D, indexed by opcode
// bits 7-6).
//
// MainEntry<K, H> defines the entry of high byte H once, at compile time.
// The tables are built from it, and the step's run loop (CpuRun) switches on
// the high byte straight into the same entries, inlined.
//
// The tables exist twice with the same layout. The step's own (K = ByMode)
// hold handlers with OperandsByMode (Srcdst.h): the entries of a
// double-operand instruction differ by the source mode, which is part of the
// high byte. The plain tables (K = ByTable) hold the same handlers with
// OperandsByTable, every operand through ModeHandlers; the tests run the two
// side by side.
#pragma once

#include <array>
#include <cstdint>

#include "zirna/core/Exec.h"

namespace zirna {

struct DecodeTables {
  std::array<Handler, 256> main;
  std::array<Handler, 256> lowByte;
  std::array<std::array<Handler, 4>, 8> groups;
};

extern const DecodeTables kDecodeTables;       // the step's own
extern const DecodeTables kPlainDecodeTables;  // the plain reference

// The two table sets: how their handlers reach the operands (Operands<S>
// for a source of mode S, Operands<-1> where no mode is fixed) and where the
// set lies.
// The step's own set dispatches the groups and RTS in place; the plain set
// goes through GroupTables and LowByteTable.
struct ByMode {
  template <int S>
  using Operands = OperandsByMode<S>;
  static constexpr bool kInPlace = true;
  static const DecodeTables& Tables() { return kDecodeTables; }
};
struct ByTable {
  template <int S>
  using Operands = OperandsByTable;
  static constexpr bool kInPlace = false;
  static const DecodeTables& Tables() { return kPlainDecodeTables; }
};

// A handler of Exec.cpp, which works on PC itself: the step keeps PC in pc
// and stores it into Regs[kPC] only after the handler.
template <Handler H>
ZIRNA_HOT Next OutOfLine(Machine& m, unsigned opcode, std::uint16_t pc) {
  m.Regs[kPC] = pc;
  return H(m, opcode, pc);
}

// The groups of GroupTables: (CLR, COM, INC, DEC), (NEG, ADC, SBC, TST),
// (ROR, ROL, ASR, ASL), (MARK, reserved, reserved, SXT), then the same with
// the byte forms and (MTPS, reserved, reserved, MFPS).
template <class K, int G, int I>
ZIRNA_HOT Next GroupEntry(Machine& m, unsigned opcode, std::uint16_t pc) {
  using D = typename K::template Operands<-1>;
  constexpr bool kByte = G >= 4;
  constexpr int kRow = G & 3;
  if constexpr (kRow == 0 && I == 0) return ExecClr<D, kByte>(m, opcode, pc);
  else if constexpr (kRow == 0 && I == 1) return ExecCom<D, kByte>(m, opcode, pc);
  else if constexpr (kRow == 0 && I == 2) return ExecInc<D, kByte>(m, opcode, pc);
  else if constexpr (kRow == 0 && I == 3) return ExecDec<D, kByte>(m, opcode, pc);
  else if constexpr (kRow == 1 && I == 0) return ExecNeg<D, kByte>(m, opcode, pc);
  else if constexpr (kRow == 1 && I == 1) return ExecAdc<D, kByte>(m, opcode, pc);
  else if constexpr (kRow == 1 && I == 2) return ExecSbc<D, kByte>(m, opcode, pc);
  else if constexpr (kRow == 1 && I == 3) return ExecTst<D, kByte>(m, opcode, pc);
  else if constexpr (kRow == 2 && I == 0) return ExecRor<D, kByte>(m, opcode, pc);
  else if constexpr (kRow == 2 && I == 1) return ExecRol<D, kByte>(m, opcode, pc);
  else if constexpr (kRow == 2 && I == 2) return ExecAsr<D, kByte>(m, opcode, pc);
  else if constexpr (kRow == 2 && I == 3) return ExecAsl<D, kByte>(m, opcode, pc);
  else if constexpr (G == 3 && I == 0) return OutOfLine<&ExecMark>(m, opcode, pc);
  else if constexpr (G == 3 && I == 3) return ExecSxt<D>(m, opcode, pc);
  else if constexpr (G == 7 && I == 0) return ExecMtps<D>(m, opcode, pc);
  else if constexpr (G == 7 && I == 3) return ExecMfps<D>(m, opcode, pc);
  else return OutOfLine<&ExecReserved>(m, opcode, pc);
}

// The dispatcher of a group: by opcode bits 7-6.
template <class K, int G>
ZIRNA_HOT Next DispatchGroup(Machine& m, unsigned opcode, std::uint16_t pc) {
  if constexpr (!K::kInPlace) {
    return K::Tables().groups[G][(opcode >> 6) & 3](m, opcode, pc);
  } else {
    switch ((opcode >> 6) & 3) {
      case 0: return GroupEntry<K, G, 0>(m, opcode, pc);
      case 1: return GroupEntry<K, G, 1>(m, opcode, pc);
      case 2: return GroupEntry<K, G, 2>(m, opcode, pc);
      default: return GroupEntry<K, G, 3>(m, opcode, pc);
    }
  }
}

// The dispatcher of high byte 0: through LowByteTable (RTS in place in the
// step's own set).
template <class K>
ZIRNA_HOT Next DispatchLowByte(Machine& m, unsigned opcode, std::uint16_t pc) {
  if (K::kInPlace && (opcode & 0xF8) == 0x80) return ExecRts(m, opcode, pc);
  m.Regs[kPC] = pc;
  return K::Tables().lowByte[opcode & 0xFF](m, opcode, pc);
}

inline constexpr std::array<Cond, 16> kBranchConditions{
    Cond::Always, Cond::Always, Cond::Ne, Cond::Eq, Cond::Ge, Cond::Lt, Cond::Gt, Cond::Le,
    Cond::Pl,     Cond::Mi,     Cond::Hi, Cond::Los, Cond::Vc, Cond::Vs, Cond::Cc, Cond::Cs};

// The entry of high byte H (hexadecimal; octal opcodes in Exec.h).
template <class K, unsigned H>
ZIRNA_HOT Next MainEntry(Machine& m, unsigned opcode, std::uint16_t pc) {
  using D = typename K::template Operands<-1>;
  using S = typename K::template Operands<static_cast<int>((H >> 1) & 7)>;  // the source mode
  constexpr unsigned kRow = H & 0x70;
  constexpr bool kByte = H & 0x80;
  if constexpr (H == 0x00) return DispatchLowByte<K>(m, opcode, pc);
  else if constexpr (H >= 0x01 && H <= 0x07) return ExecBranch<kBranchConditions[H]>(m, opcode, pc);
  else if constexpr (H >= 0x80 && H <= 0x87) return ExecBranch<kBranchConditions[H - 0x78]>(m, opcode, pc);
  else if constexpr (H == 0x08 || H == 0x09) return ExecJsr<D>(m, opcode, pc);
  else if constexpr (H == 0x88) return OutOfLine<&ExecEmt>(m, opcode, pc);
  else if constexpr (H == 0x89) return OutOfLine<&ExecTrap>(m, opcode, pc);
  else if constexpr ((H & 0x7F) >= 0x0A && (H & 0x7F) <= 0x0D)
    return DispatchGroup<K, static_cast<int>((H & 0x7F) - 0x0A + (kByte ? 4 : 0))>(m, opcode, pc);
  else if constexpr (H == 0x70 || H == 0x71) return ExecMul<D>(m, opcode, pc);
  else if constexpr (H == 0x72 || H == 0x73) return ExecDiv<D>(m, opcode, pc);
  else if constexpr (H == 0x74 || H == 0x75) return ExecAsh<D>(m, opcode, pc);
  else if constexpr (H == 0x76 || H == 0x77) return ExecAshc<D>(m, opcode, pc);
  else if constexpr (H == 0x78 || H == 0x79) return ExecXor<D>(m, opcode, pc);
  else if constexpr (H == 0x7A) return OutOfLine<&ExecFloating>(m, opcode, pc);
  else if constexpr (H == 0x7E || H == 0x7F) return ExecSob(m, opcode, pc);
  else if constexpr (kRow == 0x10) return ExecMov<S, kByte>(m, opcode, pc);
  else if constexpr (kRow == 0x20) return ExecCmp<S, kByte>(m, opcode, pc);
  else if constexpr (kRow == 0x30) return ExecBit<S, kByte>(m, opcode, pc);
  else if constexpr (kRow == 0x40) return ExecBic<S, kByte>(m, opcode, pc);
  else if constexpr (kRow == 0x50) return ExecBis<S, kByte>(m, opcode, pc);
  else if constexpr (H >= 0x60 && H < 0x70) return ExecAdd<S>(m, opcode, pc);
  else if constexpr (H >= 0xE0 && H < 0xF0) return ExecSub<S>(m, opcode, pc);
  else return OutOfLine<&ExecReserved>(m, opcode, pc);  // 0x0E, 0x0F, 0x7B-0x7D, 0x8E, 0x8F, 0xF0-0xFF
}

// Runs the handler of opcode with PC = pc (the address after the
// instruction word, in PC or in the caller's copy); returns the PC after the instruction and 0, a trap
// vector or kCheckTrace.
ZIRNA_HOT Next Dispatch(const DecodeTables& t, Machine& m, unsigned opcode, std::uint16_t pc) {
  return t.main[opcode >> 8](m, opcode, pc);
}

// Runs the handler of Opcode and updates PC; returns 0 or the trap vector
// to take.
inline std::uint16_t ExecuteOpcode(Machine& m) {
  const Next next = Dispatch(kDecodeTables, m, m.Opcode, m.Regs[kPC]);
  m.Regs[kPC] = next.pc;
  return next.vector & static_cast<std::uint16_t>(~kCheckTrace);
}

}  // namespace zirna
