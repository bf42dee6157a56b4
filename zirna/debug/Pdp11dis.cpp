/*
 * Translates between 16-bit instruction words and one line of assembly text using PdpTable, where
 * a word belongs to the first entry whose mask and match fit it. To disassemble, it points the
 * machine's EffAddr at the address and lets PdpFetchWord advance it word by word. The operand
 * formatters therefore fetch extra words in order, and the distance EffAddr moved gives the
 * instruction's length. To assemble, a Parser finds the mnemonic by name in the same table, ORs
 * operand fields into the first word and appends extra words. PdpAsmText then reports success or
 * the 1-based column of the first failure.
 */
#include "zirna/debug/Pdp11dis.h"

#include <cctype>

namespace zirna {

// Masks and match values in octal, as the instruction set is documented.
const std::array<PdpEntry, kPdpTableSize> PdpTable = {{
    {0177777, 0000000, "halt", kKindNone},
    {0177777, 0000001, "wait", kKindNone},
    {0177777, 0000002, "rti", kKindNone},
    {0177777, 0000003, "bpt", kKindNone},
    {0177777, 0000004, "iot", kKindNone},
    {0177777, 0000005, "reset", kKindNone},
    {0177777, 0000006, "rtt", kKindNone},
    // Halt-mode instructions. Several codes share a name; the assembler
    // writes the first one.
    {0177777, 0000012, "go", kKindNone},
    {0177774, 0000010, "go", kKindNone},
    {0177777, 0000016, "step", kKindNone},
    {0177774, 0000014, "step", kKindNone},
    {0177767, 0000020, "rsel", kKindNone},
    {0177777, 0000021, "mfus", kKindNone},
    {0177776, 0000022, "rcpc", kKindNone},
    {0177774, 0000024, "rcps", kKindNone},
    {0177777, 0000031, "mtus", kKindNone},
    {0177776, 0000032, "wcpc", kKindNone},
    {0177774, 0000034, "wcps", kKindNone},
    {0177740, 0000000, "illop", kKindUndefined},
    {0177700, 0000100, "jmp", kKindSingleWord},
    {0177770, 0000200, "rts", kKindRegister},
    // Never matches: the mask clears bit 3 of the match value. The codes
    // 000210-000227 fall through to the catch-all "illop".
    {0177760, 0000210, "illop", kKindUndefined},
    {0177770, 0000230, "spl", kKindDigit},
    {0177777, 0000240, "nop", kKindNone},
    {0177777, 0000241, "clc", kKindNone},
    {0177760, 0000240, "clear", kKindFlags},
    {0177777, 0000261, "sec", kKindNone},
    {0177760, 0000260, "set", kKindFlags},
    {0177700, 0000300, "swab", kKindSingleWord},
    {0177400, 0000400, "br", kKindBranch},
    {0177400, 0001000, "bne", kKindBranch},
    {0177400, 0001400, "beq", kKindBranch},
    {0177400, 0002000, "bge", kKindBranch},
    {0177400, 0002400, "blt", kKindBranch},
    {0177400, 0003000, "bgt", kKindBranch},
    {0177400, 0003400, "ble", kKindBranch},
    {0177000, 0004000, "jsr", kKindRegDest},
    {0077700, 0005000, "clr", kKindSingle},
    {0077700, 0005100, "com", kKindSingle},
    {0077700, 0005200, "inc", kKindSingle},
    {0077700, 0005300, "dec", kKindSingle},
    {0077700, 0005400, "neg", kKindSingle},
    {0077700, 0005500, "adc", kKindSingle},
    {0077700, 0005600, "sbc", kKindSingle},
    {0077700, 0005700, "tst", kKindSingle},
    {0077700, 0006000, "ror", kKindSingle},
    {0077700, 0006100, "rol", kKindSingle},
    {0077700, 0006200, "asr", kKindSingle},
    {0077700, 0006300, "asl", kKindSingle},
    {0177700, 0006400, "mark", kKindNumber6},
    {0177700, 0006500, "mfpi", kKindSingleWord},
    {0177700, 0006600, "mtpi", kKindSingleWord},
    {0177700, 0006700, "sxt", kKindSingleWord},
    {0177000, 0007000, "illop", kKindUndefined},
    {0070000, 0010000, "mov", kKindDouble},
    {0070000, 0020000, "cmp", kKindDouble},
    {0070000, 0030000, "bit", kKindDouble},
    {0070000, 0040000, "bic", kKindDouble},
    {0070000, 0050000, "bis", kKindDouble},
    {0170000, 0060000, "add", kKindDoubleWord},
    {0170000, 0160000, "sub", kKindDoubleWord},
    {0177000, 0070000, "mul", kKindSourceReg},
    {0177000, 0071000, "div", kKindSourceReg},
    {0177000, 0073000, "ashc", kKindSourceReg},
    {0177000, 0072000, "ash", kKindSourceReg},
    {0177000, 0074000, "xor", kKindRegDest},
    {0177770, 0075000, "fadd", kKindRegister},
    {0177770, 0075010, "fsub", kKindRegister},
    {0177770, 0075020, "fmul", kKindRegister},
    {0177770, 0075030, "fdiv", kKindRegister},
    {0177000, 0077000, "sob", kKindSob},
    {0174000, 0074000, "illop", kKindUndefined},
    {0177400, 0100000, "bpl", kKindBranch},
    {0177400, 0100400, "bmi", kKindBranch},
    {0177400, 0103000, "bcc", kKindBranch},
    {0177400, 0103000, "bhis", kKindBranch},
    {0177400, 0101000, "bhi", kKindBranch},
    {0177400, 0101400, "blos", kKindBranch},
    {0177400, 0102000, "bvc", kKindBranch},
    {0177400, 0102400, "bvs", kKindBranch},
    {0177400, 0103400, "bcs", kKindBranch},
    {0177400, 0103400, "blo", kKindBranch},
    {0177400, 0104000, "emt", kKindNumber8},
    {0177400, 0104400, "trap", kKindNumber8},
    {0177700, 0106400, "mtps", kKindSingleWord},
    {0177700, 0106500, "mfpd", kKindSingleWord},
    {0177700, 0106600, "mtpd", kKindSingleWord},
    {0177700, 0106700, "mfps", kKindSingleWord},
    {0000000, 0000000, "illop", kKindUndefined},
    {0000000, 0177777, ".word", kKindData},
}};

namespace {

// ---------------------------------------------------------------------------
// Disassembling half.

std::string_view RegisterName(unsigned field) { return kRegisterNames[field & 7]; }

// One 6-bit operand field (mode in bits 3-5, register in bits 0-2). Extra
// words are fetched in the order the operands appear.
std::string OperandText(const Numbers& numbers, Machine& m, unsigned field) {
  const unsigned mode = (field >> 3) & 7;
  const unsigned reg = field & 7;
  const std::string prefix = (mode & 1) != 0 ? "@" : "";
  const std::string name(RegisterName(reg));
  // Odd modes are deferred and get "@". With PC, mode 2 is the immediate "#n" and mode 3 the
  // absolute "@#n", each taking the next word as its value.
  switch (mode) {
    case 0:
      return name;
    case 1:
      return "(" + name + ")";
    case 2:
    case 3:
      if (reg == kPC) return prefix + "#" + FormatWord(numbers, PdpFetchWord(m), ' ');
      return prefix + "(" + name + ")+";
    case 4:
    case 5:
      return prefix + "-(" + name + ")";
    default: {
      const std::uint16_t extra = PdpFetchWord(m);
      // With PC the extra word is relative to the address after itself, which EffAddr already
      // holds after the fetch. For example, an extra word 000100 at 001002 shows 001104 (octal).
      if (reg == kPC) return prefix + FormatWord(numbers, static_cast<std::uint16_t>(extra + m.EffAddr), '0');
      return prefix + FormatWord(numbers, extra, '0') + "(" + name + ")";
    }
  }
}

// Bits 0-3 stand for C, V, Z and N and are written in that order in lower case. For example, the
// low bits of 000257 give "cvzn" and those of 000244 give "z".
std::string FlagLetters(std::uint16_t word) {
  std::string letters;
  for (unsigned bit = 0; bit < 4; ++bit)
    if ((word >> bit) & 1) letters += "cvzn"[bit];
  return letters;
}

}  // namespace

// Reads through MemReadPtr, then moves EffAddr past the word, so successive calls walk the
// instruction stream from the address PdpDisassemble stored.
std::uint16_t PdpFetchWord(Machine& m) {
  const std::uint16_t word = ReadWord(MemReadPtr(m));
  m.EffAddr = static_cast<std::uint16_t>(m.EffAddr + 2);
  return word;
}

int PdpLookup(std::uint16_t word) {
  // The first match wins, so table order decides codes that several entries share. 000241 shows
  // "clc" rather than the "clear" entry, and 103000 always shows "bcc", never "bhis".
  for (std::size_t i = 0; i < PdpTable.size(); ++i)
    if ((word & PdpTable[i].mask) == PdpTable[i].match) return static_cast<int>(i);
  return static_cast<int>(PdpTable.size()) - 2;  // not reached: the catch-all entry matches every word
}

std::string PdpMnemonic(int index, char suffix) {
  const PdpEntry& e = PdpTable[static_cast<std::size_t>(index)];
  std::string text(e.name);
  // Only kinds with a byte form take the suffix; PdpDisassemble removes a blank suffix again.
  if (e.kind == kKindDouble || e.kind == kKindSingle) text += suffix;
  return text;
}

std::string PdpOperands(const Numbers& numbers, Machine& m, int index, std::uint16_t word) {
  const unsigned source = (word >> 6) & 077;
  const unsigned dest = word & 077;
  // Bits 6-8 hold the register of the jsr, xor, mul-type and sob forms. source and dest are the
  // two 6-bit operand fields.
  const std::string_view reg = RegisterName(word >> 6);
  switch (PdpTable[static_cast<std::size_t>(index)].kind) {
    case kKindRegister:
      // kKindRegister keeps its register in bits 0-2, as rts does.
      return std::string(RegisterName(word));
    case kKindDouble:
    case kKindDoubleWord: {
      // This call stays in its own statement because the operands of + may be evaluated in either
      // order, and the dest's fetch must come after the source's.
      std::string text = OperandText(numbers, m, source);  // the source's extra word comes first
      return text + "," + OperandText(numbers, m, dest);
    }
    case kKindSingle:
    case kKindSingleWord:
      return OperandText(numbers, m, dest);
    case kKindRegDest:
      return std::string(reg) + "," + OperandText(numbers, m, dest);
    case kKindSourceReg:
      // mul, div, ash and ashc print the operand first and the register from bits 6-8 second.
      return OperandText(numbers, m, dest) + "," + std::string(reg);
    case kKindBranch: {
      // The signed low byte counts words from the address after the branch, which EffAddr holds.
      // For example, at 001000 the low byte 376 (-2) gives 001002 - 4 = 000776.
      const int offset = static_cast<std::int8_t>(word & 0xFF);
      return FormatWord(numbers, static_cast<std::uint16_t>(m.EffAddr + 2 * offset), '0');
    }
    case kKindSob:
      // sob only branches backward: its 6-bit word count is subtracted, so at 001000 a count of 3
      // gives 001002 - 6 = 000774.
      return std::string(reg) + "," + FormatWord(numbers, static_cast<std::uint16_t>(m.EffAddr - 2 * (word & 077)), '0');
    case kKindDigit:
      return std::string(1, static_cast<char>('0' + (word & 7)));
    case kKindNumber6:
      return FormatWord(numbers, word & 077, ' ');
    case kKindNumber8:
      return FormatWord(numbers, word & 0xFF, ' ');
    case kKindFlags:
      return FlagLetters(word);
    default:
      return {};
  }
}

// EffAddr ends up after the instruction, and its previous value is not kept.
PdpLine PdpDisassemble(const Numbers& numbers, Machine& m, std::uint16_t address) {
  PdpLine line;
  line.address = address;
  m.EffAddr = address;
  const std::uint16_t word = PdpFetchWord(m);
  const int index = PdpLookup(word);
  line.mnemonic = PdpMnemonic(index, PdpSuffix(word));
  if (line.mnemonic.back() == ' ') line.mnemonic.pop_back();
  line.operands = PdpOperands(numbers, m, index, word);
  // The length is how far the fetches moved EffAddr: one word, plus one per operand that took an
  // extra word, so at most three.
  line.count = static_cast<std::uint16_t>(m.EffAddr - address) / 2;
  // The words are read again by address, separately from the fetch path.
  for (int i = 0; i < line.count; ++i) line.words[static_cast<std::size_t>(i)] = ReadWordAt(m, static_cast<std::uint16_t>(address + 2 * i));
  m.EffAddr = static_cast<std::uint16_t>(address + 2 * line.count);
  return line;
}

// ---------------------------------------------------------------------------
// Assembling half.

std::string_view PdpAsmErrorText(PdpAsmError error) {
  // Gives the message shown for each error. A value outside the enumeration falls through to
  // "error".
  switch (error) {
    case PdpAsmError::None: return "accepted";
    case PdpAsmError::Mnemonic: return "unknown instruction";
    case PdpAsmError::Undefined: return "\"illop\" is no instruction";
    case PdpAsmError::Blank: return "a blank must follow the instruction name";
    case PdpAsmError::Register: return "register name expected";
    case PdpAsmError::Comma: return "\",\" expected";
    case PdpAsmError::Operand: return "operand expected";
    case PdpAsmError::Number: return "number expected";
    case PdpAsmError::CloseParen: return "\")\" expected";
    case PdpAsmError::Range: return "number out of range for this instruction";
    case PdpAsmError::BranchRange: return "branch target out of range";
    case PdpAsmError::Flags: return "only the flag letters c, v, z, n, in this order";
    case PdpAsmError::Trailing: return "unexpected text after the instruction";
    case PdpAsmError::Reader: return "bad number";
  }
  return "error";
}

namespace {

// Register names in the order the assembler tries them.
constexpr std::array<std::string_view, 10> kAsmRegisters = {"r0", "r1", "r2", "r3", "r4", "r5", "sp", "pc", "r6", "r7"};
// Runs parallel to kAsmRegisters: sp and r6 both give 6, and pc and r7 both give 7.
constexpr std::array<unsigned, 10> kAsmRegisterNumbers = {0, 1, 2, 3, 4, 5, 6, 7, 6, 7};

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }
// In the file syntax these characters continue a word, so "r0" does not match the start of "r0x".
bool IsNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '.' || c == '$';
}

// Where and why a line stopped being understood.
struct Failure {
  std::size_t pos;
  PdpAsmError error;
};

// Reads one line from left to right. Every Read... returns false after
// recording the first failure; nothing is retried.
struct Parser {
  const PdpAsmSyntax& syntax;
  std::string_view text;
  std::uint16_t origin;
  PdpAsm& out;
  std::size_t pos = 0;
  Failure failure{0, PdpAsmError::None};

  // Past the end this gives '\0', which matches no name character or digit, so every scan stops
  // there.
  char At(std::size_t i) const { return i < text.size() ? text[i] : '\0'; }
  char Peek() const { return At(pos); }
  // Tabs count as blanks only in the file syntax.
  bool IsBlank(char c) const { return c == ' ' || (syntax.fileSyntax && c == '\t'); }
  void SkipBlanks() {
    while (IsBlank(Peek())) ++pos;
  }
  bool Fail(std::size_t at, PdpAsmError error) {
    failure = {at, error};
    return false;
  }
  // Names are compared in lower case and only have to be a prefix of the
  // text at `at`.
  bool PrefixIs(std::size_t at, std::string_view name) const {
    // Table names are lower case, so only the text is lowered. A text shorter than the name fails
    // on '\0'.
    for (std::size_t i = 0; i < name.size(); ++i)
      if (Lower(At(at + i)) != name[i]) return false;
    return true;
  }
  // In the file syntax a name must also end where the word in the text ends.
  bool WordEndsAt(std::size_t end) const { return !syntax.fileSyntax || !IsNameChar(At(end)); }

  // On failure pos stays at the start of the attempt, and the error is recorded there.
  bool ReadRegister(unsigned& reg) {
    for (std::size_t i = 0; i < kAsmRegisters.size(); ++i) {
      const std::size_t end = pos + kAsmRegisters[i].size();
      if (PrefixIs(pos, kAsmRegisters[i]) && WordEndsAt(end)) {
        reg = kAsmRegisterNumbers[i];
        pos = end;
        return true;
      }
    }
    return Fail(pos, PdpAsmError::Register);
  }

  // Restores the previous failure, so trying a register first, as ReadOperand does, leaves nothing
  // recorded when the operand turns out to be another form.
  bool TryRegister(unsigned& reg) {
    const Failure saved = failure;
    if (ReadRegister(reg)) return true;
    failure = saved;
    return false;
  }

  // A number at pos: none there gives `absent` (false, no failure recorded).
  bool ReadNumber(std::uint16_t& value, bool& present) {
    present = false;
    // A reader supplied by the syntax takes over. A failed scan is a bad number at scan.end, and
    // an end not past pos means no number is there.
    if (syntax.readNumber) {
      const PdpNumberScan scan = syntax.readNumber(text, pos);
      if (scan.failed) return Fail(scan.end, PdpAsmError::Reader);
      if (scan.end <= pos) return true;
      present = true;
      pos = scan.end;
      value = static_cast<std::uint16_t>(scan.value);
      return true;
    }
    // Otherwise the digits are read in the syntax's radix and wrapped to 16 bits, so in radix 8
    // "200000" reads as 0.
    std::uint32_t v = 0;
    while (DigitValue(Peek()) < syntax.radix) {
      v = (v * static_cast<std::uint32_t>(syntax.radix) + static_cast<std::uint32_t>(DigitValue(Peek()))) & 0xFFFF;
      ++pos;
      present = true;
    }
    value = static_cast<std::uint16_t>(v);
    return true;
  }

  bool RequireNumber(std::uint16_t& value) {
    bool present = false;
    if (!ReadNumber(value, present)) return false;
    return present || Fail(pos, PdpAsmError::Number);
  }

  bool Expect(char c, PdpAsmError error) {
    if (Peek() != c) return Fail(pos, error);
    ++pos;
    return true;
  }

  bool ReadComma() {
    SkipBlanks();
    if (!Expect(',', PdpAsmError::Comma)) return false;
    SkipBlanks();
    return true;
  }

  // One line adds at most three words: the instruction word from Run, plus one per ReadOperand
  // call, and any kind makes at most two such calls.
  void AddWord(std::uint16_t word) { out.PdpAsmWords[static_cast<std::size_t>(out.PdpAsmCount++)] = word; }

  // "(" register ")" after the opening parenthesis was consumed.
  bool ReadParenRegister(unsigned& reg) { return ReadRegister(reg) && Expect(')', PdpAsmError::CloseParen); }

  // One operand field (mode * 8 + register), adding its extra word.
  bool ReadOperand(unsigned& field) {
    // '@' adds 1 to each mode below, turning modes 0, 2, 4 and 6 into 1, 3, 5 and 7. "@rn" is
    // therefore mode 1, the same as "(rn)".
    const bool deferred = Peek() == '@';
    if (deferred) ++pos;
    const unsigned odd = deferred ? 1 : 0;
    unsigned reg = 0;
    if (TryRegister(reg)) {
      field = (odd << 3) | reg;
      return true;
    }
    // "#n" is the immediate (mode 2 on PC), and "@#n" is the absolute address (mode 3).
    if (Peek() == '#') {
      ++pos;
      std::uint16_t value = 0;
      if (!RequireNumber(value)) return false;
      AddWord(value);
      field = ((2 + odd) << 3) | kPC;
      return true;
    }
    if (Peek() == '-' && At(pos + 1) == '(') {
      pos += 2;
      if (!ReadParenRegister(reg)) return false;
      field = ((4 + odd) << 3) | reg;
      return true;
    }
    if (Peek() == '(') {
      ++pos;
      if (!ReadParenRegister(reg)) return false;
      if (Peek() == '+') {
        ++pos;
        field = ((2 + odd) << 3) | reg;
      } else if (deferred) {
        AddWord(0);  // @(rn) is @0(rn)
        field = (7u << 3) | reg;
      } else {
        field = (1u << 3) | reg;
      }
      return true;
    }
    std::uint16_t value = 0;
    bool present = false;
    if (!ReadNumber(value, present)) return false;
    if (!present) return Fail(pos, PdpAsmError::Operand);
    // "n(rn)" is index mode 6, or mode 7 after '@', with n as the extra word.
    if (Peek() == '(') {
      ++pos;
      if (!ReadParenRegister(reg)) return false;
      AddWord(value);
      field = ((6 + odd) << 3) | reg;
      return true;
    }
    // Relative: the distance from the address after this extra word.
    const int k = out.PdpAsmCount;
    // k words already precede this one, so it lands at origin + 2k with PC past it at origin + 2k
    // + 2. For example, "jmp 001010" at 001000 has k = 1 and stores 001010 - 001004 = 4.
    AddWord(static_cast<std::uint16_t>(value - (origin + 2 * k + 2)));
    field = ((6 + odd) << 3) | kPC;
    return true;
  }

  // A number with an upper limit, for spl, mark, emt and trap.
  bool ReadSmallNumber(unsigned limit, std::uint16_t& value) {
    if (!RequireNumber(value)) return false;
    if (value > limit) {
      // The error is placed after the number. Without range checks only the bits of the limit
      // survive, so "emt 400" becomes "emt 0".
      if (syntax.checkRanges) return Fail(pos, PdpAsmError::Range);
      value &= static_cast<std::uint16_t>(limit);
    }
    return true;
  }

  // The signed 16-bit distance a - b: addresses wrap at 64 KB.
  static int Distance(std::uint16_t a, std::uint16_t b) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(a - b)); }
  // Rounds toward minus infinity, unlike /: -3 gives -2 and 3 gives 1. An odd target is thus taken
  // as the even word below it.
  static int FloorHalf(int v) { return v >= 0 ? v / 2 : -((1 - v) / 2); }

  bool ReadBranchTarget(int low, int high, bool backward, unsigned& offset) {
    std::uint16_t target = 0;
    if (!RequireNumber(target)) return false;
    const std::uint16_t next = static_cast<std::uint16_t>(origin + 2);
    // Branches count forward from origin + 2, and sob counts backward. A br at 001000 to 000776
    // gives -2 words, and a sob at 001000 to 000774 gives 3.
    const int words = FloorHalf(backward ? Distance(next, target) : Distance(target, next));
    if ((words < low || words > high) && syntax.checkRanges) return Fail(pos, PdpAsmError::BranchRange);
    // high - low is 255 or 63, so the mask keeps the field's width. Without range checks, -2
    // becomes offset 376.
    offset = static_cast<unsigned>(words) & static_cast<unsigned>(high - low);
    return true;
  }

  // Each of c, v, z and n may appear once and only in this order, with upper case allowed only in
  // the file syntax. A letter out of order is left unread. No letters at all adds nothing, so
  // "clear " assembles to 000240.
  bool ReadFlags(std::uint16_t& bits) {
    for (unsigned bit = 0; bit < 4; ++bit) {
      const char c = Peek();
      if (c == "cvzn"[bit] || (syntax.fileSyntax && c == "CVZN"[bit])) {
        bits |= static_cast<std::uint16_t>(1u << bit);
        ++pos;
      }
    }
    return true;
  }

  // The operands of the kind, added to the instruction word.
  bool ReadOperands(std::uint8_t kind, std::uint16_t& word) {
    unsigned a = 0;
    unsigned b = 0;
    std::uint16_t value = 0;
    switch (kind) {
      case kKindRegister:
        if (!ReadRegister(a)) return false;
        word |= static_cast<std::uint16_t>(a);
        return true;
      case kKindDouble:
      case kKindDoubleWord:
        if (!ReadOperand(a) || !ReadComma() || !ReadOperand(b)) return false;
        // The source field goes to bits 6-11 and the dest field to bits 0-5.
        word |= static_cast<std::uint16_t>((a << 6) | b);
        return true;
      case kKindSingle:
      case kKindSingleWord:
        if (!ReadOperand(a)) return false;
        word |= static_cast<std::uint16_t>(a);
        return true;
      case kKindRegDest:
        if (!ReadRegister(a) || !ReadComma() || !ReadOperand(b)) return false;
        word |= static_cast<std::uint16_t>((a << 6) | b);
        return true;
      case kKindSourceReg:
        if (!ReadOperand(a) || !ReadComma() || !ReadRegister(b)) return false;
        // The register goes to bits 6-8 even though it is written last.
        word |= static_cast<std::uint16_t>((b << 6) | a);
        return true;
      case kKindBranch:
        if (!ReadBranchTarget(-128, 127, false, a)) return false;
        word |= static_cast<std::uint16_t>(a);
        return true;
      case kKindSob:
        if (!ReadRegister(a) || !ReadComma() || !ReadBranchTarget(0, 63, true, b)) return false;
        word |= static_cast<std::uint16_t>((a << 6) | b);
        return true;
      case kKindDigit:
      case kKindNumber6:
      case kKindNumber8:
        if (!ReadSmallNumber(kind == kKindDigit ? 07 : kind == kKindNumber6 ? 077 : 0377, value)) return false;
        word |= value;
        return true;
      case kKindFlags:
        return ReadFlags(word);
      case kKindData:
        if (!RequireNumber(value)) return false;
        // .word replaces the whole word with its number.
        word = value;
        return true;
      default:
        return true;
    }
  }

  // The first table entry whose name stands at pos, with its byte suffix.
  bool ReadMnemonic(std::size_t& index, std::uint16_t& word) {
    // Entries are tried in table order and only as prefixes, so a longer name must come before any
    // shorter one it starts with. That is why "bhis" precedes "bhi", "blos" precedes "blo" and
    // "ashc" precedes "ash".
    for (index = 0; index < PdpTable.size(); ++index) {
      const PdpEntry& e = PdpTable[index];
      if (!PrefixIs(pos, e.name)) continue;
      const std::size_t end = pos + e.name.size();
      // An illop name gives the Undefined error, in the file syntax only when the word ends there;
      // otherwise a later entry may still match.
      if (e.kind == kKindUndefined) {
        if (!WordEndsAt(end)) continue;
        return Fail(end, PdpAsmError::Undefined);
      }
      // A 'b' right after the name of a byte-capable kind selects the byte form by setting bit 15.
      // "movb" gives 110000 and "clrb" gives 105000.
      const bool byteForm = (e.kind == kKindDouble || e.kind == kKindSingle) && Lower(At(end)) == 'b';
      const std::size_t after = end + (byteForm ? 1 : 0);
      if (!WordEndsAt(after)) continue;
      word = static_cast<std::uint16_t>(e.match | (byteForm ? 0x8000 : 0));
      pos = after;
      return true;
    }
    return Fail(pos, PdpAsmError::Mnemonic);
  }

  // An empty or all-blank line succeeds with no words.
  bool Run() {
    SkipBlanks();
    if (pos >= text.size()) return true;
    std::size_t index = 0;
    std::uint16_t word = 0;
    if (!ReadMnemonic(index, word)) return false;
    const std::uint8_t kind = PdpTable[index].kind;
    // The instruction word goes in first so that extra words follow it. ReadOperands then ORs its
    // fields into that first slot.
    AddWord(word);
    if (kind != kKindNone) {
      // Any kind with operands needs at least one blank after its name.
      if (!IsBlank(Peek())) return Fail(pos, PdpAsmError::Blank);
      SkipBlanks();
    }
    if (!ReadOperands(kind, out.PdpAsmWords[0])) return false;
    SkipBlanks();
    // After flags, leftover text means letters out of order, which is why the more specific
    // message is used.
    if (pos < text.size()) return Fail(pos, kind == kKindFlags ? PdpAsmError::Flags : PdpAsmError::Trailing);
    return true;
  }
};

}  // namespace

// out is cleared first, and on failure its words are dropped. The result is 0 on success, or the
// failure's position plus 1, so a failure at the first character gives 1.
int PdpAsmText(PdpAsm& out, const PdpAsmSyntax& syntax, std::string_view text, std::uint16_t origin) {
  out = PdpAsm{};
  Parser parser{syntax, text, origin, out};
  if (parser.Run()) return 0;
  out.PdpAsmCount = 0;
  out.error = parser.failure.error;
  return static_cast<int>(parser.failure.pos) + 1;
}

// This is the debugger's single-line form: the default syntax apart from the debug radix, with any
// text past kPdpAsmLineLength ignored.
int PdpAsmLine(PdpAsm& out, const Numbers& numbers, std::string_view line, std::uint16_t origin) {
  PdpAsmSyntax syntax;
  syntax.radix = numbers.DebugRadix;
  return PdpAsmText(out, syntax, line.substr(0, kPdpAsmLineLength), origin);
}

}  // namespace zirna
