// The FX-870P memory map and the processor's instruction fetch.
//
// Linear addresses are 18 bits: four banks of 64 KB. MakeAddress turns a bank
// and a 16-bit offset into a linear address (offsets below the common-area
// boundary set by IB bits 6-7 always land in bank 0). MemReadPtr and
// MemWritePtr give the byte cell that a read sees or a write changes:
//
//   0x00000-0x00BFF  region 0, "rom0.bin", 16-bit words  (writes discarded)
//   0x00C00-0x0FFFF  region 1, "rom1.bin" 0x0C00-0xFFFF  (writes discarded)
//   0x10000-0x15FFF  0xFF                                (writes discarded)
//   0x16000-0x1FFFF  region 2, "ram0.bin", RAM
//   0x20000-0x2FFFF  region 3, "rom1.bin" 0x10000-0x1FFFF (writes discarded)
//   0x30000-0x3000F  I/O read / write registers (address & 7)
//   0x30010-0x37FFF  0xFF                                (writes discarded)
//   0x38000-0x3FFFF  0xFF                                (writes: StrobeLatch)
//
// Every processor, disassembler and debugger access goes through these.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "kelvo/core/Machine.h"

// The per-byte memory and fetch helpers below run for every byte of every
// instruction; they are always inlined into the handlers.
#define KELVO_HOT inline __attribute__((always_inline))

namespace kelvo {

struct MemoryRegion {
  std::int32_t first;       // first linear address (inclusive)
  std::int32_t end;         // linear address after the region
  std::int32_t fileOffset;  // where the region's bytes begin in the file
  std::uint32_t widthShift; // 0: a byte per address; 1: a 16-bit word
  bool writable;            // writes reach the image; saved at close
  bool required;            // a failed load is reported
  const char* fileName;     // empty: the region has no file
};

// Searched in order; the first region holding an address wins.
inline constexpr std::array<MemoryRegion, 4> kMemoryRegions{{
    {0x00000, 0x00C00, 0x00000, 1, false, true, "rom0.bin"},
    {0x00C00, 0x10000, 0x00C00, 0, false, true, "rom1.bin"},
    {0x16000, 0x20000, 0x00000, 0, true, false, "ram0.bin"},
    {0x20000, 0x30000, 0x10000, 0, false, true, "rom1.bin"},
}};

// Bytes of storage (and of the image file) a region holds.
constexpr std::uint32_t RegionSize(const MemoryRegion& r) {
  return static_cast<std::uint32_t>(r.end - r.first) << r.widthShift;
}

// Index 0-3 of the first region holding linear, or -1. The I/O block is not
// checked.
int RegionIndexOf(std::uint32_t linear);

// The storage of region i (RegionSize bytes).
std::uint8_t* RegionImage(Machine& m, int region);
const std::uint8_t* RegionImage(const Machine& m, int region);

// Special cells.
std::uint8_t& UnmappedByte(Machine& m);  // two bytes, 0xFF 0xFF
std::uint8_t& DiscardByte(Machine& m);
std::uint8_t& StrobeLatch(Machine& m);
std::uint8_t StrobeLatch(const Machine& m);

// The linear addresses of one bank: bank bits 0-1 count. Offsets below
// (IB >> 6) * 0x4000 are the common area and stay in bank 0.
struct BankMap {
  std::uint32_t bankBits;  // bank << 16
  std::uint32_t boundary;  // the end of the common area
  KELVO_HOT std::uint32_t Linear(std::uint16_t offset) const {
    return offset < boundary ? offset : (bankBits | offset);
  }
};
KELVO_HOT BankMap BankMapOf(const Machine& m, std::uint8_t bank) {
  return {static_cast<std::uint32_t>(bank & 3) << 16, static_cast<std::uint32_t>(m.cpu.IB >> 6) << 14};
}

KELVO_HOT std::uint32_t MakeAddress(const Machine& m, std::uint8_t bank, std::uint16_t offset) {
  return BankMapOf(m, bank).Linear(offset);
}

// The page holding the I/O block: reads of register 2 have side effects,
// writes to registers 0 and 3 queue post-instruction actions. Inlined like
// the rest of the access: a call on the way would make every handler save
// host registers.
inline constexpr std::uint32_t kIoBlock = 0x30000;

KELVO_HOT std::uint8_t* IoPageReadPtr(Machine& m, std::uint32_t linear) {
  if ((linear & 0xFFFF0) != kIoBlock) {
    const MemoryPage& page = m.mem.pages[linear >> kPageShift];
    m.mem.LastReadWidth = page.width;
    return m.mem.storage.data() + page.read + ((linear & page.readMask) << page.width);
  }
  const unsigned n = linear & 7;
  Port& port = m.port;
  if (n == 2) {
    // Taking the received byte clears the receiver status and releases the
    // receive line.
    port.IoRead[0] &= static_cast<std::uint8_t>(~0x22);
    port.IoRead[1] &= static_cast<std::uint8_t>(~0x07);
    m.cpu.InputLines |= 0x0800;
  }
  m.mem.LastReadWidth = 0;
  return &port.IoRead[n];
}

// Both actions only re-read the registers, so an action straight after the
// same one changes nothing and is merged into it. Any other repeat is queued:
// a transmit started after a new configuration counts the new frame. One
// instruction writes at most two of each register (a block move passes the
// I/O block once), so the list never fills; were it full, the action would
// be dropped.
KELVO_HOT void QueuePostAction(Port& port, PostAction action) {
  const int n = port.PostActionCount;
  if (n > 0 && port.PostActions[n - 1] == action) return;
  if (n < static_cast<int>(port.PostActions.size())) port.PostActions[port.PostActionCount++] = action;
}

KELVO_HOT std::uint8_t* IoPageWritePtr(Machine& m, std::uint32_t linear) {
  if ((linear & 0xFFFF0) != kIoBlock) {
    const MemoryPage& page = m.mem.pages[linear >> kPageShift];
    return m.mem.storage.data() + page.write + ((linear & page.writeMask) << page.width);
  }
  const unsigned n = linear & 7;
  if (n == 0) QueuePostAction(m.port, PostAction::Configure);
  if (n == 3) QueuePostAction(m.port, PostAction::StartTransmit);
  return &m.port.IoWrite[n];
}

// An access of a watched page (Watch.h), noted in Memory::watchLog while an
// observer is set; the debugger takes the notes after the step. Nothing is
// called on the way: a call in the inlined access would make every handler
// save host registers.
KELVO_HOT void NoteWatched(Memory& mem, std::uint32_t linear, std::uint8_t* cell, bool write) {
  // The free place compared as a pointer: a count compared with the size
  // would divide by the size of a note, and take more host registers.
  Memory::WatchedAccess* const at = mem.watchLog.data() + mem.watchLogCount;
  if (mem.observer && at < mem.watchLog.data() + mem.watchLog.size()) {
    *at = {linear, cell, *cell, write};
    ++mem.watchLogCount;
  }
}

// The cell a read of linear sees; sets Memory::LastReadWidth. A 16-bit read
// (a fetch from a wide region) takes two bytes there, low byte first, so an
// 8-bit access to region 0 sees the low byte of the addressed word.
KELVO_HOT std::uint8_t* MemReadPtr(Machine& m, std::uint32_t linear) {
  linear &= kLinearMask;
  const MemoryPage& page = m.mem.pages[linear >> kPageShift];
  if (page.readDelta != kNoDelta) [[likely]] {
    m.mem.LastReadWidth = 0;
    return m.mem.storage.data() + (page.readDelta + static_cast<std::int32_t>(linear));
  }
  if (page.io) [[unlikely]] {
    // The I/O page's path also reads any other page through its fields.
    std::uint8_t* cell = IoPageReadPtr(m, linear);
    if (page.watched) [[unlikely]]
      NoteWatched(m.mem, linear, cell, false);
    return cell;
  }
  m.mem.LastReadWidth = page.width;
  return m.mem.storage.data() + page.read + ((linear & page.readMask) << page.width);
}

// The cell a one-byte write to linear changes.
KELVO_HOT std::uint8_t* MemWritePtr(Machine& m, std::uint32_t linear) {
  linear &= kLinearMask;
  const MemoryPage& page = m.mem.pages[linear >> kPageShift];
  if (page.writeDelta != kNoDelta) [[likely]]
    return m.mem.storage.data() + (page.writeDelta + static_cast<std::int32_t>(linear));
  if (page.io) [[unlikely]] {
    std::uint8_t* cell = IoPageWritePtr(m, linear);
    if (page.watched) [[unlikely]]
      NoteWatched(m.mem, linear, cell, true);
    return cell;
  }
  return m.mem.storage.data() + page.write + ((linear & page.writeMask) << page.width);
}

// The index of Memory::fetchMap for a fetch from bank (bits 0-1 count) at
// pc with IB's common area.
KELVO_HOT unsigned FetchMapIndex(unsigned bank, unsigned ib, unsigned pc) {
  return (((bank << 8) | ib) & 0x3C0u) | ((pc & 0xFFFF) >> kPageShift);
}
// Low bits of a fetchMap entry: the page holds 16-bit words; the page reads
// one cell (the entry has no offset then).
inline constexpr std::int32_t kFetchWide = 1;
inline constexpr std::int32_t kFetchOneCell = 2;

// Data access through a bank, the way the instructions do it. An
// instruction takes its BankAccess once: nothing it reads or writes in
// memory changes UA or IB, and the map then stays in host registers.
struct BankAccess {
  Machine& m;
  BankMap map;
  KELVO_HOT std::uint8_t Read(std::uint16_t offset) const { return *MemReadPtr(m, map.Linear(offset)); }
  KELVO_HOT void Write(std::uint16_t offset, std::uint8_t v) const { *MemWritePtr(m, map.Linear(offset)) = v; }

  // Word and multi-byte accesses: the cells of the n bytes from offset up
  // (1 <= n <= a page) when they lie in one page whose reads (writes) take a
  // byte per address: the cell of offset + i is then p[i]. Null otherwise;
  // the caller then goes byte by byte. A read span leaves LastReadWidth as
  // the reads would. Modify: the page reads and writes the same cells.
  KELVO_HOT std::uint8_t* ReadSpan(std::uint16_t offset, unsigned n) const {
    return Span(offset, n, &MemoryPage::readDelta, nullptr);
  }
  KELVO_HOT std::uint8_t* WriteSpan(std::uint16_t offset, unsigned n) const {
    return Span(offset, n, &MemoryPage::writeDelta, nullptr);
  }
  KELVO_HOT std::uint8_t* ModifySpan(std::uint16_t offset, unsigned n) const {
    return Span(offset, n, &MemoryPage::readDelta, &MemoryPage::writeDelta);
  }
  // The same for the n bytes that end at offset (downward accesses): the
  // cell of offset - i is p[n - 1 - i].
  KELVO_HOT std::uint8_t* ReadSpanDown(std::uint16_t offset, unsigned n) const {
    return (offset & kPageMask) >= n - 1 ? ReadSpan(static_cast<std::uint16_t>(offset - (n - 1)), n) : nullptr;
  }
  KELVO_HOT std::uint8_t* WriteSpanDown(std::uint16_t offset, unsigned n) const {
    return (offset & kPageMask) >= n - 1 ? WriteSpan(static_cast<std::uint16_t>(offset - (n - 1)), n) : nullptr;
  }

 private:
  KELVO_HOT std::uint8_t* Span(std::uint16_t offset, unsigned n, std::int32_t MemoryPage::*delta,
                               std::int32_t MemoryPage::*same) const {
    // Within one page of offsets, so on one side of the common-area boundary
    // and without a wrap at 16 bits.
    if ((offset & kPageMask) + (n - 1) > kPageMask) return nullptr;
    const std::uint32_t linear = map.Linear(offset);
    const MemoryPage& page = m.mem.pages[linear >> kPageShift];
    const std::int32_t d = page.*delta;
    if (d == kNoDelta || (same && page.*same != d)) return nullptr;
    if (delta == &MemoryPage::readDelta) m.mem.LastReadWidth = 0;
    return m.mem.storage.data() + (d + static_cast<std::int32_t>(linear));
  }
};
KELVO_HOT BankAccess DataBank(Machine& m, std::uint8_t bank) { return {m, BankMapOf(m, bank)}; }

KELVO_HOT std::uint8_t ReadByte(Machine& m, std::uint8_t bank, std::uint16_t offset) {
  return DataBank(m, bank).Read(offset);
}
KELVO_HOT void WriteByte(Machine& m, std::uint8_t bank, std::uint16_t offset, std::uint8_t v) {
  DataBank(m, bank).Write(offset, v);
}

// Banks of the three kinds of data access (the bank argument of MakeAddress).
inline std::uint8_t StackBank(const Cpu& c) { return c.UA >> 2; }
inline std::uint8_t IxBank(const Cpu& c) { return c.UA >> 4; }  // IX and register-pair pointers
inline std::uint8_t IzBank(const Cpu& c) { return c.UA >> 6; }

// ---------------------------------------------------------------------------
// Instruction fetch.
//
// FetchInstruction fills FetchBuffer with the four bytes at PC (narrow
// region) or the two words at PC and PC + 1 (wide region), from bank 0 during
// interrupt service and otherwise from the bank UA named at the previous
// fetch, latches UA into CodeBank, and takes the first byte. FetchByte takes
// the next byte: in narrow memory PC advances a byte and 3 cycles are counted
// per byte; in wide memory 4 cycles are counted per word and PC advances after
// the second byte of each word.

// Fills FetchBuffer byte by byte as the hardware does; used where the fast
// path of FetchInstruction cannot be taken.
void FetchSlow(Machine& m, std::uint8_t bank);

KELVO_HOT std::uint8_t FetchByte(Machine& m) {
  Cpu& c = m.cpu;
  const std::uint8_t b = c.FetchBuffer[c.FetchPos & 3];
  if (!c.WideFetch) {
    ++c.PC;
    c.StepCycles += 3;
  } else if (c.FetchPos & 1) {
    ++c.PC;
  } else {
    c.StepCycles += 4;
  }
  ++c.FetchPos;
  return b;
}

// Fills FetchBuffer and WideFetch for the instruction at PC and latches UA
// into CodeBank; returns the four bytes (byte k in bits 8k-8k+7) and the
// width shift.
struct Fetched {
  std::uint32_t bytes;
  unsigned width;
};
KELVO_HOT Fetched FetchBytes(Machine& m) {
  Cpu& c = m.cpu;
  const std::uint8_t bank = c.InService ? 0 : c.CodeBank;
  c.CodeBank = c.UA;
  const std::uint16_t pc = c.PC;
  const std::uint32_t linear = MakeAddress(m, bank, pc);
  const MemoryPage& page = m.mem.pages[linear >> kPageShift];
  // Fast path: all four bytes (or both words) lie in one image page. The
  // page offset of linear is that of PC, and pages are smaller than the
  // common area's 16 KB steps, so PC + 3 then stays on the same side of the
  // common-area boundary and cannot wrap at 16 bits. Pages that read one cell
  // (unmapped space, the I/O page) have readMask 0, which fails the test.
  if ((linear & kPageMask) + 3 <= page.readMask) [[likely]] {
    Fetched f{0, page.width};
    std::memcpy(&f.bytes, m.mem.storage.data() + page.read + ((linear & kPageMask) << f.width), 4);
    std::memcpy(c.FetchBuffer.data(), &f.bytes, 4);
    m.mem.LastReadWidth = page.width;
    c.WideFetch = f.width != 0;
    return f;
  }
  FetchSlow(m, bank);
  Fetched f{0, c.WideFetch ? 1u : 0u};
  std::memcpy(&f.bytes, c.FetchBuffer.data(), 4);
  return f;
}

KELVO_HOT std::uint8_t FetchInstruction(Machine& m) {
  FetchBytes(m);
  m.cpu.FetchPos = 0;
  return FetchByte(m);
}

}  // namespace kelvo
