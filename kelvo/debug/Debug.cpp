/*
 * Implements the Debug Window's panels. Each panel is painted from DebugState and the Machine, and
 * DebugScroll turns a scroll bar position back into that panel's view field. A mouse press decides
 * what the clicked cell edits by setting EditMode and EditTarget and placing the in-place editor,
 * and a later Enter reads those two fields to store the typed text, so a press must come before
 * its Enter. The Disassembly walk and the assembler's width check borrow the processor's own
 * fetch; FetchLoan saves the processor, port and LastReadWidth before that, and restores them
 * after. Memory reads for painting and storing put LastReadWidth back the same way.
 */
#include "kelvo/debug/Debug.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "kelvo/debug/Asem.h"
#include "kelvo/core/Cpu.h"
#include "kelvo/core/Watch.h"
#include "kelvo/core/Def.h"
#include "kelvo/debug/Dis.h"

namespace kelvo {

using common::GridBackground;
using common::GridSize;
using common::GridText;
using common::PanelView;

// Display order of the Registers panel. Each row sets exactly one of word and byte. The mask caps
// both display and entry, so SX, SY and SZ keep 5 bits while showing two digits.
const RegisterRow kRegisterRows[kRegisterRowCount] = {
    {"PC:", 4, 0xFFFF, &Cpu::PC, nullptr}, {"SS:", 4, 0xFFFF, &Cpu::SS, nullptr},
    {"US:", 4, 0xFFFF, &Cpu::US, nullptr}, {"IX:", 4, 0xFFFF, &Cpu::IX, nullptr},
    {"IY:", 4, 0xFFFF, &Cpu::IY, nullptr}, {"IZ:", 4, 0xFFFF, &Cpu::IZ, nullptr},
    {"SX:", 2, 0x1F, nullptr, &Cpu::SX},   {"SY:", 2, 0x1F, nullptr, &Cpu::SY},
    {"SZ:", 2, 0x1F, nullptr, &Cpu::SZ},   {"UA:", 2, 0xFF, nullptr, &Cpu::UA},
    {"IA:", 2, 0xFF, nullptr, &Cpu::IA},   {"IB:", 2, 0xFF, nullptr, &Cpu::IB},
    {"IE:", 2, 0xFF, nullptr, &Cpu::IE},
};

// A clear bit shows clearText and a set bit shows setText, so NZ reads "Z " when clear. A click
// picks the last field whose column is at or left of x.
const FlagField kFlagFields[kFlagFieldCount] = {
    {kFlagNZ, "Z ", "NZ", 2, GridBackground::White},
    {kFlagC, "NC", "C ", 4, GridBackground::Silver},
    {kFlagNLZ, "LZ ", "NLZ", 6, GridBackground::White},
    {kFlagNUZ, "UZ ", "NUZ", 9, GridBackground::Silver},
};

namespace {

// The last field starts at column 9 with three characters, so it ends at column 11.
constexpr int kFlagRowEnd = 12;      // flag clicks count in columns 2-11
// Column offsets from kMainFirstColumn that a click may hit; byte 15's digits sit at offsets 48
// and 49.
constexpr int kMainColumns = 51;     // 16 registers: 4 groups of "XX XX XX XX "
// Each group is four 3-column cells plus the extra gap column that MainColumn adds after every
// fourth byte.
constexpr int kMainGroupColumns = 13;
constexpr int kBinRowBytes = 16;
// Linear addresses print as five hex digits, so row 0's columns 0-4 are the address field.
constexpr int kAddressDigits = 5;

// i must be a valid region index; nothing here checks it.
const MemoryRegion& Region(int i) { return kMemoryRegions[static_cast<std::size_t>(i)]; }
// Half-open range [first, end), compared in 64 bits against the region's bounds.
bool InRegion(int i, std::uint32_t a) {
  return static_cast<std::int64_t>(a) >= Region(i).first && static_cast<std::int64_t>(a) < Region(i).end;
}

// Uppercase and zero-padded to at least digits, for example Hex(0x1A, 4) gives "001A"; a longer
// value keeps all its digits.
std::string Hex(std::uint32_t v, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*X", digits, v);
  return buf;
}

std::uint32_t ReadHex(std::u16string_view text) {
  return static_cast<std::uint32_t>(common::ParseField(text, 16));
}

// ---------------------------------------------------------------------------
// Borrowing the processor's fetch. The disassembler walks code through the
// processor's own FetchInstruction, which changes PC, UA, CodeBank and the
// fetch latches (and a fetch from the I/O block changes the port); the
// whole processor and port state is put back afterwards.

struct FetchLoan {
  // Copies taken by value, so GiveBack undoes everything a fetch changed in between.
  Cpu cpu;
  Port port;
  std::uint8_t lastReadWidth;
};

FetchLoan Borrow(const Machine& m) { return {m.cpu, m.port, m.mem.LastReadWidth}; }
void GiveBack(Machine& m, const FetchLoan& loan) {
  m.cpu = loan.cpu;
  m.port = loan.port;
  m.mem.LastReadWidth = loan.lastReadWidth;
}

// The fetch set to the view's bank: UA and CodeBank from ListAddress.
void AimAtView(Machine& m, const DebugState& s) {
  // Bits 16 and up of the linear address select the bank; both UA and CodeBank are set so the
  // fetch reads from it.
  const std::uint8_t bank = static_cast<std::uint8_t>(s.ListAddress >> 16);
  m.cpu.UA = bank;
  m.cpu.CodeBank = bank;
}

struct ListRow {
  std::uint32_t address;
  // The disassembler's table entry from DisDecode, used for the mnemonic and the operands.
  int entry;
  std::string operands;
};
struct ListWalk {
  std::vector<ListRow> rows;
  std::uint32_t next = 0;  // the address after the last row walked
};

// Disassembles up to rows rows from ListAddress while they stay in
// ListRegion. Each next row is the view's bank at the PC the instruction
// left, so rows in the wide region 0 advance by words.
ListWalk WalkList(Machine& m, const DebugState& s, int rows) {
  // Taken before AimAtView so that the bank change is undone as well.
  const FetchLoan loan = Borrow(m);
  AimAtView(m, s);
  const std::uint8_t bank = static_cast<std::uint8_t>(s.ListAddress >> 16);
  ListWalk walk;
  std::uint32_t address = s.ListAddress;
  for (int row = 0; row < rows && InRegion(s.ListRegion, address); ++row) {
    // PC gets only the low 16 bits; the bank comes from UA and CodeBank.
    m.cpu.PC = static_cast<std::uint16_t>(address);
    const int entry = DisDecode(m);
    walk.rows.push_back({address, entry, DisOperands(m, entry)});
    // The next row starts where the fetch left PC, in the same bank.
    address = MakeAddress(m, bank, m.cpu.PC);
  }
  // May lie outside ListRegion when the walk stopped at the region's end; callers check this.
  walk.next = address;
  GiveBack(m, loan);
  return walk;
}

// Whether the view's region is 16 bits wide, as the processor's fetch finds
// it at ListAddress.
bool ViewIsWide(Machine& m, const DebugState& s) {
  const FetchLoan loan = Borrow(m);
  AimAtView(m, s);
  m.cpu.PC = static_cast<std::uint16_t>(s.ListAddress);
  // One fetch is made only to read WideFetch; its decoded bytes are discarded.
  FetchInstruction(m);
  const bool wide = m.cpu.WideFetch;
  GiveBack(m, loan);
  return wide;
}

// ---------------------------------------------------------------------------
// Painting.

// The address a jump or call goes to, when its operand is a number.
std::optional<std::uint32_t> JumpTarget(const ListRow& r) {
  const std::string_view mnemonic = DisMnemonic(r.entry);
  if (mnemonic != "jp" && mnemonic != "jr" && mnemonic != "cal") return std::nullopt;
  // Uses the last "&H" in the operands; strtoul reads hex digits up to the first other character,
  // so "z,&H1234" gives 0x1234.
  const std::size_t at = r.operands.rfind("&H");
  if (at == std::string::npos) return std::nullopt;
  return static_cast<std::uint32_t>(std::strtoul(r.operands.c_str() + at + 2, nullptr, 16));
}

// Each row has three texts: the address with a colon, the mnemonic, and the operands. A label note
// follows the operands after one space when a symbol table is set.
PanelView ListPaint(DebugState& s, Machine& m, GridSize grid) {
  PanelView v;
  const ListWalk walk = WalkList(m, s, grid.rows);
  int row = 0;
  for (const ListRow& r : walk.rows) {
    v.texts.push_back({row, 0, Hex(r.address, kAddressDigits) + ":"});
    v.texts.push_back({row, kListMnemonicColumn, std::string(DisMnemonic(r.entry))});
    v.texts.push_back({row, kListOperandColumn, r.operands});
    if (s.symbols && !s.symbols->Empty()) {
      // Labels are looked up by the 16-bit address, and for a numeric jump or call also by its
      // target.
      const std::string note = common::LabelNote(*s.symbols, r.address & 0xFFFF, JumpTarget(r));
      if (!note.empty())
        v.texts.push_back({row, kListOperandColumn + static_cast<int>(r.operands.size()) + 1, note});
    }
    ++row;
  }
  const MemoryRegion& reg = Region(s.ListRegion);
  // Scroll units are addresses from the region start. largeChange is the span the visible rows
  // cover, for example 0x30 when next is ListAddress+0x30, and 0 when the walk ran out of the
  // region.
  v.scroll.position = static_cast<int>(s.ListAddress) - reg.first;
  v.scroll.maximum = std::max(reg.end - reg.first - grid.rows, 0);
  v.scroll.largeChange = InRegion(s.ListRegion, walk.next) ? static_cast<int>(walk.next - s.ListAddress) : 0;
  return v;
}

// Never more than the flag row plus thirteen register rows.
int RegRows(GridSize grid) { return std::min(grid.rows, kRegPanelRows); }

std::uint16_t RegisterValue(const Cpu& c, const RegisterRow& r) {
  // The word member is used when set, otherwise the byte member; either way the value is masked.
  return static_cast<std::uint16_t>((r.word ? c.*r.word : c.*r.byte) & r.mask);
}

PanelView RegPaint(DebugState& s, Machine& m, GridSize grid) {
  PanelView v;
  const int rows = RegRows(grid);
  if (rows > 0) {
    v.texts.push_back({0, 0, "F:"});
    for (const FlagField& f : kFlagFields)
      v.texts.push_back({0, f.column, (m.cpu.F & f.mask) ? f.setText : f.clearText, f.background});
  }
  // Row 1 shows register RegTop; rows stop after the thirteenth register.
  for (int row = 1; row < rows; ++row) {
    const int index = s.RegTop + row - 1;
    if (index >= kRegisterRowCount) break;
    const RegisterRow& r = kRegisterRows[index];
    v.texts.push_back({row, 0, r.name});
    v.texts.push_back({row, kRegValueColumn, Hex(RegisterValue(m.cpu, r), r.digits)});
  }
  v.scroll.position = s.RegTop;
  // largeChange counts only the register rows, never less than 1.
  v.scroll.maximum = std::max(kRegPanelRows - rows, 0);
  v.scroll.largeChange = std::max(rows - 1, 1);
  return v;
}

constexpr int kMainRows = 2;
int MainRows(GridSize grid) { return std::min(grid.rows, kMainRows); }
// One extra column after every fourth byte: MainColumn(4) is 10+12+1 = 23.
int MainColumn(int b) { return kMainFirstColumn + 3 * b + b / 4; }

PanelView MainPaint(DebugState& s, Machine& m, GridSize grid) {
  PanelView v;
  const int rows = MainRows(grid);
  for (int row = 0; row < rows; ++row) {
    // MainTop is 0 or 16, so with MainTop 16 only row 0 (registers 16-31) is drawn.
    const int first = s.MainTop + 16 * row;
    if (first >= 32) break;
    v.texts.push_back({row, 0, first == 0 ? "$00..$15:" : "$16..$31:"});
    for (int j = 0; j < 16; ++j) v.texts.push_back({row, MainColumn(j), Hex(m.cpu.R[first + j], 2)});
  }
  v.scroll.position = s.MainTop / 16;
  v.scroll.maximum = std::max(kMainRows - rows, 0);
  v.scroll.largeChange = std::max(rows, 1);
  return v;
}

PanelView BinPaint(DebugState& s, Machine& m, GridSize grid) {
  PanelView v;
  const MemoryRegion& reg = Region(s.BinRegion);
  // MemReadPtr changes LastReadWidth, so it is saved here and restored after the rows are read.
  const std::uint8_t width = m.mem.LastReadWidth;
  std::uint32_t address = s.BinAddress;
  for (int row = 0; row < grid.rows && static_cast<std::int64_t>(address) < reg.end; ++row) {
    v.texts.push_back({row, 0, Hex(address, kAddressDigits) + ":"});
    std::string chars(kBinRowBytes, ' ');
    for (int i = 0; i < kBinRowBytes; ++i) {
      const std::uint8_t b = *MemReadPtr(m, address + static_cast<std::uint32_t>(i));
      v.texts.push_back({row, kBinByteColumn + 3 * i, Hex(b, 2)});
      chars[static_cast<std::size_t>(i)] = common::ShownCharacter(b);
    }
    v.texts.push_back({row, kBinCharColumn, chars});
    address += kBinRowBytes;
  }
  m.mem.LastReadWidth = width;
  // Position in 16-byte rows from the region start, for example BinAddress = first+0x40 gives 4.
  v.scroll.position = static_cast<int>(s.BinAddress - static_cast<std::uint32_t>(reg.first)) / kBinRowBytes;
  v.scroll.maximum = std::max((reg.end - reg.first) / kBinRowBytes - grid.rows, 0);
  v.scroll.largeChange = std::max(grid.rows, 1);
  return v;
}

// ---------------------------------------------------------------------------
// Mouse presses (the panel is already selected).

void ListMouseDown(DebugState& s, Machine& m, int x, int y, GridSize grid) {
  // Only row 0's address opens the address editor; it replaces the view's start, not a row.
  if (y == 0 && x < kAddressDigits) {
    s.EditMode = kEditListAddress;
    s.PlaceEditor(kListPanel, 0, kAddressDigits, 0, true);
    return;
  }
  if (x < kListMnemonicColumn || x >= grid.columns) return;
  // Walking y rows leaves walk.next at row y's address; for y = 0 that is ListAddress itself.
  const ListWalk walk = WalkList(m, s, y);
  const std::uint32_t address = walk.next;
  // Fewer than y rows means the clicked row lies past the region's end.
  if (static_cast<int>(walk.rows.size()) < y || !InRegion(s.ListRegion, address)) return;
  s.EditMode = kEditListLine;
  s.EditTarget = address;
  s.PlaceEditor(kListPanel, kListMnemonicColumn, grid.columns - kListMnemonicColumn, y, false);
}

// On a register row, EditTarget is set even for a click right of the digits, but the editor opens
// only over the digits. On row 0, a flag click toggles F at once with no editor.
void RegMouseDown(DebugState& s, Machine& m, int x, int y, GridSize grid) {
  const int rows = RegRows(grid);
  if (y > 0 && y < rows && x >= kRegValueColumn) {
    const int index = s.RegTop + y - 1;
    if (index >= kRegisterRowCount) return;
    s.EditTarget = static_cast<std::uint32_t>(index);
    const int digits = kRegisterRows[index].digits;
    if (x < kRegValueColumn + digits) {
      s.EditMode = kEditRegister;
      s.PlaceEditor(kRegPanel, kRegValueColumn, digits, y, true);
    }
  } else if (y == 0 && rows > 0 && x >= kFlagFields[0].column && x < kFlagRowEnd) {
    s.EditMode = kEditFlag;
    const FlagField* hit = kFlagFields;
    for (const FlagField& f : kFlagFields)
      if (f.column <= x) hit = &f;
    m.cpu.F ^= hit->mask;
  }
}

void MainMouseDown(DebugState& s, int x, int y, GridSize grid) {
  const int c = x - kMainFirstColumn;
  if (y >= MainRows(grid) || c < 0 || c >= kMainColumns) return;
  // Within a group, offsets 0-1, 3-4, 6-7 and 9-10 are digits; gaps and the group's trailing
  // column are ignored.
  if (c % kMainGroupColumns >= 11 || (c % kMainGroupColumns) % 3 >= 2) return;
  // Drops one column per earlier group before dividing by 3: c = 16 gives (16-1)/3 = 5.
  const int b = (c - c / kMainGroupColumns) / 3;
  const int reg = y * 16 + s.MainTop + b;
  // Row 1 with MainTop 16 would name register 32 or higher, so the click is ignored.
  if (reg >= 32) return;
  s.EditMode = kEditMainRegister;
  s.EditTarget = static_cast<std::uint32_t>(reg);
  s.PlaceEditor(kMainPanel, MainColumn(b), 2, y, true);
}

void BinMouseDown(DebugState& s, int x, int y, GridSize grid) {
  if (y >= grid.rows) return;
  const MemoryRegion& reg = Region(s.BinRegion);
  const std::uint32_t rowAddress = s.BinAddress + static_cast<std::uint32_t>(kBinRowBytes * y);
  if (y == 0 && x < kAddressDigits) {
    s.EditMode = kEditBinAddress;
    s.PlaceEditor(kBinPanel, 0, kAddressDigits, 0, true);
  } else if (x >= kBinByteColumn && x < kBinCharColumn && (x - kBinByteColumn) % 3 < 2) {
    const int b = (x - kBinByteColumn) / 3;
    const std::uint32_t target = rowAddress + static_cast<std::uint32_t>(b);
    // Cells past the region's end are not editable.
    if (static_cast<std::int64_t>(target) >= reg.end) return;
    s.EditTarget = target;
    s.EditMode = kEditBinByte;
    s.PlaceEditor(kBinPanel, kBinByteColumn + 3 * b, 2, y, true);
  } else if (x >= kBinCharColumn && x < kBinCharColumn + kBinRowBytes) {
    const std::uint32_t target = rowAddress + static_cast<std::uint32_t>(x - kBinCharColumn);
    if (static_cast<std::int64_t>(target) >= reg.end) return;
    s.EditTarget = target;
    s.EditMode = kEditBinChar;
    s.PlaceEditor(kBinPanel, x, 1, y, false);
  }
}

// ---------------------------------------------------------------------------
// Enter.

// Stores the assembled bytes at EditTarget through the read path, so that
// the ROM images are patched as well. In a 16-bit region two bytes make one
// word per address. Addresses outside every region are left alone.
void StoreAssembled(Machine& m, std::uint32_t target, const AsmResult& r, bool wide) {
  const std::uint8_t width = m.mem.LastReadWidth;
  // In a wide region one address holds two bytes. For example 4 bytes at T go to T (bytes 0, 1)
  // and T+1 (bytes 2, 3). An odd last byte gets a 0 high half.
  const int step = wide ? 2 : 1;
  for (int i = 0; i < r.count; i += step) {
    const std::uint32_t address = (target + static_cast<std::uint32_t>(i / step)) & kLinearMask;
    // The address wraps with kLinearMask.
    if (RegionIndexOf(address) < 0) continue;
    std::uint8_t* cell = MemReadPtr(m, address);
    cell[0] = r.bytes[static_cast<std::size_t>(i)];
    // The high half only where the cell is a word: a narrow neighbour's
    // byte is not this instruction's.
    if (wide && m.mem.LastReadWidth != 0) cell[1] = i + 1 < r.count ? r.bytes[static_cast<std::size_t>(i + 1)] : 0;
  }
  // The shared unmapped cell is set back to 0xFF in both halves, in case a store landed on it.
  std::uint8_t* unmapped = &UnmappedByte(m);
  unmapped[0] = 0xFF;
  unmapped[1] = 0xFF;
  m.mem.LastReadWidth = width;
}

common::EnterOutcome ListEnter(DebugState& s, Machine& m, std::u16string_view text) {
  if (s.EditMode == kEditListAddress) {
    ListGoto(s, ReadHex(text));
  } else if (s.EditMode == kEditListLine) {
    // The width is taken before assembling, so the bytes are laid out for the region being viewed.
    const bool wide = ViewIsWide(m, s);
    const std::string line = common::NarrowText(text.substr(0, kAsmLineLimit));
    // The origin is the low 16 bits of the row's address, and the line is cut to kAsmLineLimit
    // characters.
    const AsmResult r = AsmLine(line, static_cast<std::uint16_t>(s.EditTarget), wide);
    // On error the editor stays open and the 1-based errorPos becomes a 0-based column, so 5 gives
    // 4.
    if (r.errorPos > 0) return {true, r.errorPos - 1};
    StoreAssembled(m, s.EditTarget, r, wide);
  }
  s.CloseEditor();
  return {};
}

void RegEnter(DebugState& s, Machine& m, std::u16string_view text) {
  if (s.EditMode == kEditRegister && s.EditTarget < kRegisterRowCount) {
    const RegisterRow& r = kRegisterRows[s.EditTarget];
    // Masked to the register's width, so typing 3F into SX stores 1F.
    const std::uint16_t v = static_cast<std::uint16_t>(ReadHex(text) & r.mask);
    if (r.word) {
      m.cpu.*r.word = v;
    } else {
      m.cpu.*r.byte = static_cast<std::uint8_t>(v);
      // A new UA takes effect at the very next fetch.
      if (r.byte == &Cpu::UA) m.cpu.CodeBank = m.cpu.UA;
    }
  }
  s.CloseEditor();
}

void MainEnter(DebugState& s, Machine& m, std::u16string_view text) {
  // The index is kept within R and the value within a byte, so "1FF" stores FF.
  if (s.EditMode == kEditMainRegister) m.cpu.R[s.EditTarget & 31] = static_cast<std::uint8_t>(ReadHex(text));
  s.CloseEditor();
}

void BinEnter(DebugState& s, Machine& m, std::u16string_view text) {
  if (s.EditMode == kEditBinAddress) {
    BinGoto(s, ReadHex(text));
  } else if (s.EditMode == kEditBinByte) {
    *MemWritePtr(m, s.EditTarget) = static_cast<std::uint8_t>(ReadHex(text));
  } else if (s.EditMode == kEditBinChar) {
    // When the text gives no character code nothing is stored, but the editor still closes.
    if (const auto code = common::CharacterCode(text)) *MemWritePtr(m, s.EditTarget) = *code;
  }
  s.CloseEditor();
}

}  // namespace

// ---------------------------------------------------------------------------

std::uint32_t CursorAddress(const DebugState& s) {
  // EditTarget names a row only while a Disassembly line is being edited; otherwise the first row
  // is used.
  return (s.EditMode == kEditListLine ? s.EditTarget : s.ListAddress) & 0xFFFF;
}

// Uses CodeBank, the bank of the fetch, rather than UA.
std::uint32_t PcAddress(const Machine& m) { return MakeAddress(m, m.cpu.CodeBank, m.cpu.PC); }

void DebugCreate(DebugState& s) {
  s.CloseEditor();
  s.RegTop = 0;
  s.MainTop = 0;
  s.BinRegion = 2;
  s.BinAddress = static_cast<std::uint32_t>(Region(2).first);
  s.ListRegion = 0;
  s.ListAddress = static_cast<std::uint32_t>(Region(0).first);
}

void DebugShow(DebugState& s, Machine& m) {
  // The machine is stopped before the view moves to PC.
  common::StopForDebugger(m.run);
  ListGoto(s, PcAddress(m));
  s.SelectPanel(kListPanel);
}

void DebugHide(DebugState& s, Machine& m) {
  s.CloseEditor();
  common::ResumeFromDebugger(m.run);
}

void ListGoto(DebugState& s, std::uint32_t address) {
  // The region is taken from the full address; an address no region holds falls back to region 0's
  // start.
  s.ListRegion = RegionIndexOf(address);
  s.ListAddress = address;
  if (s.ListRegion < 0) {
    s.ListRegion = 0;
    s.ListAddress = static_cast<std::uint32_t>(Region(0).first);
  }
}

void BinGoto(DebugState& s, std::uint32_t address) {
  s.BinRegion = RegionIndexOf(address);
  // Rounds down to a 16-byte row and keeps 18 bits, so 0x12345 becomes 0x12340.
  s.BinAddress = address & 0x3FFF0;
  if (s.BinRegion < 0 || !Region(s.BinRegion).writable) {
    s.BinRegion = 2;
    s.BinAddress = static_cast<std::uint32_t>(Region(2).first);
  }
}

PanelView DebugPaint(DebugState& s, Machine& m, int panel, GridSize grid) {
  switch (panel) {
    case kListPanel: return ListPaint(s, m, grid);
    case kRegPanel: return RegPaint(s, m, grid);
    case kMainPanel: return MainPaint(s, m, grid);
    case kBinPanel: return BinPaint(s, m, grid);
    // The run control panels have nothing to paint.
    default: return {};
  }
}

void DebugScroll(DebugState& s, int panel, int position) {
  switch (panel) {
    // Each case inverts the position its Paint reports: addresses for the list, rows for
    // registers, 16-register rows for Main, 16-byte rows for Bin.
    case kListPanel: s.ListAddress = static_cast<std::uint32_t>(Region(s.ListRegion).first + position); break;
    case kRegPanel: s.RegTop = position; break;
    case kMainPanel: s.MainTop = position * 16; break;
    case kBinPanel:
      s.BinAddress = static_cast<std::uint32_t>(Region(s.BinRegion).first + position * kBinRowBytes);
      break;
    default: return;
  }
  s.SelectPanel(panel);
}

void DebugMouseDown(DebugState& s, Machine& m, int panel, int x, int y, GridSize grid) {
  s.SelectPanel(panel);
  // The panel is selected even when the press falls outside its grid.
  if (x < 0 || y < 0 || y >= grid.rows) return;
  switch (panel) {
    case kListPanel: ListMouseDown(s, m, x, y, grid); break;
    case kRegPanel: RegMouseDown(s, m, x, y, grid); break;
    case kMainPanel: MainMouseDown(s, x, y, grid); break;
    case kBinPanel: BinMouseDown(s, x, y, grid); break;
    default: break;
  }
}

common::EnterOutcome DebugEnter(DebugState& s, Machine& m, int panel, std::u16string_view text) {
  switch (panel) {
    // Only the Disassembly can refuse the text and keep its editor open.
    case kListPanel: return ListEnter(s, m, text);
    case kRegPanel: RegEnter(s, m, text); break;
    case kMainPanel: MainEnter(s, m, text); break;
    case kBinPanel: BinEnter(s, m, text); break;
    default: break;
  }
  return {};
}

common::PanelKeyOutcome DebugKeyDown(DebugState& s, Machine& m, int panel, common::PanelKey key,
                                     const common::ScrollBarState& bar, std::u16string_view text, GridSize) {
  return common::PanelKeyDown(
      s, key, bar, [&](int p) { DebugScroll(s, panel, p); }, [&] { return DebugEnter(s, m, panel, text); });
}

common::FieldFilter DebugFilter(const DebugState& s, int panel) {
  // Only the four edited panels have an editor entry to read.
  const bool upper = panel < kDebugEditorCount && s.editors[static_cast<std::size_t>(panel)].upperCase;
  switch (panel) {
    // 16 for hex fields, 10 for the decimal step count, and 0 for the assembly line and character
    // fields.
    case kListPanel: return {s.EditMode == kEditListAddress ? 16 : 0, upper};
    case kRegPanel:
    case kMainPanel: return {16, true};
    case kBinPanel:
      return {(s.EditMode == kEditBinAddress || s.EditMode == kEditBinByte) ? 16 : 0, upper};
    case kTracePanel: return {10, true};
    case kBpPanel: return {16, true};
    default: return {};
  }
}

void StepClick(DebugState& s, Machine& m) {
  // The edit mode is dropped before stepping, so the list row reverts to ListAddress.
  s.EditMode = kEditNone;
  StepKeepingPc(m, CpuStep);
  // The Disassembly follows PC after the step.
  ListGoto(s, PcAddress(m));
  s.SelectPanel(kStepPanel);
}

bool TraceClick(DebugState& s, Machine& m, std::u16string_view text) {
  return common::StepCountButton(s, m.run, kTracePanel, text);
}

void BpClick(DebugState& s, Machine& m, std::u16string_view text) {
  // 16 matches the hex filter given to kBpPanel.
  common::BreakpointButton(s, m.run, kBpPanel, text, 16);
}

}  // namespace kelvo
