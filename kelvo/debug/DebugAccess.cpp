/*
 * Answers the shared debugger engine's questions about the Kelvo machine. Register and flag names
 * resolve to indexes: first the 32 main registers, then the kNamed entries. Numbers parse as
 * hexadecimal. Memory reads go through PeekLinear, which leaves the I/O registers and the recorded
 * read width as they were. Step over and trace lines come from DisassembleAt at the current PC,
 * with the bank chosen by CodeBankOf, so they reuse the processor's own fetch.
 */
#include "kelvo/debug/DebugAccess.h"

#include <cctype>
#include <charconv>
#include <cstdio>

#include "kelvo/core/Def.h"
#include "kelvo/core/Port.h"
#include "kelvo/core/Watch.h"
#include "kelvo/debug/Dis.h"

namespace kelvo {
namespace {

// Index 0-31: the main registers; then the named ones.
struct NamedRegister {
  const char* name;
  std::uint16_t Cpu::*word;
  std::uint8_t Cpu::*byte;
  std::uint8_t flag;      // a bit of F
  bool clearMeansOne;     // Z, NC, LZ, UZ
};
// Each entry sets exactly one of word, byte or flag. The first 18 entries, PC through F, carry a
// word or byte pointer and are the ones TraceRegisters prints. The entry at position i answers as
// register 32 + i.
constexpr NamedRegister kNamed[] = {
    {"PC", &Cpu::PC, nullptr, 0, false}, {"SS", &Cpu::SS, nullptr, 0, false}, {"US", &Cpu::US, nullptr, 0, false},
    {"IX", &Cpu::IX, nullptr, 0, false}, {"IY", &Cpu::IY, nullptr, 0, false}, {"IZ", &Cpu::IZ, nullptr, 0, false},
    {"KY", &Cpu::KyValue, nullptr, 0, false},
    {"SX", nullptr, &Cpu::SX, 0, false}, {"SY", nullptr, &Cpu::SY, 0, false}, {"SZ", nullptr, &Cpu::SZ, 0, false},
    {"UA", nullptr, &Cpu::UA, 0, false}, {"IA", nullptr, &Cpu::IA, 0, false}, {"IB", nullptr, &Cpu::IB, 0, false},
    {"IE", nullptr, &Cpu::IE, 0, false}, {"PE", nullptr, &Cpu::PE, 0, false}, {"PD", nullptr, &Cpu::PD, 0, false},
    {"TM", nullptr, &Cpu::TM, 0, false}, {"F", nullptr, &Cpu::F, 0, false},
    {"NZ", nullptr, nullptr, kFlagNZ, false}, {"C", nullptr, nullptr, kFlagC, false},
    {"NLZ", nullptr, nullptr, kFlagNLZ, false}, {"NUZ", nullptr, nullptr, kFlagNUZ, false},
    {"Z", nullptr, nullptr, kFlagNZ, true}, {"NC", nullptr, nullptr, kFlagC, true},
    {"LZ", nullptr, nullptr, kFlagNLZ, true}, {"UZ", nullptr, nullptr, kFlagNUZ, true},
};
constexpr int kNamedCount = static_cast<int>(sizeof kNamed / sizeof kNamed[0]);

// Upper-cases only a, so it matches the upper-case table names: "pc" and "Pc" both find PC.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != b[i]) return false;
  return true;
}

std::string Hex(std::uint32_t v, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*X", digits, v);
  return buf;
}

// While InService is set, instruction bytes are read from bank 0; otherwise they come from
// CodeBank.
std::uint8_t CodeBankOf(const Cpu& c) { return c.InService ? 0 : c.CodeBank; }

}  // namespace

std::uint8_t PeekLinear(Machine& m, std::uint32_t linear) {
  linear &= kLinearMask;
  // The 16 addresses whose bits 4-17 equal kIoBlock return IoWrite chosen by their low three bits,
  // so the eight registers appear twice and are never read through the processor's I/O path.
  if ((linear & 0x3FFF0) == kIoBlock) return m.port.IoWrite[linear & 7];
  // MemReadPtr may change LastReadWidth, so the value is saved and restored to keep a peek from
  // altering the machine's record of its own last read.
  const std::uint8_t width = m.mem.LastReadWidth;
  const std::uint8_t v = *MemReadPtr(m, linear);
  m.mem.LastReadWidth = width;
  return v;
}

int KelvoAccess::RegisterIndex(std::string_view name) const {
  // A '$' followed by one or two digits names a main register. "$7" gives 7 and "$31" gives 31,
  // while "$32", "$x" and "$" give -1 without trying the named table.
  if (name.size() >= 2 && name.size() <= 3 && name[0] == '$') {
    int n = 0;
    const auto r = std::from_chars(name.data() + 1, name.data() + name.size(), n);
    if (r.ec == std::errc{} && r.ptr == name.data() + name.size() && n >= 0 && n < 32) return n;
    return -1;
  }
  for (int i = 0; i < kNamedCount; ++i)
    if (SameName(name, kNamed[i].name)) return 32 + i;
  return -1;
}

// Expects an index that RegisterIndex returned: below 32 it is a main register, otherwise 32 plus
// a kNamed position.
std::int64_t KelvoAccess::RegisterValue(int index) const {
  const Cpu& c = m_.cpu;
  if (index < 32) return c.R[static_cast<std::size_t>(index)];
  const NamedRegister& r = kNamed[index - 32];
  if (r.word) return c.*r.word;
  if (r.byte) return c.*r.byte;
  // Flag entries answer 0 or 1. With F's kFlagNZ bit set, NZ reads 1, and Z reads (1 != true),
  // which is 0.
  return ((c.F & r.flag) != 0) != r.clearMeansOne;
}

std::optional<std::int64_t> KelvoAccess::Number(std::string_view t) const {
  // "0x1F" gives 31 and "ff" gives 255. A bare prefix, trailing text or a value above 0xFFFFFFFF
  // gives no number.
  if (t.size() > 2 && t[0] == '&' && (t[1] == 'H' || t[1] == 'h')) t.remove_prefix(2);
  else if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) t.remove_prefix(2);
  std::uint64_t v = 0;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), v, 16);
  if (t.empty() || r.ec != std::errc{} || r.ptr != t.data() + t.size() || v > 0xFFFFFFFFu) return std::nullopt;
  return static_cast<std::int64_t>(v);
}

std::int64_t KelvoAccess::Peek(std::uint32_t address) const { return PeekLinear(m_, address); }
std::uint8_t KelvoAccess::PeekByte(std::uint32_t address) const { return PeekLinear(m_, address); }

const std::uint8_t* KelvoAccess::WatchCell(std::uint32_t address) const {
  const std::uint32_t linear = address & kLinearMask;
  // Returns the byte a watchpoint compares. For the I/O block that is the IoWrite entry, matching
  // what PeekLinear shows.
  if ((linear & 0x3FFF0) == kIoBlock) return &m_.port.IoWrite[linear & 7];
  // Unmapped space reads a shared cell that no write changes; so do the ROM
  // images (writes to them are discarded).
  const std::uint8_t width = m_.mem.LastReadWidth;
  const std::uint8_t* cell = MemReadPtr(m_, linear);
  m_.mem.LastReadWidth = width;
  return cell;
}

void KelvoAccess::TakeAccesses() { FlushWatchLog(m_); }

void KelvoAccess::ObserveAccesses(common::AccessObserver* observer,
                                  const std::vector<std::pair<std::uint32_t, std::uint32_t>>& ranges) {
  WatchPages(m_, observer, ranges);
}

KelvoAccess::CallInfo KelvoAccess::CallAt() {
  // Step over treats cal and trp as calls and resumes at line.next, the address after the operand
  // bytes and any filler.
  const DisLine line = DisassembleAt(m_, CodeBankOf(m_.cpu), m_.cpu.PC);
  return {line.mnemonic == "cal" || line.mnemonic == "trp", line.next};
}

bool KelvoAccess::ReturnAt(std::uint32_t address) {
  // Only the low 16 bits of address are used, in the bank that CodeBankOf picks.
  const std::string mnemonic = DisassembleAt(m_, CodeBankOf(m_.cpu), static_cast<std::uint16_t>(address)).mnemonic;
  return mnemonic == "rtn" || mnemonic == "rtni";
}

std::string KelvoAccess::TraceInstruction() {
  const Cpu& c = m_.cpu;
  const std::uint8_t bank = CodeBankOf(c);
  const DisLine line = DisassembleAt(m_, bank, c.PC);
  // Gives the linear address in five digits, up to four instruction bytes, then the mnemonic and
  // any operands. For example, nop (F8) at PC 0x1234 in bank 0 of a narrow region gives "01234 |
  // F8 | nop".
  std::string s = Hex(MakeAddress(m_, bank, c.PC), 5) + " |";
  for (int k = 0; k < line.byteCount && k < 4; ++k) s += " " + Hex(line.bytes[k], 2);
  s += " | " + line.mnemonic;
  if (!line.operands.empty()) s += " " + line.operands;
  return s;
}

std::string KelvoAccess::TraceRegisters() {
  const Cpu& c = m_.cpu;
  std::string s;
  // The count 18 covers exactly the kNamed entries with a word or byte pointer; the flag entries
  // after them have neither.
  for (int i = 0; i < 18; ++i) {
    const NamedRegister& r = kNamed[i];
    if (i) s += ' ';
    s += std::string(r.name) + "=" + (r.word ? Hex(c.*r.word, 4) : Hex(c.*r.byte, 2));
  }
  s += " $=";
  // Each main register follows as two hex digits, with no separators.
  for (const std::uint8_t b : c.R) s += Hex(b, 2);
  return s;
}

std::string KelvoAccess::FormatAddress(std::uint32_t address) const {
  // Bank 0 addresses print as four digits, so 0x1234 gives "1234"; higher addresses print as five,
  // so 0x21234 gives "21234".
  return Hex(address, address > 0xFFFF ? 5 : 4);
}

}  // namespace kelvo
