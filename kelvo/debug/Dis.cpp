/*
 * Disassembles one instruction by driving the processor's own fetch. DisDecode takes the opcode;
 * for opcodes marked as groups, it picks one of four entries from bits 5-6 of the next byte.
 * OperandText then runs the entry's operand kind, whose Next calls take each operand byte in
 * memory order and append text. The mnemonic table pairs each name with a kind number that indexes
 * kKinds. DisassembleAt wraps these steps: it saves the processor, port and read width, points PC
 * at the requested bank and address, reads back the bytes taken and the PC reached, then restores
 * everything.
 */
#include "kelvo/debug/Dis.h"

#include <algorithm>
#include <array>

#include "kelvo/core/Def.h"

namespace kelvo {
namespace {

// An entry of the mnemonic table: a name with its operand kind, or (name
// "0") the first index of a group of four chosen by bits 5-6 of the second
// instruction byte.
struct MnemonicEntry {
  std::string_view name;
  // Indexes OperandText::kKinds; kinds 0 and 1 both produce no operands.
  std::uint8_t kind;
  // Used only when name is "0": it holds the table index of the group's first slot.
  std::uint16_t group;
};

constexpr MnemonicEntry E(std::string_view name, int kind) { return {name, static_cast<std::uint8_t>(kind), 0}; }
constexpr MnemonicEntry G(int first) { return {"0", 0, static_cast<std::uint16_t>(first)}; }
// Every unused opcode and unused group slot shares this entry, whose kind 0 adds no operand text.
constexpr MnemonicEntry U = {"****", 0, 0};

// A G entry must name the index where its four slots sit in the block after 256. For example,
// G(328) at 0x13 points to the block starting at 328, which holds ldl.
constexpr std::array<MnemonicEntry, kMnemonicTableSize> kMnemonicTable = {{
    // 0x00
    E("adc", 7), E("sbc", 7), E("ld", 7), E("ldc", 7), E("anc", 7), E("nac", 7), E("orc", 7), E("xrc", 7),
    E("ad", 7), E("sb", 7), E("adb", 7), E("sbb", 7), E("an", 7), E("na", 7), E("or", 7), E("xr", 7),
    // 0x10
    E("st", 8), E("ld", 8), G(256), G(328), G(260), E("psr", 31), E("pst", 21), E("pst", 21),
    G(264), U, G(268), G(272), G(276), E("gsr", 31), E("gst", 21), E("gst", 21),
    // 0x20
    E("st", 10), E("st", 10), E("sti", 10), E("sti", 10), E("std", 10), E("std", 10), E("phs", 12), E("phu", 12),
    E("ld", 10), E("ld", 10), E("ldi", 10), E("ldi", 10), E("ldd", 10), E("ldd", 10), E("pps", 12), E("ppu", 12),
    // 0x30
    E("jp", 4), E("jp", 4), E("jp", 4), E("jp", 4), E("jp", 4), E("jp", 4), E("jp", 4), E("jp", 6),
    E("adc", 14), E("adc", 14), E("sbc", 14), E("sbc", 14), E("ad", 14), E("ad", 14), E("sb", 14), E("sb", 14),
    // 0x40
    E("adc", 15), E("sbc", 15), E("ld", 15), E("ldc", 15), E("anc", 15), E("nac", 15), E("orc", 15), E("xrc", 15),
    E("ad", 15), E("sb", 15), E("adb", 15), E("sbb", 15), E("an", 15), E("na", 15), E("or", 15), E("xr", 15),
    // 0x50
    E("st", 24), G(336), E("stl", 16), U, G(280), E("psr", 33), E("pst", 18), E("pst", 18),
    E("bups", 16), E("bdns", 16), U, U, E("sup", 16), E("sdn", 16), U, U,
    // 0x60
    E("st", 19), E("st", 19), E("sti", 19), E("sti", 19), E("std", 19), E("std", 19), U, U,
    E("ld", 19), E("ld", 19), E("ldi", 19), E("ldi", 19), E("ldd", 19), E("ldd", 19), U, U,
    // 0x70
    E("cal", 4), E("cal", 4), E("cal", 4), E("cal", 4), E("cal", 4), E("cal", 4), E("cal", 4), E("cal", 6),
    E("adc", 20), E("adc", 20), E("sbc", 20), E("sbc", 20), E("ad", 20), E("ad", 20), E("sb", 20), E("sb", 20),
    // 0x80
    E("adcw", 7), E("sbcw", 7), E("ldw", 7), E("ldcw", 7), E("ancw", 7), E("nacw", 7), E("orcw", 7), E("xrcw", 7),
    E("adw", 7), E("sbw", 7), E("adbw", 7), E("sbbw", 7), E("anw", 7), E("naw", 7), E("orw", 7), E("xrw", 7),
    // 0x90
    E("stw", 8), E("ldw", 8), G(284), G(332), G(288), E("psrw", 31), E("pre", 22), E("pre", 22),
    G(292), U, G(296), G(300), G(304), E("gsrw", 31), E("gre", 22), E("gre", 22),
    // 0xA0
    E("stw", 10), E("stw", 10), E("stiw", 10), E("stiw", 10), E("stdw", 10), E("stdw", 10), E("phsw", 12),
    E("phuw", 12), E("ldw", 10), E("ldw", 10), E("ldiw", 10), E("ldiw", 10), E("lddw", 10), E("lddw", 10),
    E("ppsw", 12), E("ppuw", 12),
    // 0xB0
    E("jr", 3), E("jr", 3), E("jr", 3), E("jr", 3), E("jr", 3), E("jr", 3), E("jr", 3), E("jr", 5),
    E("adcw", 14), E("adcw", 14), E("sbcw", 14), E("sbcw", 14), E("adw", 14), E("adw", 14), E("sbw", 14),
    E("sbw", 14),
    // 0xC0
    E("adbcm", 26), E("sbbcm", 26), E("ldm", 26), E("ldcm", 26), E("ancm", 26), E("nacm", 26), E("orcm", 26),
    E("xrcm", 26), E("adbm", 26), E("sbbm", 26), G(308), G(312), E("anm", 26), E("nam", 26), E("orm", 26),
    E("xrm", 26),
    // 0xD0
    E("stw", 25), G(340), E("stlm", 30), G(316), E("ppom", 30), E("psrm", 32), E("pre", 23), E("pre", 23),
    E("bup", 1), E("bdn", 1), G(320), G(324), E("sup", 12), E("sdn", 12), E("jp", 12), E("jp", 13),
    // 0xE0
    E("stm", 11), E("stm", 11), E("stim", 11), E("stim", 11), E("stdm", 11), E("stdm", 11), E("phsm", 30),
    E("phum", 30), E("ldm", 11), E("ldm", 11), E("ldim", 11), E("ldim", 11), E("lddm", 11), E("lddm", 11),
    E("ppsm", 30), E("ppum", 30),
    // 0xF0
    E("rtn", 2), E("rtn", 2), E("rtn", 2), E("rtn", 2), E("rtn", 2), E("rtn", 2), E("rtn", 2), E("rtn", 1),
    E("nop", 1), E("clt", 1), E("fst", 1), E("slw", 1), E("cani", 1), E("rtni", 1), E("off", 1), E("trp", 1),
    // 256: groups of four, by bits 5-6 of the second byte
    E("stl", 9), U, U, U,                                   // 0x12
    E("ppo", 9), U, E("pfl", 9), U,                         // 0x14
    E("rod", 9), E("rou", 9), E("bid", 9), E("biu", 9),     // 0x18
    E("did", 9), E("diu", 9), E("byd", 9), E("byu", 9),     // 0x1A
    E("cmp", 9), U, E("inv", 9), U,                         // 0x1B
    E("gpo", 9), U, E("gfl", 9), U,                         // 0x1C
    E("ppo", 17), U, E("pfl", 17), U,                       // 0x54
    E("stlw", 9), U, U, U,                                  // 0x92
    E("ppow", 9), U, U, U,                                  // 0x94
    E("rodw", 9), E("rouw", 9), E("bidw", 9), E("biuw", 9), // 0x98
    E("didw", 9), E("diuw", 9), E("bydw", 9), E("byuw", 9), // 0x9A
    E("cmpw", 9), U, E("invw", 9), U,                       // 0x9B
    E("gpow", 9), U, E("gflw", 9), U,                       // 0x9C
    E("adbm", 27), U, U, U,                                 // 0xCA
    E("sbbm", 27), U, U, U,                                 // 0xCB
    E("ldlm", 30), U, U, U,                                 // 0xD3
    E("didm", 30), E("dium", 30), E("bydm", 30), E("byum", 30),  // 0xDA
    E("cmpm", 30), U, E("invm", 30), U,                     // 0xDB
    E("ldl", 9), U, U, U,                                   // 0x13
    E("ldlw", 9), U, U, U,                                  // 0x93
    E("ld", 28), U, U, U,                                   // 0x51
    E("ldw", 29), U, U, U,                                  // 0xD1
}};

// DisDecode replaces such an entry with one of its four slots before the name is used.
constexpr bool IsGroup(const MnemonicEntry& e) { return e.name == "0"; }

// Indexed by the opcode's low three bits, so jp and cal codes 0x30-0x36 name z through nlz.
constexpr std::array<std::string_view, 8> kConditionNames = {"z", "nc", "lz", "uz", "nz", "c", "nlz", "?"};
// Indexed by Selector. Reg2 and Reg2d replace selector 3 with a general register instead of this
// table's text.
constexpr std::array<std::string_view, 4> kSpecificIndexNames = {"sx", "sy", "sz", "??"};
// The row comes from opcode bit 0 and the column from Selector, so pst and gst at 0x16 and 0x17
// pick pe, pd, ib, ua or ia, ie, tm.
constexpr std::array<std::array<std::string_view, 4>, 2> kByteRegisterNames = {{{"pe", "pd", "ib", "ua"},
                                                                                 {"ia", "ie", "??", "tm"}}};
constexpr std::array<std::array<std::string_view, 4>, 2> kWordRegisterNames = {{{"ix", "iy", "iz", "us"},
                                                                                 {"ss", "ky", "ky", "ky"}}};

// Builds the operand text of one instruction, taking its bytes through the
// processor's fetch in the order the kind reads them.
class OperandText {
 public:
  // op_ keeps entry's low byte. For opcode entries that is the opcode, whose bits Idx, S8, S16 and
  // Cond read. The kinds used by group entries never read op_.
  OperandText(Machine& m, int entry) : m_(m), op_(static_cast<std::uint8_t>(entry & 0xFF)) {}

  std::string Build(int kind) {
    // A kind outside kKinds adds no text, and no bytes are taken except the filler below.
    if (kind >= 0 && kind < static_cast<int>(kKinds.size())) (this->*kKinds[kind])();
    // A 16-bit region holds whole words: an odd byte count takes a filler.
    if (m_.cpu.WideFetch && (m_.cpu.FetchPos & 1)) FetchByte(m_);
    return std::move(out_);
  }

 private:
  using KindFn = void (OperandText::*)();

  // Each call advances PC and FetchPos through FetchByte, so the order of Next calls must match
  // the order of the bytes in memory.
  std::uint8_t Next() { return FetchByte(m_); }
  void Text(std::string_view s) { out_ += s; }
  void Decimal(unsigned v) { out_ += std::to_string(v); }
  // Writes "&H" and exactly digits upper-case digits: Hex(0x3A, 2) gives "&H3A" and Hex(5, 4)
  // gives "&H0005".
  void Hex(unsigned v, int digits) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out_ += "&H";
    for (int k = digits - 1; k >= 0; --k) out_ += kDigits[(v >> (4 * k)) & 15];
  }
  // Bits 5-6 of a register byte: 0x65 gives (0x65 >> 5) & 3 = 3.
  static unsigned Selector(std::uint8_t r) { return (r >> 5) & 3; }

  // ---- Operand elements.
  void Reg(std::uint8_t x) {
    // Only the low five bits name the register, so 0xE5 prints "$5".
    Text("$");
    Decimal(x & 31);
  }
  void SpecificName(std::uint8_t r) { Text(kSpecificIndexNames[Selector(r)]); }
  void Reg2(std::uint8_t r) {
    // Selector 3 takes one more byte as the second general register. Otherwise the name comes from
    // the selector and no byte is taken, so these bits change the instruction's length.
    if (Selector(r) == 3) return Reg(Next());
    Text("$");
    SpecificName(r);
  }
  void Reg2d(std::uint8_t r, std::uint8_t d) {
    // Like Reg2, but selector 3 uses the byte d already fetched, so no further byte is taken.
    if (Selector(r) == 3) return Reg(d);
    Text("$");
    SpecificName(r);
  }
  // Bits 5-7 of d plus one, a count from 1 to 8: d = 0x60 gives 4.
  void Cnt(std::uint8_t d) { Decimal(((d >> 5) & 7) + 1); }
  void Im5(std::uint8_t d) { Hex(d & 31, 2); }
  void Im8() { Hex(Next(), 2); }
  void Im16() {
    // Taking the low byte in its own statement fixes the fetch order as low byte, then high byte.
    const unsigned low = Next();
    Hex(low | (Next() << 8), 4);
  }
  // Jump address: low byte, a filler in a 16-bit region, high byte.
  void Addr() {
    const unsigned low = Next();
    if (m_.cpu.WideFetch) Next();
    Hex(low | (Next() << 8), 4);
  }
  // Signed-magnitude displacement from the address of the memory unit that
  // holds it.
  void Rel() {
    // base is PC before any filler or the displacement is taken. Bit 7 of d is the sign and bits
    // 0-6 the size: base 0x1234 with d = 0x85 gives 0x122F, and with d = 0x05 gives 0x1239.
    const std::uint16_t base = m_.cpu.PC;
    // In a 16-bit region the displacement byte must come at an odd FetchPos, so at an even
    // position a filler is taken first.
    if (m_.cpu.WideFetch && (m_.cpu.FetchPos & 1) == 0) Next();
    const std::uint8_t d = Next();
    const unsigned target = d & 0x80 ? base - (d & 0x7F) : base + d;
    Hex(target & 0xFFFF, 4);
  }
  void Idx(std::uint8_t r) {
    // Opcode bit 0 picks iz over ix, and register byte bit 7 picks "-". Opcode 0x21 with 0x85
    // gives "iz-", followed by "$sx" from Reg2.
    Text(op_ & 1 ? "iz" : "ix");
    Text(r & 0x80 ? "-" : "+");
  }
  void Jr(std::uint8_t r) {
    // Bit 7 of the register byte appends ",jr " and a relative target, taking its byte after all
    // other operands.
    if (!(r & 0x80)) return;
    Text(",jr ");
    Rel();
  }
  void Cond() { Text(kConditionNames[op_ & 7]); }
  // Opcode 0x17 with selector 3 names tm.
  void S8(std::uint8_t r) { Text(kByteRegisterNames[op_ & 1][Selector(r)]); }
  void S16(std::uint8_t r) { Text(kWordRegisterNames[op_ & 1][Selector(r)]); }

  // ---- The kinds.
  void K0() {}
  void K2() { Cond(); }
  void K3() {
    Cond();
    Text(",");
    Rel();
  }
  void K4() {
    Cond();
    Text(",");
    Addr();
  }
  void K5() { Rel(); }
  void K6() { Addr(); }
  // For example, adc (0x00) followed by 0x05 gives "$5,$sx": selector 0, no extra byte and no jr.
  void K7() {
    const auto r = Next();
    Reg(r);
    Text(",");
    Reg2(r);
    Jr(r);
  }
  void K8() {
    const auto r = Next();
    Reg(r);
    Text(",(");
    Reg2(r);
    Text(")");
    Jr(r);
  }
  void K9() {
    const auto r = Next();
    Reg(r);
    Jr(r);
  }
  void K10() {
    const auto r = Next();
    Reg(r);
    Text(",(");
    Idx(r);
    Reg2(r);
    Text(")");
  }
  // Both r and d are taken before any text is written. Reg2d uses d for selector 3, and Cnt reads
  // the count from d's top bits.
  void K11() {
    const auto r = Next();
    const auto d = Next();
    Reg(r);
    Text(",(");
    Idx(r);
    Reg2d(r, d);
    Text("),");
    Cnt(d);
  }
  void K12() { Reg(Next()); }
  void K13() {
    Text("(");
    Reg(Next());
    Text(")");
  }
  // The store form writes the index operand before the source register, using r for both.
  void K14() {
    const auto r = Next();
    Text("(");
    Idx(r);
    Reg2(r);
    Text("),");
    Reg(r);
  }
  void K15() {
    const auto r = Next();
    Reg(r);
    Text(",");
    Im8();
    Jr(r);
  }
  void K16() { Im8(); }
  void K17() {
    // The first operand byte is taken and skipped, then an 8-bit value is printed.
    Next();
    Im8();
  }
  void K18() {
    const auto r = Next();
    S8(r);
    Text(",");
    Im8();
  }
  void K19() {
    const auto r = Next();
    Reg(r);
    Text(",(");
    Idx(r);
    Im8();
    Text(")");
  }
  void K20() {
    const auto r = Next();
    Text("(");
    Idx(r);
    Im8();
    Text("),");
    Reg(r);
  }
  void K21() {
    const auto r = Next();
    S8(r);
    Text(",");
    Reg(r);
    Jr(r);
  }
  void K22() {
    const auto r = Next();
    S16(r);
    Text(",");
    Reg(r);
    Jr(r);
  }
  void K23() {
    const auto r = Next();
    S16(r);
    Text(",");
    Im16();
  }
  // The register byte only picks the specific index name; its other bits are not printed.
  void K24() {
    const auto r = Next();
    Im8();
    Text(",($");
    SpecificName(r);
    Text(")");
  }
  void K25() {
    const auto r = Next();
    Im16();
    Text(",($");
    SpecificName(r);
    Text(")");
  }
  void K26() {
    const auto r = Next();
    const auto d = Next();
    Reg(r);
    Text(",");
    Reg2d(r, d);
    Text(",");
    Cnt(d);
    Jr(r);
  }
  void K27() {
    const auto r = Next();
    const auto d = Next();
    Reg(r);
    Text(",");
    Im5(d);
    Text(",");
    Cnt(d);
    Jr(r);
  }
  void K28() {
    Reg(Next());
    Text(",");
    Im8();
  }
  void K29() {
    Reg(Next());
    Text(",");
    Im16();
  }
  void K30() {
    const auto r = Next();
    const auto d = Next();
    Reg(r);
    Text(",");
    Cnt(d);
  }
  void K31() {
    const auto r = Next();
    SpecificName(r);
    Text(",");
    Reg(r);
    Jr(r);
  }
  void K32() {
    const auto r = Next();
    const auto d = Next();
    SpecificName(r);
    Text(",");
    Reg(r);
    Text(",");
    Cnt(d);
  }
  void K33() {
    const auto r = Next();
    SpecificName(r);
    Text(",");
    // Prints r's low five bits in decimal rather than as a register name.
    Decimal(r & 31);
  }

  // Position equals kind number, with kind 1 reusing K0, so the table covers kinds 0-33.
  static constexpr std::array<KindFn, 34> kKinds = {
      &OperandText::K0,  &OperandText::K0,  &OperandText::K2,  &OperandText::K3,  &OperandText::K4,
      &OperandText::K5,  &OperandText::K6,  &OperandText::K7,  &OperandText::K8,  &OperandText::K9,
      &OperandText::K10, &OperandText::K11, &OperandText::K12, &OperandText::K13, &OperandText::K14,
      &OperandText::K15, &OperandText::K16, &OperandText::K17, &OperandText::K18, &OperandText::K19,
      &OperandText::K20, &OperandText::K21, &OperandText::K22, &OperandText::K23, &OperandText::K24,
      &OperandText::K25, &OperandText::K26, &OperandText::K27, &OperandText::K28, &OperandText::K29,
      &OperandText::K30, &OperandText::K31, &OperandText::K32, &OperandText::K33,
  };

  Machine& m_;
  std::uint8_t op_;
  // Moved out by Build, so each OperandText builds its text once.
  std::string out_;
};

const MnemonicEntry& EntryAt(int entry) {
  // An entry outside the table falls back to 0x19, an undefined slot, giving "****" and no
  // operands.
  return kMnemonicTable[entry >= 0 && entry < kMnemonicTableSize ? entry : 0x19];
}

}  // namespace

int DisDecode(Machine& m) {
  // Takes the opcode through the processor's fetch, which advances PC.
  const std::uint8_t opcode = FetchInstruction(m);
  const MnemonicEntry& e = kMnemonicTable[opcode];
  if (!IsGroup(e)) return opcode;
  // The slot is chosen from bits 5-6 of the byte at FetchPos in the fetch buffer, without taking
  // that byte, so the kind's first Next still reads it. Opcode 0x18 followed by 0x40 gives 264 + 2
  // = 266, which is bid.
  return e.group + ((m.cpu.FetchBuffer[m.cpu.FetchPos & 3] >> 5) & 3);
}

std::string_view DisMnemonic(int entry) { return EntryAt(entry).name; }

std::string DisOperands(Machine& m, int entry) { return OperandText(m, entry).Build(EntryAt(entry).kind); }

DisLine DisassembleAt(Machine& m, std::uint8_t bank, std::uint16_t pc) {
  // Fetching moves PC, FetchPos and the fetch buffer, and reading the I/O block changes the port,
  // so all are copied here and restored before returning.
  const Cpu savedCpu = m.cpu;
  const Port savedPort = m.port;
  const std::uint8_t savedWidth = m.mem.LastReadWidth;

  m.cpu.PC = pc;
  m.cpu.CodeBank = bank;
  // The caller chooses the bank, so InService is cleared here and does not affect the fetch.
  m.cpu.InService = 0;
  DisLine line;
  line.pc = pc;
  const int entry = DisDecode(m);
  line.mnemonic = DisMnemonic(entry);
  line.operands = DisOperands(m, entry);
  line.next = m.cpu.PC;
  // The 16-bit result counts addresses even when PC wraps: pc 0xFFFF with next 0x0001 gives 2.
  line.length = static_cast<std::uint16_t>(line.next - pc);
  line.wide = m.cpu.WideFetch;
  // FetchPos counts every byte taken, fillers included; at most the first four are copied into
  // bytes.
  line.byteCount = m.cpu.FetchPos;
  for (int k = 0; k < std::min(line.byteCount, 4); ++k) line.bytes[k] = m.cpu.FetchBuffer[k];

  m.cpu = savedCpu;
  m.port = savedPort;
  m.mem.LastReadWidth = savedWidth;
  return line;
}

}  // namespace kelvo
