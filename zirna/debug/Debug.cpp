/*
 * Draws and edits three debugger panels as rows of text: a disassembly listing, the registers with
 * the PSW flags, and a byte or word view of the RAM. A mouse click picks an edit through EditMode
 * and EditTarget and places the panel's editor; Enter then applies the edit to the machine and
 * closes the editor, or leaves it open on an assembly error. The listing and the assembler's store
 * borrow the processor's EffAddr so that they read through the same address map as the processor,
 * and the listing puts EffAddr back afterwards. Scroll positions count words from ListFirst for
 * the listing and 16-byte rows from kRamStart for the RAM view.
 */
#include "zirna/debug/Debug.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>

#include "zirna/core/Cpu.h"
#include "zirna/debug/Pdp11dis.h"

namespace zirna {

using common::GridSize;
using common::PanelView;

// Rows 0-7 match Regs indexes, and the last row is the PSW.
const char* const kRegisterLabels[kRegisterRowCount] = {"R0:", "R1:", "R2:", "R3:", "R4:",
                                                       "R5:", "SP:", "PC:", "PSW:"};

namespace {

// A RAM view row shows 16 bytes, and scroll positions count these rows.
constexpr int kBinRowBytes = 16;

int Radix(const DebugState& s) { return s.numbers.DebugRadix; }
int WordDigits(const DebugState& s) { return s.numbers.WordDigits; }

std::uint32_t ReadNumber(std::u16string_view text, int radix) {
  return ParseNumber(common::NarrowText(text), radix);
}

std::string AddressText(const DebugState& s, std::uint32_t address) {
  return FormatWord(s.numbers, address, '0') + ":";
}

// ---------------------------------------------------------------------------
// Disassembly panel.

// Whether a row at address still belongs to the listing that starts at
// ListAddress: not past ListLast, and not wrapped past 0xFFFF.
bool ListHolds(const DebugState& s, std::uint32_t address) {
  if (address > s.ListLast) return false;
  // A listing that starts at 0x8000 or above has wrapped past 0xFFFF once it reaches an address
  // below 0x8000. For example, a listing starting at 0xFFFC stops at 0x0000. A listing starting
  // lower is bounded by ListLast alone.
  return !(s.ListAddress >= 0x8000 && address < 0x8000);
}

struct ListRow {
  std::uint16_t address;
  std::string mnemonic;
  std::string operands;
};
struct ListWalk {
  std::vector<ListRow> rows;
  std::uint16_t next = 0;  // the address after the last row walked
};

// Disassembles up to rows rows from ListAddress through the processor's
// read path. EffAddr is the processor's; it is put back afterwards.
ListWalk WalkList(const DebugState& s, Machine& m, int rows) {
  // Disassembly moves EffAddr, so the processor's value is saved here and restored at the end.
  const std::uint16_t effAddr = m.EffAddr;
  ListWalk walk;
  std::uint16_t address = s.ListAddress;
  for (int row = 0; row < rows && ListHolds(s, address); ++row) {
    m.EffAddr = address;
    const std::uint16_t word = PdpFetchWord(m);
    const int index = PdpLookup(word);
    ListRow r{address, PdpMnemonic(index, PdpSuffix(word)), {}};
    r.operands = PdpOperands(s.numbers, m, index, word);
    walk.rows.push_back(std::move(r));
    // A row spans as many words as the fetches consumed, 2 bytes or more, so the next row starts
    // wherever EffAddr was left.
    address = m.EffAddr;
  }
  walk.next = address;
  m.EffAddr = effAddr;
  return walk;
}

// The address a branch, SOB, JSR or JMP goes to, when its last operand is a
// number.
std::optional<std::uint32_t> JumpTarget(const DebugState& s, const ListRow& r) {
  static constexpr std::string_view kJumps[] = {"br",  "bne", "beq", "bge", "blt",  "bgt", "ble", "bpl", "bmi", "bhi",
                                                "blos", "bvc", "bvs", "bcc", "bcs", "bhis", "blo", "sob", "jsr", "jmp"};
  if (std::find(std::begin(kJumps), std::end(kJumps), r.mnemonic) == std::end(kJumps)) return std::nullopt;
  const std::size_t comma = r.operands.rfind(',');
  // The target is the text after the last comma, as in SOB and JSR, or the whole operand text when
  // there is no comma.
  const std::string last = comma == std::string::npos ? r.operands : r.operands.substr(comma + 1);
  // Only a plain number up to 0xFFFF in the debug radix counts, so an operand such as a
  // register-deferred one gives no target.
  const auto n = ParseWholeNumber(last, s.numbers.DebugRadix, 0xFFFF);
  if (!n) return std::nullopt;
  return *n;
}

PanelView ListPaint(DebugState& s, Machine& m, GridSize grid) {
  PanelView v;
  const ListWalk walk = WalkList(s, m, grid.rows);
  const int w = WordDigits(s);
  int row = 0;
  for (const ListRow& r : walk.rows) {
    v.texts.push_back({row, 0, AddressText(s, r.address)});
    v.texts.push_back({row, w + 2, r.mnemonic});
    v.texts.push_back({row, w + 8, r.operands});
    if (s.symbols && !s.symbols->Empty()) {
      const std::string note = common::LabelNote(*s.symbols, r.address, JumpTarget(s, r));
      // The label note starts one column after the operands.
      if (!note.empty()) v.texts.push_back({row, w + 9 + static_cast<int>(r.operands.size()), note});
    }
    ++row;
  }
  // Positions count words. For example, a ListAddress 0x10 past ListFirst gives position 8.
  v.scroll.position = (s.ListAddress - s.ListFirst) / 2;
  v.scroll.maximum = (s.ListLast - s.ListFirst) / 2;
  const bool pageInside = ListHolds(s, walk.next) && walk.next < s.ListLast;
  // The page step is the number of words shown. A page of 20 bytes gives 10, and a page that
  // reaches the listing's end gives 0.
  v.scroll.largeChange = pageInside ? (walk.next - s.ListAddress) / 2 : 0;
  return v;
}

}  // namespace

std::uint32_t CursorAddress(const DebugState& s) {
  return s.EditMode == kEditListLine ? s.EditTarget : s.ListAddress;
}

namespace {

void ListMouseDown(DebugState& s, Machine& m, int x, int y, GridSize grid) {
  const int w = WordDigits(s);
  // A click on the first row's address digits edits the listing's start address.
  if (y == 0 && x < w) {
    s.EditMode = kEditListAddress;
    s.PlaceEditor(kListPanel, 0, w, 0, true);
    return;
  }
  if (x < w + 2 || x >= grid.columns) return;
  // Walking y rows leaves walk.next at the address of the clicked row y. A click below the
  // listing's last row finds fewer rows, or an address outside the listing, and is ignored.
  const ListWalk walk = WalkList(s, m, y);
  if (static_cast<int>(walk.rows.size()) < y || !ListHolds(s, walk.next)) return;
  s.EditMode = kEditListLine;
  s.EditTarget = walk.next;
  s.PlaceEditor(kListPanel, w + 2, grid.columns - w - 2, y, false);
}

// Stores the assembled words from EditTarget on through the read path, so
// that ROM words are patched too (and a word at 0x0104 reaches Port104).
// Addresses outside the ROM and the RAM, and those that read as the
// constant zero word, keep their contents.
void StoreAssembled(Machine& m, std::uint16_t target, const PdpAsm& out) {
  m.EffAddr = target;
  for (int i = 0; i < out.PdpAsmCount; ++i) {
    const std::uint16_t address = m.EffAddr;
    if (IsRomAddress(address) || IsRamAddress(m, address)) {
      std::uint8_t* cell = MemReadPtr(m);
      if (cell != AsBytes(m.ZeroWord)) WriteWord(cell, out.PdpAsmWords[static_cast<std::size_t>(i)]);
    }
    // The address is kept to 16 bits, so a patch that runs past 0xFFFF wraps to 0.
    m.EffAddr = static_cast<std::uint16_t>(address + 2);
  }
}

common::EnterOutcome ListEnter(DebugState& s, Machine& m, std::u16string_view text) {
  if (s.EditMode == kEditListAddress) {
    ListGoto(s, m, ReadNumber(text, Radix(s)));
  } else if (s.EditMode == kEditListLine) {
    const std::uint16_t target = static_cast<std::uint16_t>(s.EditTarget);
    m.EffAddr = target;
    PdpAsm out;
    // The line is cut to kPdpAsmLineLength before assembling.
    const int error = PdpAsmLine(out, s.numbers, common::NarrowText(text.substr(0, kPdpAsmLineLength)), target);
    // The editor stays open on an error, and the outcome carries error - 1.
    if (error > 0) return {true, error - 1};
    StoreAssembled(m, target, out);
  }
  s.CloseEditor();
  return {};
}

// ---------------------------------------------------------------------------
// Registers panel.

int RegRows(GridSize grid) { return std::min(grid.rows, kRegPanelRows); }

std::uint16_t RegisterValue(const Machine& m, int index) {
  return index == kPswRow ? m.PSW : m.Regs[static_cast<std::size_t>(index)];
}

PanelView RegPaint(DebugState& s, const Machine& m, GridSize grid) {
  PanelView v;
  const int rows = RegRows(grid);
  // All rows but the last show registers; the last row is kept for the flags.
  for (int row = 0; row < rows - 1; ++row) {
    const int index = s.RegTop + row;
    if (index >= kRegisterRowCount) break;
    v.texts.push_back({row, 0, kRegisterLabels[index]});
    v.texts.push_back({row, kRegValueColumn, FormatWord(s.numbers, RegisterValue(m, index), '0')});
  }
  if (rows > 0) {
    std::string flags(5, '-');
    for (int i = 0; i < 5; ++i)
      if (m.PSW & kFlagBits[i]) flags[static_cast<std::size_t>(i)] = kFlagLetters[i];
    v.texts.push_back({rows - 1, 0, flags});
  }
  v.scroll.position = s.RegTop;
  // The top can scroll down only until the last register row reaches the panel's end.
  v.scroll.maximum = std::max(kRegPanelRows - rows, 0);
  v.scroll.largeChange = std::max(rows - 1, 1);
  return v;
}

void RegMouseDown(DebugState& s, int x, int y, GridSize grid) {
  const int w = WordDigits(s);
  const int index = s.RegTop + y;
  // Only the value digits of a register row can be clicked; a click on the flag row or past the
  // last register does nothing.
  if (x < kRegValueColumn || x >= kRegValueColumn + w || y >= RegRows(grid) - 1 || index >= kRegisterRowCount) return;
  s.EditMode = kEditRegister;
  s.EditTarget = static_cast<std::uint32_t>(index);
  s.PlaceEditor(kRegPanel, kRegValueColumn, w, y, true);
}

void RegEnter(DebugState& s, Machine& m, std::u16string_view text) {
  if (s.EditMode == kEditRegister && s.EditTarget < kRegisterRowCount) {
    // The typed number is cut to 16 bits.
    const std::uint16_t v = static_cast<std::uint16_t>(ReadNumber(text, Radix(s)));
    if (s.EditTarget == kPswRow) m.PSW = v;
    // SP and PC hold even addresses.
    else if (s.EditTarget >= kSP) m.Regs[s.EditTarget] = v & 0xFFFE;
    else m.Regs[s.EditTarget] = v;
  }
  s.CloseEditor();
}

// ---------------------------------------------------------------------------
// Binary Editor panel. Columns: the address (W digits and ":"), 16 bytes or
// 8 words each B + 1 (or 2B + 2) columns apart, then 16 characters.

struct BinLayout {
  // w and b are word and byte digits, and unit is 1 or 2. field is one value's width and pitch the
  // distance between values. values and chars are the first columns of the numbers and of the
  // characters.
  int w, b, unit, field, pitch, values, chars;
};
BinLayout Layout(const DebugState& s) {
  const int w = s.numbers.WordDigits, b = s.numbers.ByteDigits, u = s.BinUnit;
  // For example, with w = 6 and b = 3, values start at column 8 and are 4 columns apart for bytes
  // or 8 for words. The characters start at column 72, one column after the last byte value ends.
  return {w, b, u, u == 2 ? w : b, (b + 1) * u, w + 2, w + 16 * b + 18};
}

// A byte of Memory (0 past its end, which a RAM that ends off a 16-byte
// boundary would reach on its last row).
std::uint8_t ByteAt(const Machine& m, std::uint32_t a) { return a < kMemorySize ? m.Memory[a] : 0; }

std::uint16_t RamSize(const Machine& m) { return static_cast<std::uint16_t>(m.RamEnd - kRamStart + 1); }

PanelView BinPaint(DebugState& s, const Machine& m, GridSize grid) {
  PanelView v;
  const BinLayout l = Layout(s);
  std::uint32_t address = s.BinAddress;
  // Painting stops at the first row that starts outside the RAM.
  for (int row = 0; row < grid.rows && address <= 0xFFFF && IsRamAddress(m, static_cast<std::uint16_t>(address));
       ++row) {
    v.texts.push_back({row, 0, AddressText(s, address)});
    std::string chars(kBinRowBytes, ' ');
    std::uint8_t bytes[kBinRowBytes];
    for (int j = 0; j < kBinRowBytes; ++j) {
      bytes[j] = ByteAt(m, address + static_cast<std::uint32_t>(j));
      chars[static_cast<std::size_t>(j)] = common::ShownCharacter(bytes[j]);
    }
    for (int e = 0; e < kBinRowBytes; e += l.unit) {
      const std::string value =
          l.unit == 2 ? FormatWord(s.numbers, ReadWord(&bytes[e]), '0') : FormatByte(s.numbers, bytes[e], '0');
      // A word at byte e uses the same column as its first byte would, so words are 2b + 2 columns
      // apart.
      v.texts.push_back({row, l.values + e * (l.b + 1), value});
    }
    v.texts.push_back({row, l.chars, chars});
    address += kBinRowBytes;
  }
  v.scroll.position = (s.BinAddress - kRamStart) / kBinRowBytes;
  v.scroll.maximum = std::max(RamSize(m) / kBinRowBytes - grid.rows, 0);
  v.scroll.largeChange = std::max(grid.rows, 1);
  return v;
}

void BinMouseDown(DebugState& s, const Machine& m, int x, int y) {
  const BinLayout l = Layout(s);
  const std::uint32_t rowAddress = s.BinAddress + static_cast<std::uint32_t>(kBinRowBytes * y);
  auto inRam = [&](std::uint32_t a) { return a <= 0xFFFF && IsRamAddress(m, static_cast<std::uint16_t>(a)); };
  if (y == 0 && x < l.w) {
    s.EditMode = kEditBinAddress;
    s.PlaceEditor(kBinPanel, 0, l.w, 0, true);
  } else if (x >= l.values && x < l.chars && (x - l.values) % l.pitch < l.field) {
    const int h = (x - l.values) / l.pitch;
    const std::uint32_t target = rowAddress + static_cast<std::uint32_t>(l.unit * h);
    // Values and characters outside the RAM cannot be edited.
    if (!inRam(target)) return;
    s.EditMode = kEditBinValue;
    s.EditTarget = target;
    s.PlaceEditor(kBinPanel, l.values + h * l.pitch, l.field, y, true);
  } else if (x >= l.chars && x < l.chars + kBinRowBytes) {
    const std::uint32_t target = rowAddress + static_cast<std::uint32_t>(x - l.chars);
    if (!inRam(target)) return;
    s.EditMode = kEditBinChar;
    s.EditTarget = target;
    s.PlaceEditor(kBinPanel, x, 1, y, false);
  }
}

void BinEnter(DebugState& s, Machine& m, std::u16string_view text, GridSize grid) {
  if (s.EditMode == kEditBinAddress) {
    // The view moves only when its whole page stays in the RAM.
    const std::uint32_t d = ReadNumber(text, Radix(s)) & ~0xFu;
    const std::uint32_t after = d + static_cast<std::uint32_t>(kBinRowBytes * std::max(grid.rows, 0));
    // For example, a page of 20 rows moves the view only if d + 320 does not pass RamEnd.
    if (d >= kRamStart && after <= m.RamEnd) s.BinAddress = static_cast<std::uint16_t>(d);
  } else if (s.EditMode == kEditBinValue) {
    const std::uint32_t v = ReadNumber(text, Radix(s));
    // EditTarget was checked to lie in the RAM when the click chose it.
    std::uint8_t* cell = &m.Memory[s.EditTarget];
    if (s.BinUnit == 2) WriteWord(cell, static_cast<std::uint16_t>(v));
    else *cell = static_cast<std::uint8_t>(v);
  } else if (s.EditMode == kEditBinChar) {
    // Text with no character code leaves the byte as it was.
    if (const auto code = common::CharacterCode(text)) m.Memory[s.EditTarget] = *code;
  }
  s.CloseEditor();
}

}  // namespace

// ---------------------------------------------------------------------------

int DebugWindowWidth(const Numbers& numbers) { return numbers.ByteDigits * 128 + numbers.WordDigits * 8 + 337; }

void DebugCreate(DebugState& s, const Machine& m, int radix) {
  s.CloseEditor();
  s.RegTop = 0;
  s.BinAddress = kRamStart;
  // Address 0 makes the listing start at the beginning of the ROM.
  ListGoto(s, m, 0);
  s.numbers = MakeNumbers(radix);
}

void DebugShow(DebugState& s, const Machine& m, RunControl& rc) {
  // The machine is stopped before the listing moves to its PC.
  common::StopForDebugger(rc);
  ListGoto(s, m, m.Regs[kPC]);
  s.SelectPanel(kListPanel);
}

void DebugHide(DebugState& s, RunControl& rc) {
  s.CloseEditor();
  common::ResumeFromDebugger(rc);
}

void ListGoto(DebugState& s, const Machine& m, std::uint32_t address) {
  // An odd address is rounded down. The listing is bounded by the ROM or the RAM region that holds
  // the address. An address in neither region, or above 0xFFFF, lists from 0 through the ROM.
  const std::uint16_t even = static_cast<std::uint16_t>(address & 0xFFFE);
  s.ListAddress = even;
  if (address <= 0xFFFF && IsRomAddress(even)) {
    s.ListFirst = 0;
    s.ListLast = kRomEnd;
  } else if (address <= 0xFFFF && IsRamAddress(m, even)) {
    s.ListFirst = kRamStart;
    s.ListLast = m.RamEnd;
  } else {
    s.ListAddress = 0;
    s.ListFirst = 0;
    s.ListLast = kRomEnd;
  }
}

PanelView DebugPaint(DebugState& s, Machine& m, int panel, GridSize grid) {
  switch (panel) {
    case kListPanel: return ListPaint(s, m, grid);
    case kRegPanel: return RegPaint(s, m, grid);
    case kBinPanel: return BinPaint(s, m, grid);
    default: return {};
  }
}

void DebugScroll(DebugState& s, int panel, int position) {
  switch (panel) {
    // This undoes ListPaint's word count from ListFirst.
    case kListPanel: s.ListAddress = static_cast<std::uint16_t>(s.ListFirst + 2 * position); break;
    case kRegPanel: s.RegTop = position; break;
    // This undoes BinPaint's row count from kRamStart.
    case kBinPanel: s.BinAddress = static_cast<std::uint16_t>(kRamStart + kBinRowBytes * position); break;
    default: return;
  }
  s.SelectPanel(panel);
}

void DebugMouseDown(DebugState& s, Machine& m, int panel, int x, int y, GridSize grid) {
  s.SelectPanel(panel);
  // A click outside the grid only selects the panel.
  if (x < 0 || y < 0 || y >= grid.rows) return;
  switch (panel) {
    case kListPanel: ListMouseDown(s, m, x, y, grid); break;
    case kRegPanel: RegMouseDown(s, x, y, grid); break;
    case kBinPanel: BinMouseDown(s, m, x, y); break;
    default: break;
  }
}

common::EnterOutcome DebugEnter(DebugState& s, Machine& m, int panel, std::u16string_view text, GridSize grid) {
  switch (panel) {
    case kListPanel: return ListEnter(s, m, text);
    case kRegPanel: RegEnter(s, m, text); break;
    case kBinPanel: BinEnter(s, m, text, grid); break;
    default: break;
  }
  return {};
}

common::PanelKeyOutcome DebugKeyDown(DebugState& s, Machine& m, int panel, common::PanelKey key,
                                     const common::ScrollBarState& bar, std::u16string_view text, GridSize grid) {
  return common::PanelKeyDown(
      s, key, bar, [&](int p) { DebugScroll(s, panel, p); },
      [&] { return DebugEnter(s, m, panel, text, grid); });
}

common::FieldFilter DebugFilter(const DebugState& s, int panel) {
  const int radix = Radix(s);
  switch (panel) {
    // The number radix applies only while an address or value is edited. The assembly line and the
    // character editor get 0.
    case kListPanel: return {s.EditMode == kEditListAddress ? radix : 0, s.editors[kListPanel].upperCase};
    case kRegPanel: return {radix, true};
    case kBinPanel:
      return {(s.EditMode == kEditBinAddress || s.EditMode == kEditBinValue) ? radix : 0,
              s.editors[kBinPanel].upperCase};
    // The trace step count is always decimal.
    case kTracePanel: return {10, false};
    case kBpPanel: return {radix, true};
    default: return {};
  }
}

void BinUnitClick(DebugState& s, int unit) {
  // Any unit other than 2 shows bytes.
  s.BinUnit = unit == 2 ? 2 : 1;
  s.SelectPanel(kBinPanel);
}

void StepClick(DebugState& s, Machine& m) {
  // Runs one instruction, then moves the listing to the new PC.
  CpuStep(m);
  ListGoto(s, m, m.Regs[kPC]);
  s.SelectPanel(kStepPanel);
}

bool TraceClick(DebugState& s, RunControl& rc, std::u16string_view text) {
  return common::StepCountButton(s, rc, kTracePanel, text);
}

void BpClick(DebugState& s, RunControl& rc, std::u16string_view text) {
  common::BreakpointButton(s, rc, kBpPanel, text, Radix(s));
}

}  // namespace zirna
