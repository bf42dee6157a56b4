/*
 * Adapts the PDP-11 line assembler to the shared file assembler and converts what the driver
 * produces into an AsmProgram. ZirnaTarget answers the driver's questions about numbers, names,
 * reserved words, ranges and alignment. It hands each instruction line to PdpAsmText and sends
 * every number that line contains back through the driver's expression reader, so names and "."
 * work inside instructions. AssembleFile runs the driver and copies its bytes, symbols and listing
 * into flat 64 KiB tables. LayOutImage must then run on that same program, because it reads
 * program.driver and replaces program.errors; FormatListing reads only the copied listing and
 * symbols.
 */
#include "zirna/asm/FileAsm.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "common/asm_driver.h"
#include "zirna/debug/Numbers.h"
#include "zirna/debug/Pdp11dis.h"

namespace zirna {
namespace {

// Words take either a signed or an unsigned reading, so the range runs from -32768 to 65535 and
// both -1 and 0xFFFF fit.
constexpr std::int64_t kMinWordValue = -32768;
constexpr std::int64_t kMaxWordValue = 0xFFFF;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAlnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }
bool IsNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '.' || c == '$'; }
bool IsNameChar(char c) { return IsAlnum(c) || c == '_' || c == '.' || c == '$'; }

// Reading past the end gives '\0', which fails every character-class test, so lookahead needs no
// separate bounds check.
char At(std::string_view s, std::size_t i) { return i < s.size() ? s[i] : '\0'; }

// Returns pos unchanged when no name starts there, so a result equal to pos means "no name".
std::size_t NameEnd(std::string_view s, std::size_t pos) {
  if (!IsNameStart(At(s, pos))) return pos;
  while (pos < s.size() && IsNameChar(s[pos])) ++pos;
  return pos;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Compares in lower case, so "R0" and "Sp" are reserved as well, even though names themselves are
// case-sensitive.
bool IsRegisterName(std::string_view name) {
  static constexpr std::array<std::string_view, 10> kNames = {"r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7", "sp", "pc"};
  const std::string lower = Lower(name);
  return std::find(kNames.begin(), kNames.end(), lower) != kNames.end();
}

using common::asmdriver::Assembled;
using common::asmdriver::Driver;
using common::asmdriver::ExprValue;
using common::asmdriver::Problem;

// The PDP-11 for the shared file assembler: numbers in the source radix
// (with 10. decimal and 0x hexadecimal), characters, ".", case-sensitive
// names, the registers reserved, instructions and words at even addresses.
class ZirnaTarget : public common::asmdriver::AsmTarget {
 public:
  explicit ZirnaTarget(int radix) : radix_(radix) {}

  bool CaseSensitive() const override { return true; }
  bool NameStart(char c) const override { return IsNameStart(c); }
  bool NameChar(char c) const override { return IsNameChar(c); }
  // An empty kind means the name is not reserved.
  std::string_view ReservedKind(std::string_view name) const override { return IsRegisterName(name) ? "a register" : ""; }
  std::string_view SymbolWord() const override { return "name"; }
  // Only a decimal digit starts a number, so in radix 16 "FF" reads as a name and "0FF" as a
  // number.
  bool NumberStart(std::string_view s, std::size_t pos) const override { return IsDigit(At(s, pos)); }
  // Takes the whole alphanumeric run as one token, so in radix 8 "12a" fails at 'a' with that
  // column. "100." followed by its point switches to radix 10 and ends past the point; "0x1F"
  // starts the digits after the prefix and gives 31.
  bool ReadNumber(std::string_view s, std::size_t pos, ExprValue& term) const override {
    std::size_t end = pos;
    while (IsAlnum(At(s, end))) ++end;
    std::string_view token = s.substr(pos, end - pos);
    int radix = radix_;
    std::size_t digits = pos;
    if (token.size() >= 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X')) {
      radix = 16;
      digits += 2;
      if (token.size() == 2) {
        term.problem = {end, "hexadecimal digits expected after 0x"};
        return false;
      }
    } else if (At(s, end) == '.' && std::all_of(token.begin(), token.end(), IsDigit)) {
      radix = 10;
      term.end = end + 1;
    }
    std::int64_t value = 0;
    for (std::size_t i = digits; i < end; ++i) {
      // A digit at or above the radix rejects the token at that digit's position.
      const int digit = DigitValue(s[i]);
      if (digit >= radix) {
        std::string message = "'" + std::string(1, s[i]) + "' is no digit in radix " + std::to_string(radix);
        // The hint is offered only for all-decimal tokens in a radix below 10. For example "19" in
        // radix 8 gives "'9' is no digit in radix 8 (write 19. for a decimal number)".
        if (radix < 10 && std::all_of(token.begin(), token.end(), IsDigit))
          message += " (write " + std::string(token) + ". for a decimal number)";
        term.problem = {i, message};
        return false;
      }
      value = value * radix + digit;
      // Checked after every digit, so "200000" in radix 8 (65536) fails before the value can grow
      // further.
      if (value > kMaxWordValue) {
        term.problem = {pos, "the number " + std::string(token) + " does not fit in 16 bits"};
        return false;
      }
    }
    term.value = value;
    // Keeps the end past a trailing decimal point when one was set above; otherwise the number
    // ends with its token.
    if (term.end <= pos) term.end = end;
    return true;
  }
  bool CharConstants() const override { return true; }
  bool DotIsHere() const override { return true; }
  bool Escapes() const override { return true; }
  bool PackedWordStrings() const override { return true; }
  std::optional<std::pair<std::int64_t, std::int64_t>> ExpressionRange() const override {
    return std::make_pair(kMinWordValue, kMaxWordValue);
  }
  std::pair<std::int64_t, std::int64_t> EquRange() const override { return {kMinWordValue, kMaxWordValue}; }
  std::uint32_t AddressLimit() const override { return kAddressSpace; }
  std::optional<std::string> Misaligned(std::uint32_t location, std::string_view what) const override {
    if ((location & 1) == 0) return std::nullopt;
    // The odd address is printed in the source radix, while FormatPosition below always uses
    // hexadecimal.
    return std::string(what) + " at the odd address " + FormatWord(numbers_, location, '0') + "; put \"even\" before it";
  }
  std::string FormatPosition(std::uint32_t position) const override { return "0x" + FormatWord(hex_, position, '0'); }

  Assembled Instruction(Driver& driver, std::string_view text, std::uint32_t location) override {
    const auto origin = static_cast<std::uint16_t>(location);
    Problem readerProblem;
    PdpAsmSyntax syntax;
    syntax.radix = radix_;
    syntax.fileSyntax = true;
    // Ranges are checked only on the final pass, because during the first pass later labels are
    // not known yet.
    syntax.checkRanges = driver.FinalPass();
    syntax.readNumber = [&](std::string_view s, std::size_t pos) {
      // Each number inside the instruction goes through the driver, with origin as the value of
      // ".".
      const ExprValue e = driver.Expression(s, pos, origin);
      PdpNumberScan scan;
      scan.end = pos;
      if (e.status == ExprValue::kFailed) {
        readerProblem = e.problem;
        scan.failed = true;
        // A failure ends the scan where the problem lies. Any status other than failed or ok
        // leaves end at pos and sets no value.
        scan.end = e.problem.pos;
      } else if (e.status == ExprValue::kOk) {
        scan.end = e.end;
        // Narrowing to 16 bits turns -1 into 0177777.
        scan.value = static_cast<std::uint16_t>(e.value);
      }
      return scan;
    };
    PdpAsm out;
    const int position = PdpAsmText(out, syntax, text, origin);
    if (position != 0) {
      // The text is taken to start with the mnemonic, so a name at column 0 is named in the
      // unknown-instruction message.
      const std::size_t nameEnd = NameEnd(text, 0);
      std::string message;
      if (out.error == PdpAsmError::Reader) message = readerProblem.message;
      else if (out.error == PdpAsmError::Mnemonic && nameEnd > 0)
        message = "unknown instruction or directive '" + std::string(text.substr(0, nameEnd)) + "'";
      else if (out.error == PdpAsmError::Mnemonic) message = "an instruction or directive is expected here";
      else message = std::string(PdpAsmErrorText(out.error));
      // PdpAsmText reports a 1-based position, and the driver expects a 0-based column.
      return {{}, Problem{static_cast<std::size_t>(position) - 1, message}};
    }
    // Each word goes out low byte first; 012701 (0x15C1) becomes 0xC1 then 0x15.
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < out.PdpAsmCount; ++i) {
      const std::uint16_t w = out.PdpAsmWords[static_cast<std::size_t>(i)];
      bytes.push_back(static_cast<std::uint8_t>(w));
      bytes.push_back(static_cast<std::uint8_t>(w >> 8));
    }
    return {bytes, std::nullopt};
  }

 private:
  int radix_;
  // Relies on radix_ being declared before this member, since members are initialized in
  // declaration order.
  Numbers numbers_ = MakeNumbers(radix_);
  Numbers hex_ = MakeNumbers(16);
};


}  // namespace

AsmProgram AssembleFile(std::string_view source, const FileAsmOptions& options) {
  AsmProgram program;
  program.radix = options.radix;
  ZirnaTarget target(options.radix);
  program.driver = common::asmdriver::Assemble(source, target, options.origin);
  const common::asmdriver::Program& d = program.driver;
  for (const auto& [address, b] : d.bytes) {
    // owner records, for each byte, the source line that wrote it.
    program.memory[address] = b.value;
    program.owner[address] = b.line;
  }
  program.statementColumn = d.statementColumn;
  // Symbol values are narrowed to 32 bits here, and listing addresses to 16 bits below.
  for (const auto& [name, s] : d.symbols) program.symbols[name] = {static_cast<std::int32_t>(s.value), s.line, s.label, s.known};
  for (const auto& l : d.listing) {
    std::optional<std::uint16_t> address;
    if (l.address) address = static_cast<std::uint16_t>(*l.address);
    program.listing.push_back({l.line, address, l.bytes, l.words, l.value ? std::optional<std::int32_t>(static_cast<std::int32_t>(*l.value)) : std::nullopt});
  }
  program.errors = d.errors;
  program.lowest = d.lowest;
  program.highest = d.highest;
  return program;
}

std::optional<std::vector<std::uint8_t>> LayOutImage(AsmProgram& program, std::optional<std::uint32_t> base,
                                                     std::optional<std::uint32_t> size) {
  // Rebuilt with the program's radix so that layout messages format addresses the way assembly
  // did.
  const ZirnaTarget target(program.radix);
  common::asmdriver::ImageLayout layout;
  layout.base = base;
  layout.size = size;
  layout.fill = 0;
  // Without a base, the image starts at the lowest address written.
  layout.baseAtLowest = true;
  layout.limit = kAddressSpace;
  auto image = common::asmdriver::LayOutImage(program.driver, target, layout);
  // The layout reports its errors into driver.errors, so they are copied again here.
  program.errors = program.driver.errors;
  return image;
}

namespace {

// One listing row holds three words or four bytes.
constexpr int kWordsPerRow = 3;
constexpr int kBytesPerRow = 4;

std::string PadTo(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// The data of one listing row: up to three words or four bytes from start.
std::string DataField(const Numbers& n, const AsmListingLine& l, std::size_t start, std::size_t& next) {
  std::string field;
  const std::size_t step = l.words ? 2 : 1;
  const std::size_t perRow = l.words ? kWordsPerRow : kBytesPerRow;
  // Stops after perRow items or at the end of the bytes. next points just past the last item shown
  // and stays unchanged when nothing is shown.
  for (std::size_t i = 0; i < perRow && start + i * step < l.bytes.size(); ++i) {
    const std::size_t at = start + i * step;
    // In word mode an odd final byte shows as a word with a high byte of 0; with 5 bytes the row
    // shows words at 0, 2 and 4.
    const std::uint32_t v = l.words ? l.bytes[at] | (at + 1 < l.bytes.size() ? l.bytes[at + 1] << 8 : 0) : l.bytes[at];
    field += (i ? " " : "") + (l.words ? FormatWord(n, v, '0') : FormatByte(n, v, '0'));
    next = at + step;
  }
  return field;
}

}  // namespace

std::string FormatListing(const AsmProgram& program, std::string_view source, int radix) {
  const Numbers n = MakeNumbers(radix);
  const auto addressWidth = static_cast<std::size_t>(n.WordDigits);
  const std::size_t dataWidth = static_cast<std::size_t>(kWordsPerRow * (n.WordDigits + 1));
  const std::vector<std::string_view> lines = SourceLines(source);
  std::string out;
  for (const AsmListingLine& l : program.listing) {
    std::string number = std::to_string(l.line);
    // Right-aligns the line number in five columns.
    std::string head = std::string(number.size() < 5 ? 5 - number.size() : 0, ' ') + number + "  ";
    head += PadTo(l.address ? FormatWord(n, *l.address, '0') : "", addressWidth) + "  ";
    std::size_t next = 0;
    // A line with an equ value shows "= value" and leaves next at 0.
    std::string data = l.value ? "= " + FormatWord(n, static_cast<std::uint32_t>(*l.value), '0') : DataField(n, l, 0, next);
    // Expects every listing line number to be 1-based and within the source's lines.
    std::string row = head + PadTo(data, dataWidth) + "  " + std::string(lines[static_cast<std::size_t>(l.line - 1)]);
    while (!row.empty() && row.back() == ' ') row.pop_back();
    out += row + "\n";
    // Adds continuation rows until every byte is shown; each DataField call moves next forward,
    // and these rows read the line's address.
    while (next < l.bytes.size()) {
      const auto address = static_cast<std::uint32_t>(*l.address + next);
      out += std::string(7, ' ') + FormatWord(n, address, '0') + "  " + DataField(n, l, next, next) + "\n";
    }
  }
  // The header appears only when there are symbols; the map lists them in name order.
  if (!program.symbols.empty()) out += "\nNames:\n";
  for (const auto& [name, s] : program.symbols)
    out += "  " + PadTo(name, 16) + " " + FormatWord(n, static_cast<std::uint32_t>(s.value), '0') +
           (s.label ? "  label" : "  equ") + ", line " + std::to_string(s.line) + "\n";
  return out;
}

}  // namespace zirna
