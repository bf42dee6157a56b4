// Decoding: the handler of an opcode is found through at most two indexed
// calls. MainTable is indexed by the high byte of the opcode; its entry is a
// handler or one of nine dispatchers: one through LowByteTable (high byte
// 0x00, opcodes 000000-000377) and eight through GroupTables (the single-
// operand groups, high bytes 0x0A-0x0D and 0x8A-0x8D, indexed by opcode
// bits 7-6).
#pragma once

#include <array>
#include <cstdint>

#include "zirna/core/Exec.h"

namespace zirna {

extern const std::array<Handler, 256> MainTable;
extern const std::array<Handler, 256> LowByteTable;
extern const std::array<std::array<Handler, 4>, 8> GroupTables;

// Runs the handler of Opcode; returns 0 or the trap vector to take.
inline std::uint16_t ExecuteOpcode(Machine& m) { return MainTable[m.Opcode >> 8](m); }

}  // namespace zirna
