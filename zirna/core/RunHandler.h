// The processor loops' handler call: the handler of an opcode from the
// step's own main table, inlined as a switch on the high byte. Included by
// the files that hold a processor loop (Cpu.cpp, RunToWatchHit.cpp).
#pragma once

#include <cstdint>

#include "zirna/core/Decoder.h"
#include "zirna/core/Def.h"
#include "zirna/core/Srcdst.h"

namespace zirna::detail {

#define ZIRNA_ENTRY(h) \
  case h: return MainEntry<ByMode, h>(m, opcode, pc);
#define ZIRNA_ROW(r)                                                                                       \
  ZIRNA_ENTRY(r + 0x0) ZIRNA_ENTRY(r + 0x1) ZIRNA_ENTRY(r + 0x2) ZIRNA_ENTRY(r + 0x3) ZIRNA_ENTRY(r + 0x4) \
  ZIRNA_ENTRY(r + 0x5) ZIRNA_ENTRY(r + 0x6) ZIRNA_ENTRY(r + 0x7) ZIRNA_ENTRY(r + 0x8) ZIRNA_ENTRY(r + 0x9) \
  ZIRNA_ENTRY(r + 0xA) ZIRNA_ENTRY(r + 0xB) ZIRNA_ENTRY(r + 0xC) ZIRNA_ENTRY(r + 0xD) ZIRNA_ENTRY(r + 0xE) \
  ZIRNA_ENTRY(r + 0xF)
ZIRNA_HOT Next RunHandler(Machine& m, unsigned opcode, std::uint16_t pc) {
  switch (opcode >> 8) {
    ZIRNA_ROW(0x00) ZIRNA_ROW(0x10) ZIRNA_ROW(0x20) ZIRNA_ROW(0x30)
    ZIRNA_ROW(0x40) ZIRNA_ROW(0x50) ZIRNA_ROW(0x60) ZIRNA_ROW(0x70)
    ZIRNA_ROW(0x80) ZIRNA_ROW(0x90) ZIRNA_ROW(0xA0) ZIRNA_ROW(0xB0)
    ZIRNA_ROW(0xC0) ZIRNA_ROW(0xD0) ZIRNA_ROW(0xE0) ZIRNA_ROW(0xF0)
    default: return Dispatch(kDecodeTables, m, opcode, pc);  // not reached: every high byte has its case
  }
}
#undef ZIRNA_ROW
#undef ZIRNA_ENTRY

}  // namespace zirna::detail
