/*
 * Answers the shared debugger engine's questions about a Zirna machine through ZirnaAccess. A
 * register or flag name becomes an index: 0-7 for R0-R7, and 8 onward for a position in kNamed.
 * RegisterValue turns that index back into a register, the PSW or a 0/1 flag. Memory reads and
 * disassembler calls run between Borrow and GiveBack, so the debugger's look at memory leaves
 * EffAddr, AccessMask and KeyPortValue as the processor had them. CallAt, InstructionEnd and
 * ReturnAt decode instructions for the engine's stepping, and the two Trace functions write one
 * step's text in the debug radix.
 */
#include "zirna/debug/DebugAccess.h"

#include <algorithm>
#include <cctype>

#include "zirna/debug/Pdp11dis.h"

namespace zirna {
namespace {

// 0-7: R0-R7; then SP, PC, PSW and the flags.
struct Named {
  const char* name;
  int reg;                // a register, or -1
  std::uint16_t flag;     // a PSW bit, or 0 for the whole PSW
};
// RegisterIndex gives 8 plus the position in this table, so RegisterValue depends on the order. SP
// and PC point at the registers kSP and kPC, PSW has neither a register nor a flag, and each flag
// entry carries its PSW bit.
constexpr Named kNamed[] = {
    {"SP", kSP, 0}, {"PC", kPC, 0}, {"PSW", -1, 0},
    {"N", -1, kFlagN}, {"Z", -1, kFlagZ}, {"V", -1, kFlagV}, {"C", -1, kFlagC}, {"T", -1, kFlagT},
};
constexpr int kNamedCount = static_cast<int>(sizeof kNamed / sizeof kNamed[0]);

// Only the text's characters are upper-cased, so it can match only the upper-case names of kNamed:
// "psw", "Psw" and "PSW" all match "PSW".
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != b[i]) return false;
  return true;
}

// The processor's access registers, which the disassembler moves.
struct AccessLoan {
  std::uint16_t effAddr, accessMask, keyPort;
};
AccessLoan Borrow(const Machine& m) { return {m.EffAddr, m.AccessMask, m.KeyPortValue}; }
void GiveBack(Machine& m, const AccessLoan& l) {
  m.EffAddr = l.effAddr;
  m.AccessMask = l.accessMask;
  m.KeyPortValue = l.keyPort;
}

}  // namespace

// The 0177000 mask keeps the opcode above the register and operand fields, matching JSR with any
// operands. Because bit 8 is masked out, 0104000 covers both EMT (0104000-0104377) and TRAP
// (0104400-0104777).
bool IsCallOrTrap(std::uint16_t w) {
  return (w & 0177000) == 0004000 || (w & 0177000) == 0104000 || w == 0000003 || w == 0000004;
}

int ZirnaAccess::RegisterIndex(std::string_view name) const {
  // R0-R7 are accepted in either case, and only as exactly two characters. Other names are looked
  // up in kNamed, and anything not found gives -1.
  if (name.size() == 2 && (name[0] == 'R' || name[0] == 'r') && name[1] >= '0' && name[1] <= '7') return name[1] - '0';
  for (int i = 0; i < kNamedCount; ++i)
    if (SameName(name, kNamed[i].name)) return 8 + i;
  return -1;
}

// index must come from RegisterIndex and must not be -1; indices below 8 read Regs directly, and
// the kNamed entry decides the rest. A flag reads as 1 or 0, e.g. "Z" gives 1 while kFlagZ is set
// in PSW.
std::int64_t ZirnaAccess::RegisterValue(int index) const {
  if (index < 8) return m_.Regs[static_cast<std::size_t>(index)];
  const Named& n = kNamed[index - 8];
  if (n.reg >= 0) return m_.Regs[static_cast<std::size_t>(n.reg)];
  if (n.flag == 0) return m_.PSW;
  return (m_.PSW & n.flag) != 0;
}

std::optional<std::int64_t> ZirnaAccess::Number(std::string_view token) const {
  // Hexadecimal after "0x" works whatever the radix. A value above 32 bits gives nullopt instead
  // of wrapping.
  const auto v = ParseWholeNumber(token, numbers_.DebugRadix, 0xFFFFFFFFu);
  if (!v) return std::nullopt;
  return static_cast<std::int64_t>(*v);
}

std::int64_t ZirnaAccess::Peek(std::uint32_t address) const {
  // Clearing bit 0 makes an odd address read the word that contains it. The loan keeps the read
  // from changing the processor's access registers.
  const std::uint16_t a = static_cast<std::uint16_t>(address & kWordMask);
  const AccessLoan loan = Borrow(m_);
  const std::uint16_t v = ReadWord(MemReadPtrAt(m_, a));
  GiveBack(m_, loan);
  return v;
}

std::uint8_t ZirnaAccess::PeekByte(std::uint32_t address) const {
  const std::uint16_t a = static_cast<std::uint16_t>(address);
  // Reads the backing arrays directly, testing in this order: RAM, the display window, the two
  // port words, then ROM. For a port, the odd address gives the word shifted right by 8, e.g.
  // Port102 = 0x1234 reads 0x12 there and 0x34 at the even address.
  if (IsRamAddress(m_, a)) return m_.Memory[a];
  if (a >= kDisplayStart && a < kDisplayStart + kDisplaySize) return m_.DisplayMemory[a - kDisplayStart];
  if ((a & kWordMask) == kPort102Address) return static_cast<std::uint8_t>(m_.Port102 >> (8 * (a & 1)));
  if ((a & kWordMask) == kPort104Address) return static_cast<std::uint8_t>(m_.Port104 >> (8 * (a & 1)));
  if (address <= 0xFFFF && IsRomAddress(a)) return m_.Memory[a];
  return 0;
}

// Gives the byte the engine watches for changes, or none beyond 16 bits. ROM addresses use Memory
// only outside the display window and the two port words. Those map to DisplayMemory and to byte
// a&1 of the port word's storage.
const std::uint8_t* ZirnaAccess::WatchCell(std::uint32_t address) const {
  if (address > 0xFFFF) return nullptr;
  const std::uint16_t a = static_cast<std::uint16_t>(address);
  if (IsRamAddress(m_, a) || (IsRomAddress(a) && (a < kDisplayStart || a >= kDisplayStart + kDisplaySize) &&
                              (a & kWordMask) != kPort102Address && (a & kWordMask) != kPort104Address))
    return &m_.Memory[a];
  if (a >= kDisplayStart && a < kDisplayStart + kDisplaySize) return &m_.DisplayMemory[a - kDisplayStart];
  if ((a & kWordMask) == kPort102Address) return AsBytes(m_.Port102) + (a & 1);
  if ((a & kWordMask) == kPort104Address) return AsBytes(m_.Port104) + (a & 1);
  return nullptr;
}

void ZirnaAccess::ObserveAccesses(common::AccessObserver* observer,
                                  const std::vector<std::pair<std::uint32_t, std::uint32_t>>& ranges) {
  // Only the lowest start among the ranges reaches SetAccessObserver. An empty list passes 0xFFFF.
  std::uint32_t from = 0xFFFF;
  for (const auto& range : ranges) from = std::min(from, range.first);
  SetAccessObserver(m_, observer, static_cast<std::uint16_t>(from));
}

// The end is the address after the last word the disassembler consumed. For example, an
// instruction at 01000 with two extra words ends at 01006.
std::uint32_t ZirnaAccess::InstructionEnd(std::uint32_t address) {
  const AccessLoan loan = Borrow(m_);
  const PdpLine line = PdpDisassemble(numbers_, m_, static_cast<std::uint16_t>(address));
  GiveBack(m_, loan);
  return line.address + 2u * static_cast<std::uint32_t>(line.count);
}

// The second value is the address after the whole instruction at PC, where a call or trap would
// return. The first value tells whether the first word is JSR, EMT, TRAP, IOT or BPT.
ZirnaAccess::CallInfo ZirnaAccess::CallAt() {
  const AccessLoan loan = Borrow(m_);
  const PdpLine line = PdpDisassemble(numbers_, m_, m_.Regs[kPC]);
  GiveBack(m_, loan);
  return {IsCallOrTrap(line.words[0]), static_cast<std::uint16_t>(line.address + 2 * line.count)};
}

bool ZirnaAccess::ReturnAt(std::uint32_t address) {
  const std::uint16_t w = static_cast<std::uint16_t>(Peek(address));
  return (w & 0177770) == 0000200 || w == 0000002 || w == 0000006;  // RTS, RTI, RTT
}

// The line holds the address, the instruction's words and then its text, with every number
// zero-padded to the word width, e.g. in radix 8 "001000 | 005000 | " followed by the text.
std::string ZirnaAccess::TraceInstruction() {
  const AccessLoan loan = Borrow(m_);
  const PdpLine line = PdpDisassemble(numbers_, m_, m_.Regs[kPC]);
  GiveBack(m_, loan);
  std::string s = FormatWord(numbers_, line.address, '0') + " |";
  for (int k = 0; k < line.count; ++k) s += " " + FormatWord(numbers_, line.words[static_cast<std::size_t>(k)], '0');
  return s + " | " + line.Text();
}

// Indices 0-5 print as R0-R5. Index 6 or 7 prints as SP when it equals kSP and as PC otherwise.
// Each pair is followed by a blank, and PSW comes last.
std::string ZirnaAccess::TraceRegisters() {
  std::string s;
  for (int i = 0; i < 8; ++i)
    s += std::string(i < 6 ? "R" + std::to_string(i) : (i == kSP ? "SP" : "PC")) + "=" +
         FormatWord(numbers_, m_.Regs[static_cast<std::size_t>(i)], '0') + " ";
  return s + "PSW=" + FormatWord(numbers_, m_.PSW, '0');
}

// Addresses print like words: the low 16 bits, zero-padded.
std::string ZirnaAccess::FormatAddress(std::uint32_t address) const { return FormatWord(numbers_, address, '0'); }

}  // namespace zirna
