#include "kelvo/debug/Asem.h"

#include <span>

namespace kelvo {
namespace {

// ---------------------------------------------------------------------------
// Tables.

// A mnemonic: base word (high byte = first instruction byte, low byte = the
// bits 5-6 some instructions carry in their second byte) and the syntax
// class that says which operand forms it takes.
struct AsmEntry {
  std::string_view name;
  std::uint16_t base;
  int cls;
};

constexpr AsmEntry kAsmTable[] = {
    // 0: no operands
    {"bup", 0xD800, 0}, {"bdn", 0xD900, 0}, {"nop", 0xF800, 0}, {"clt", 0xF900, 0}, {"fst", 0xFA00, 0},
    {"slw", 0xFB00, 0}, {"cani", 0xFC00, 0}, {"rtni", 0xFD00, 0}, {"off", 0xFE00, 0}, {"trp", 0xFF00, 0},
    // 1-4: returns and jumps
    {"rtn", 0xF000, 1}, {"jr", 0xB000, 2}, {"cal", 0x7000, 3}, {"jp", 0x3000, 4},
    // 5: one register
    {"phs", 0x2600, 5}, {"phu", 0x2700, 5}, {"pps", 0x2E00, 5}, {"ppu", 0x2F00, 5},
    {"phsw", 0xA600, 5}, {"phuw", 0xA700, 5}, {"ppsw", 0xAE00, 5}, {"ppuw", 0xAF00, 5},
    // 6: one register with a jump
    {"ldl", 0x1300, 6}, {"rod", 0x1800, 6}, {"rou", 0x1820, 6}, {"bid", 0x1840, 6}, {"biu", 0x1860, 6},
    {"did", 0x1A00, 6}, {"diu", 0x1A20, 6}, {"byd", 0x1A40, 6}, {"byu", 0x1A60, 6}, {"cmp", 0x1B00, 6},
    {"inv", 0x1B40, 6}, {"gpo", 0x1C00, 6}, {"gfl", 0x1C40, 6}, {"stlw", 0x9200, 6}, {"ldlw", 0x9300, 6},
    {"ppow", 0x9400, 6}, {"rodw", 0x9800, 6}, {"rouw", 0x9820, 6}, {"bidw", 0x9840, 6}, {"biuw", 0x9860, 6},
    {"didw", 0x9A00, 6}, {"diuw", 0x9A20, 6}, {"bydw", 0x9A40, 6}, {"byuw", 0x9A60, 6}, {"cmpw", 0x9B00, 6},
    {"invw", 0x9B40, 6}, {"gpow", 0x9C00, 6}, {"gflw", 0x9C40, 6},
    // 7, 8: block searches and moves with a register or an immediate
    {"sup", 0xDC00, 7}, {"sdn", 0xDD00, 7}, {"bups", 0xD800, 8}, {"bdns", 0xD900, 8},
    // 9: register or immediate to the LCD / port / flags
    {"stl", 0x1200, 9}, {"ppo", 0x1400, 9}, {"pfl", 0x1440, 9},
    // 10: register and count
    {"stlm", 0xD200, 10}, {"ldlm", 0xD300, 10}, {"ppom", 0xD400, 10}, {"didm", 0xDA00, 10},
    {"dium", 0xDA20, 10}, {"bydm", 0xDA40, 10}, {"byum", 0xDA60, 10}, {"cmpm", 0xDB00, 10},
    {"invm", 0xDB40, 10}, {"phsm", 0xE600, 10}, {"phum", 0xE700, 10}, {"ppsm", 0xEE00, 10},
    {"ppum", 0xEF00, 10},
    // 11-14: register-register arithmetic and logic
    {"anc", 0x0400, 11}, {"nac", 0x0500, 11}, {"orc", 0x0600, 11}, {"xrc", 0x0700, 11}, {"adb", 0x0A00, 11},
    {"sbb", 0x0B00, 11}, {"an", 0x0C00, 11}, {"na", 0x0D00, 11}, {"or", 0x0E00, 11}, {"xr", 0x0F00, 11},
    {"adc", 0x0000, 12}, {"sbc", 0x0100, 12}, {"ad", 0x0800, 12}, {"sb", 0x0900, 12},
    {"ancw", 0x8400, 13}, {"nacw", 0x8500, 13}, {"orcw", 0x8600, 13}, {"xrcw", 0x8700, 13},
    {"adbw", 0x8A00, 13}, {"sbbw", 0x8B00, 13}, {"anw", 0x8C00, 13}, {"naw", 0x8D00, 13},
    {"orw", 0x8E00, 13}, {"xrw", 0x8F00, 13},
    {"adcw", 0x8000, 14}, {"sbcw", 0x8100, 14}, {"adw", 0x8800, 14}, {"sbw", 0x8900, 14},
    // 15, 16: multi-byte register forms
    {"adbcm", 0xC000, 15}, {"sbbcm", 0xC100, 15}, {"ancm", 0xC400, 15}, {"nacm", 0xC500, 15},
    {"orcm", 0xC600, 15}, {"xrcm", 0xC700, 15}, {"anm", 0xCC00, 15}, {"nam", 0xCD00, 15},
    {"orm", 0xCE00, 15}, {"xrm", 0xCF00, 15}, {"adbm", 0xC800, 16}, {"sbbm", 0xC900, 16},
    // 17-23: register-class moves
    {"gre", 0x9E00, 17}, {"pre", 0x9600, 18}, {"gsr", 0x1D00, 19}, {"gsrw", 0x9D00, 19}, {"psrw", 0x9500, 19},
    {"psr", 0x1500, 20}, {"psrm", 0xD500, 21}, {"gst", 0x1E00, 22}, {"pst", 0x1600, 23},
    // 24-31: loads and stores through IX/IZ
    {"sti", 0x2200, 24}, {"std", 0x2400, 24}, {"ldi", 0x2A00, 24}, {"ldd", 0x2C00, 24},
    {"stiw", 0xA200, 25}, {"stdw", 0xA400, 25}, {"ldiw", 0xAA00, 25}, {"lddw", 0xAC00, 25},
    {"stm", 0xE000, 26}, {"stim", 0xE200, 26}, {"stdm", 0xE400, 26}, {"ldim", 0xEA00, 26},
    {"lddm", 0xEC00, 26}, {"ldm", 0xE800, 27}, {"ld", 0x2800, 28}, {"ldw", 0xA800, 29},
    {"st", 0x2000, 30}, {"stw", 0xA000, 31},
    // 32: data bytes
    {"db", 0x0000, 32},
};
static_assert(std::size(kAsmTable) == 138);

// A name from one of the operand name tables: the value it contributes to
// the second byte and the bit it sets in the first byte.
struct OperandName {
  std::string_view name;
  std::uint8_t value;
  std::uint8_t opBit = 0;
};

constexpr OperandName kConditions[] = {{"z", 0}, {"nc", 1}, {"lz", 2}, {"uz", 3}, {"nz", 4}, {"c", 5}, {"nlz", 6}};
constexpr OperandName kSpecificIndex[] = {{"sx", 0x00}, {"sy", 0x20}, {"sz", 0x40}};
constexpr OperandName kIndexRegisters[] = {{"ix", 0}, {"iz", 1}};
// gre accepts all six; pre all but "ky" (the last entry).
constexpr OperandName kWordRegisters[] = {{"ix", 0x00}, {"iz", 0x40}, {"iy", 0x20},
                                          {"us", 0x60}, {"ss", 0x00, 1}, {"ky", 0x60, 1}};
// gst accepts all seven; pst all but "tm" (the last entry).
constexpr OperandName kByteRegisters[] = {{"pe", 0x00}, {"pd", 0x20}, {"ib", 0x40}, {"ua", 0x60},
                                          {"ia", 0x00, 1}, {"ie", 0x20, 1}, {"tm", 0x60, 1}};

// First byte of the memory forms (IX/IZ +- offset) of adc, sbc, ad, sb and
// their word versions; +0x40 with an immediate offset.
struct MemoryFormByte {
  std::uint8_t op, m;
};
constexpr MemoryFormByte kMemoryForms[] = {{0x00, 0x38}, {0x01, 0x3A}, {0x08, 0x3C}, {0x09, 0x3E},
                                           {0x80, 0xB8}, {0x81, 0xBA}, {0x88, 0xBC}, {0x89, 0xBE}};

constexpr std::uint8_t MemoryFormOf(std::uint8_t op) {
  for (const auto& f : kMemoryForms)
    if (f.op == op) return f.m;
  return 0;
}

// ---------------------------------------------------------------------------

enum class Outcome { Ok, Error, Empty };

// A second register: $sx, $sy, $sz (selector 0x00/0x20/0x40) or a numbered
// one (selector 0x60, number in num).
struct SecondRegister {
  std::uint8_t sel = 0;
  std::uint8_t num = 0;
  bool Numbered() const { return sel == 0x60; }
};

// The inside of a memory form "(ix+R)" / "(iz-imm)".
struct IndexOperand {
  std::uint8_t i = 0;     // 0 ix, 1 iz
  std::uint8_t sign = 0;  // 0x00 "+", 0x80 "-"
  bool immediate = false;
  std::uint8_t imm = 0;
  SecondRegister reg;
};

class LineAssembler {
 public:
  LineAssembler(std::string_view line, std::uint16_t origin, bool wide) : origin_(origin), wide_(wide) {
    len_ = std::min<std::size_t>(line.size(), kAsmLineLimit);
    for (std::size_t k = 0; k < len_; ++k) {
      const char c = line[k];
      text_[k] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
  }

  AsmResult Run() {
    AsmResult result;
    Blanks();
    if (AtEnd()) return result;
    const int e = Longest(kAsmTable);
    if (e < 0) return Error();
    entry_ = &kAsmTable[e];
    Blanks();
    const Outcome outcome = (this->*kClasses[entry_->cls])();
    if (outcome == Outcome::Error) return Error();
    if (outcome == Outcome::Ok) {
      Blanks();
      if (!AtEnd()) return Error();
      result.count = count_;
      result.bytes = bytes_;
    }
    return result;
  }

 private:
  using ClassParser = Outcome (LineAssembler::*)();

  // ---- Reading.

  char Peek(std::size_t ahead = 0) const { return pos_ + ahead < len_ ? text_[pos_ + ahead] : '\0'; }
  bool AtEnd() const { return pos_ >= len_ || text_[pos_] == ';'; }
  void Blanks() {
    while (pos_ < len_ && text_[pos_] == ' ') ++pos_;
  }
  bool Take(char c) {
    if (pos_ >= len_ || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }
  bool TakeWord(std::string_view w) {
    if (std::string_view(text_.data() + pos_, len_ - pos_).substr(0, w.size()) != w) return false;
    pos_ += w.size();
    return true;
  }
  bool Comma() {
    Blanks();
    if (!Take(',')) return false;
    Blanks();
    return true;
  }

  // The longest name of the table that the text at the position starts
  // with; advances past it. -1 (position unchanged) when none matches.
  template <class Table>
  int Longest(const Table& table) {
    const std::string_view rest(text_.data() + pos_, len_ - pos_);
    int best = -1;
    std::size_t bestLen = 0;
    for (std::size_t k = 0; k < std::size(table); ++k) {
      const std::string_view name = table[k].name;
      if (name.size() > bestLen && rest.substr(0, name.size()) == name) {
        best = static_cast<int>(k);
        bestLen = name.size();
      }
    }
    pos_ += bestLen;
    return best;
  }

  static int DigitValue(char c, unsigned radix) {
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    return d >= 0 && d < static_cast<int>(radix) ? d : -1;
  }

  // Digits of the radix at the position; a digit that would take the value
  // above 65535 ends the number. False when there is no digit.
  bool Digits(unsigned radix, unsigned& value) {
    value = 0;
    int digits = 0;
    for (int d; (d = DigitValue(Peek(), radix)) >= 0 && value * radix + d <= 0xFFFF; ++digits, ++pos_)
      value = value * radix + d;
    return digits > 0;
  }

  // A number no larger than max: blanks, then "&h" and hexadecimal digits
  // or decimal digits. On failure the position is where it stopped (after
  // the number when it is too large).
  bool Number(unsigned max, unsigned& value) {
    Blanks();
    const unsigned radix = TakeWord("&h") ? 16 : 10;
    return Digits(radix, value) && value <= max;
  }

  // "$" and a register number 0-31.
  bool NumberedRegister(std::uint8_t& n) {
    Blanks();
    unsigned v = 0;
    if (!Take('$') || !Digits(10, v) || v > 31) return false;
    n = static_cast<std::uint8_t>(v);
    return true;
  }

  // "$sx", "$sy", "$sz" or a numbered register.
  bool AnyRegister(SecondRegister& r) {
    Blanks();
    if (!Take('$')) return false;
    const int named = Longest(kSpecificIndex);
    if (named >= 0) {
      r = {kSpecificIndex[named].value, 0};
      return true;
    }
    unsigned v = 0;
    if (!Digits(10, v) || v > 31) return false;
    r = {0x60, static_cast<std::uint8_t>(v)};
    return true;
  }

  bool Sign(std::uint8_t& g) {
    Blanks();
    if (Take('+')) g = 0x00;
    else if (Take('-')) g = 0x80;
    else return false;
    return true;
  }

  // ", n" with n from 2 to 8, as (n - 1) * 32.
  bool Count(std::uint8_t& c) {
    if (!Comma()) return false;
    const char d = Peek();
    if (d < '2' || d > '8') return false;
    ++pos_;
    c = static_cast<std::uint8_t>((d - '1') * 32);
    return true;
  }

  // A condition name followed by a comma, or nothing (-1, position kept).
  int ConditionPrefix() {
    const std::size_t save = pos_;
    const int c = Longest(kConditions);
    if (c >= 0 && Comma()) return kConditions[c].value;
    pos_ = save;
    return -1;
  }

  // After "(" of a memory form: "ix"/"iz", sign, then a register, or an
  // immediate when allowed, then ")". Blanks before ")" are fine.
  bool IndexBody(bool allowImmediate, IndexOperand& x) {
    const int i = Longest(kIndexRegisters);
    if (i < 0) return false;
    x.i = kIndexRegisters[i].value;
    if (!Sign(x.sign)) return false;
    Blanks();
    if (Peek() == '$') {
      if (!AnyRegister(x.reg)) return false;
    } else {
      unsigned v = 0;
      if (!allowImmediate || !Number(0xFF, v)) return false;
      x.immediate = true;
      x.imm = static_cast<std::uint8_t>(v);
    }
    Blanks();
    return Take(')');
  }

  // ---- Output.

  void Emit(unsigned b) {
    if (count_ < 4) bytes_[count_++] = static_cast<std::uint8_t>(b);
  }
  void EmitWord(unsigned w) {
    Emit(w & 0xFF);
    Emit(w >> 8);
  }
  // The second byte of the register forms and the extra byte of a numbered
  // second register.
  void EmitRegisterPair(std::uint8_t first, const SecondRegister& r) {
    Emit(first | r.sel);
    if (r.Numbered()) Emit(r.num);
  }

  // Signed-magnitude displacement from base to target; false when out of
  // reach.
  static bool Displacement(unsigned target, unsigned base, std::uint8_t& d) {
    const unsigned distance = (target - base) & 0xFFFF;
    if (distance <= 127) d = static_cast<std::uint8_t>(distance);
    else if (distance >= 0x10000 - 127) d = static_cast<std::uint8_t>(0x80 + (0x10000 - distance));
    else return false;
    return true;
  }

  // The optional jump suffix ", [jr] target". When it is absent, incomplete
  // or out of reach nothing is appended and the position returns to the
  // comma, so that a bad suffix ends in an error there.
  void JumpSuffix() {
    const std::size_t save = pos_;
    if (!Comma()) {
      pos_ = save;
      return;
    }
    TakeWord("jr");
    unsigned target = 0;
    const int filler = (wide_ && count_ % 2 == 0) ? 1 : 0;
    const int produced = count_ + filler;
    const unsigned base = origin_ + (wide_ ? produced / 2 : produced);
    std::uint8_t d = 0;
    if (count_ < 2 || produced >= 4 || !Number(0xFFFF, target) || !Displacement(target, base, d)) {
      pos_ = save;
      return;
    }
    bytes_[1] |= 0x80;
    if (filler) Emit(0);
    Emit(d);
  }

  AsmResult Error() const {
    AsmResult r;
    r.errorPos = static_cast<int>(pos_) + 1;
    return r;
  }

  std::uint8_t Op() const { return entry_->base >> 8; }
  std::uint8_t Sub() const { return entry_->base & 0xFF; }
  int Class() const { return entry_->cls; }

  // ---- The syntax classes.

  Outcome NoOperands() {
    Emit(Op());
    return Outcome::Ok;
  }

  Outcome Return() {
    const int c = Longest(kConditions);
    Emit(c < 0 ? 0xF7 : 0xF0 + kConditions[c].value);
    return Outcome::Ok;
  }

  // jr: the displacement counts from the byte after the opcode (8-bit
  // region) or from the instruction's own word (16-bit region).
  Outcome RelativeJump() {
    const int c = ConditionPrefix();
    unsigned target = 0;
    std::uint8_t d = 0;
    if (!Number(0xFFFF, target) || !Displacement(target, wide_ ? origin_ : origin_ + 1u, d)) return Outcome::Error;
    Emit(Op() + (c < 0 ? 7 : c));
    Emit(d);
    return Outcome::Ok;
  }

  // cal and jp: [condition,] address; in a 16-bit region the high byte also
  // fills the padding slot of the address word. jp also takes $n and ($n).
  Outcome AbsoluteJump() {
    std::uint8_t n = 0;
    if (Class() == 4 && (Peek() == '$' || Peek() == '(')) {
      const bool indirect = Take('(');
      if (!NumberedRegister(n) || (indirect && !Take(')'))) return Outcome::Error;
      Emit(indirect ? 0xDF : 0xDE);
      Emit(n);
      return Outcome::Ok;
    }
    const int c = ConditionPrefix();
    unsigned address = 0;
    if (!Number(0xFFFF, address)) return Outcome::Error;
    Emit(Op() + (c < 0 ? 7 : c));
    EmitWord(address);
    if (wide_) Emit(address >> 8);
    return Outcome::Ok;
  }

  Outcome OneRegister() {
    std::uint8_t n = 0;
    if (!NumberedRegister(n)) return Outcome::Error;
    Emit(Op());
    Emit(Sub() | n);
    if (Class() == 6) JumpSuffix();
    return Outcome::Ok;
  }

  // sup/sdn ($n or immediate), bups/bdns (immediate only): the immediate
  // forms are the opcodes 0x80 below.
  Outcome BlockSearch() {
    if (Class() == 7 && Peek() == '$') return OneRegister();
    unsigned imm = 0;
    if (!Number(0xFF, imm)) return Outcome::Error;
    Emit(Op() - 0x80);
    Emit(imm);
    return Outcome::Ok;
  }

  // stl, ppo, pfl: $n with a jump, or an immediate (stl: 52; ppo/pfl: 54
  // with the selector byte).
  Outcome RegisterOrImmediate() {
    if (Peek() == '$') {
      std::uint8_t n = 0;
      if (!NumberedRegister(n)) return Outcome::Error;
      Emit(Op());
      Emit(Sub() | n);
      JumpSuffix();
      return Outcome::Ok;
    }
    unsigned imm = 0;
    if (!Number(0xFF, imm)) return Outcome::Error;
    if (Op() == 0x12) {
      Emit(0x52);
    } else {
      Emit(0x54);
      Emit(Sub());
    }
    Emit(imm);
    return Outcome::Ok;
  }

  Outcome RegisterCount() {
    std::uint8_t n = 0, c = 0;
    if (!NumberedRegister(n) || !Count(c)) return Outcome::Error;
    Emit(Op());
    Emit(Sub() | n);
    Emit(c);
    return Outcome::Ok;
  }

  // A word memory form whose inner operand is not a register, such as
  // "(ix+)", is taken as an incomplete line. Looks ahead only.
  bool WordMemoryFormIncomplete() {
    const std::size_t save = pos_;
    std::uint8_t g = 0;
    bool incomplete = false;
    if (Longest(kIndexRegisters) >= 0 && Sign(g)) {
      Blanks();
      incomplete = Peek() != '$';
    }
    pos_ = save;
    return incomplete;
  }

  // Classes 11-14: $r,R / $r,imm (11, 12) and the memory forms (12, 14).
  // 13 and 14 are the word versions without an immediate.
  Outcome Arithmetic() {
    if (AtEnd()) return Outcome::Empty;
    const int cls = Class();
    const bool hasImmediate = cls == 11 || cls == 12;
    if (Peek() == '(') {
      if (cls == 11 || cls == 13) return Outcome::Error;
      ++pos_;
      if (cls == 14 && WordMemoryFormIncomplete()) return Outcome::Empty;
      IndexOperand x;
      if (!IndexBody(cls == 12, x)) return Outcome::Error;
      std::uint8_t r = 0;
      if (!Comma() || !NumberedRegister(r)) return Outcome::Error;
      const std::uint8_t m = MemoryFormOf(Op());
      if (x.immediate) {
        Emit(m + 0x40 + x.i);
        Emit(r | x.sign);
        Emit(x.imm);
      } else {
        Emit(m + x.i);
        EmitRegisterPair(r | x.sign, x.reg);
      }
      return Outcome::Ok;
    }
    std::uint8_t r = 0;
    if (!NumberedRegister(r) || !Comma()) return Outcome::Error;
    if (!hasImmediate && AtEnd()) return Outcome::Empty;
    if (Peek() == '$' || !hasImmediate) {
      SecondRegister s;
      if (!AnyRegister(s)) return Outcome::Error;
      Emit(Op());
      EmitRegisterPair(r, s);
    } else {
      unsigned imm = 0;
      if (!Number(0xFF, imm)) return Outcome::Error;
      Emit(Op() + 0x40);
      Emit(r);
      Emit(imm);
    }
    JumpSuffix();
    return Outcome::Ok;
  }

  // Classes 15, 16: $r,R,count (named R: 0 in the count byte); adbm/sbbm
  // also $r,imm5,count with opcodes CA/CB.
  Outcome MultiByte() {
    std::uint8_t r = 0, c = 0;
    if (!NumberedRegister(r) || !Comma()) return Outcome::Error;
    if (Class() == 16 && Peek() != '$') {
      unsigned imm = 0;
      if (!Number(31, imm) || !Count(c)) return Outcome::Error;
      Emit(Op() + 2);
      Emit(r);
      Emit(imm | c);
    } else {
      SecondRegister s;
      if (!AnyRegister(s) || !Count(c)) return Outcome::Error;
      Emit(Op());
      Emit(r | s.sel);
      Emit(s.num | c);
    }
    JumpSuffix();
    return Outcome::Ok;
  }

  // Classes 17-23: a register-class name, a comma, then $n with a jump or
  // an immediate. names excludes the names the class does not accept;
  // immediateOp is 0 when the class has no immediate form.
  Outcome NamedRegister(std::span<const OperandName> names, bool emptyAfterComma, std::uint8_t immediateOp,
                        unsigned immediateMax) {
    const int k = Longest(names);
    if (k < 0 || !Comma()) return Outcome::Error;
    if (emptyAfterComma && AtEnd()) return Outcome::Empty;
    const OperandName& x = names[k];
    if (Peek() == '$' || immediateOp == 0) {
      std::uint8_t n = 0;
      if (!NumberedRegister(n)) return Outcome::Error;
      Emit(Op() + x.opBit);
      Emit(x.value | n);
      JumpSuffix();
      return Outcome::Ok;
    }
    unsigned imm = 0;
    if (!Number(immediateMax, imm)) return Outcome::Error;
    if (immediateOp == 0x55) {  // psr sx,imm5: the value shares the byte
      Emit(immediateOp);
      Emit(x.value | imm);
      return Outcome::Ok;
    }
    Emit(immediateOp + x.opBit);
    Emit(x.value);
    if (immediateMax > 0xFF) EmitWord(imm);
    else Emit(imm);
    return Outcome::Ok;
  }

  Outcome GetWordRegister() { return NamedRegister(kWordRegisters, true, 0, 0); }
  Outcome PutWordRegister() { return NamedRegister(std::span(kWordRegisters).first(5), false, 0xD6, 0xFFFF); }
  Outcome GetSpecificIndex() { return NamedRegister(kSpecificIndex, true, 0, 0); }
  Outcome PutSpecificIndex() { return NamedRegister(kSpecificIndex, false, 0x55, 31); }
  Outcome GetByteRegister() { return NamedRegister(kByteRegisters, true, 0, 0); }
  Outcome PutByteRegister() { return NamedRegister(std::span(kByteRegisters).first(6), false, 0x56, 0xFF); }

  // psrm sx,$n,count
  Outcome PutSpecificIndexMulti() {
    const int k = Longest(kSpecificIndex);
    std::uint8_t n = 0, c = 0;
    if (k < 0 || !Comma() || !NumberedRegister(n) || !Count(c)) return Outcome::Error;
    Emit(Op());
    Emit(kSpecificIndex[k].value | n);
    Emit(c);
    return Outcome::Ok;
  }

  // The memory form after "$r,(" in classes 24-31 (blanks allowed after
  // the parenthesis). immediateOp: first byte of the immediate-offset form
  // (+i), 0 when there is none.
  Outcome IndexedTransfer(std::uint8_t r, std::uint8_t immediateOp) {
    IndexOperand x;
    if (!IndexBody(immediateOp != 0, x)) return Outcome::Error;
    if (x.immediate) {
      Emit(immediateOp + x.i);
      Emit(r | x.sign);
      Emit(x.imm);
    } else {
      Emit(Op() + x.i);
      EmitRegisterPair(r | x.sign, x.reg);
    }
    return Outcome::Ok;
  }

  bool OpenIndex() {
    if (!Take('(')) return false;
    Blanks();
    return true;
  }

  // Classes 24, 25: sti std ldi ldd and their word versions.
  Outcome IndexedOnly() {
    std::uint8_t r = 0;
    if (!NumberedRegister(r) || !Comma() || !OpenIndex()) return Outcome::Error;
    return IndexedTransfer(r, Class() == 24 ? Op() + 0x40 : 0);
  }

  // Classes 26, 27: stm... with a count; ldm also $r,R,count.
  Outcome IndexedMulti() {
    std::uint8_t r = 0, c = 0;
    if (!NumberedRegister(r) || !Comma()) return Outcome::Error;
    if (AtEnd()) return Outcome::Empty;
    if (Peek() == '(' || Class() == 26) {
      IndexOperand x;
      if (!OpenIndex() || !IndexBody(false, x) || !Count(c)) return Outcome::Error;
      Emit(Op() + x.i);
      Emit(r | x.sign | x.reg.sel);
      Emit(x.reg.num | c);
      return Outcome::Ok;
    }
    SecondRegister s;
    if (!AnyRegister(s) || !Count(c)) return Outcome::Error;
    Emit(0xC2);
    Emit(r | s.sel);
    Emit(s.num | c);
    JumpSuffix();
    return Outcome::Ok;
  }

  // "(" R ")" after "$r," (blanks allowed after the parenthesis, none
  // before the closing one), with the jump suffix.
  Outcome PointerTransfer(std::uint8_t r, std::uint8_t op) {
    SecondRegister s;
    if (!AnyRegister(s) || !Take(')')) return Outcome::Error;
    Emit(op);
    EmitRegisterPair(r, s);
    JumpSuffix();
    return Outcome::Ok;
  }

  bool AtIndexName() const { return Peek() == 'i' && (Peek(1) == 'x' || Peek(1) == 'z'); }

  // Classes 28, 29: ld / ldw in all their forms.
  Outcome Load() {
    const bool word = Class() == 29;
    std::uint8_t r = 0;
    if (!NumberedRegister(r) || !Comma()) return Outcome::Error;
    if (OpenIndex()) {
      if (AtIndexName()) return IndexedTransfer(r, word ? 0 : 0x68);
      return PointerTransfer(r, word ? 0x91 : 0x11);
    }
    if (Peek() == '$') {
      SecondRegister s;
      if (!AnyRegister(s)) return Outcome::Error;
      Emit(word ? 0x82 : 0x02);
      EmitRegisterPair(r, s);
      JumpSuffix();
      return Outcome::Ok;
    }
    unsigned imm = 0;
    if (!Number(word ? 0xFFFF : 0xFF, imm)) return Outcome::Error;
    if (word) {
      Emit(0xD1);
      Emit(r);
      EmitWord(imm);
      return Outcome::Ok;
    }
    Emit(0x42);
    Emit(r);
    Emit(imm);
    JumpSuffix();
    return Outcome::Ok;
  }

  // Classes 30, 31: st / stw; a first operand that is not a numbered
  // register is the immediate of the store-immediate form.
  Outcome Store() {
    const bool word = Class() == 31;
    if (Peek() == '$' && DigitValue(Peek(1), 10) >= 0) {
      std::uint8_t r = 0;
      if (!NumberedRegister(r) || !Comma() || !OpenIndex()) return Outcome::Error;
      if (AtIndexName()) return IndexedTransfer(r, word ? 0 : 0x60);
      return PointerTransfer(r, word ? 0x90 : 0x10);
    }
    unsigned imm = 0;
    if (!Number(word ? 0xFFFF : 0xFF, imm) || !Comma() || !OpenIndex() || !Take('$')) return Outcome::Error;
    const int k = Longest(kSpecificIndex);
    if (k < 0 || !Take(')')) return Outcome::Error;
    Emit(word ? 0xD0 : 0x50);
    Emit(kSpecificIndex[k].value);
    if (word) EmitWord(imm);
    else Emit(imm);
    return Outcome::Ok;
  }

  // db: one to four byte values.
  Outcome Data() {
    if (AtEnd()) return Outcome::Empty;
    unsigned v = 0;
    if (!Number(0xFF, v)) return Outcome::Error;
    Emit(v);
    for (;;) {
      const std::size_t save = pos_;
      if (!Comma()) {
        pos_ = save;
        return Outcome::Ok;
      }
      if (count_ == 4 || !Number(0xFF, v)) return Outcome::Error;
      Emit(v);
    }
  }

  static constexpr ClassParser kClasses[33] = {
      &LineAssembler::NoOperands,       &LineAssembler::Return,          &LineAssembler::RelativeJump,
      &LineAssembler::AbsoluteJump,     &LineAssembler::AbsoluteJump,    &LineAssembler::OneRegister,
      &LineAssembler::OneRegister,      &LineAssembler::BlockSearch,     &LineAssembler::BlockSearch,
      &LineAssembler::RegisterOrImmediate, &LineAssembler::RegisterCount, &LineAssembler::Arithmetic,
      &LineAssembler::Arithmetic,       &LineAssembler::Arithmetic,      &LineAssembler::Arithmetic,
      &LineAssembler::MultiByte,        &LineAssembler::MultiByte,       &LineAssembler::GetWordRegister,
      &LineAssembler::PutWordRegister,  &LineAssembler::GetSpecificIndex, &LineAssembler::PutSpecificIndex,
      &LineAssembler::PutSpecificIndexMulti, &LineAssembler::GetByteRegister, &LineAssembler::PutByteRegister,
      &LineAssembler::IndexedOnly,      &LineAssembler::IndexedOnly,     &LineAssembler::IndexedMulti,
      &LineAssembler::IndexedMulti,     &LineAssembler::Load,            &LineAssembler::Load,
      &LineAssembler::Store,            &LineAssembler::Store,           &LineAssembler::Data,
  };

  std::array<char, kAsmLineLimit> text_{};
  std::size_t len_ = 0;
  std::size_t pos_ = 0;
  std::uint16_t origin_;
  bool wide_;
  const AsmEntry* entry_ = nullptr;
  std::array<std::uint8_t, 4> bytes_{};
  int count_ = 0;
};

}  // namespace

AsmResult AsmLine(std::string_view line, std::uint16_t origin, bool wide) {
  return LineAssembler(line, origin, wide).Run();
}

}  // namespace kelvo
