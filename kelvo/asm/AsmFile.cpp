/*
 * Adapts the shared file assembler driver to the HD61700. KelvoTarget supplies the number syntax,
 * the symbol rules and the byte placement. For each instruction line it rewrites symbols into
 * numbers and hands the text to the line assembler. AssembleSource runs the driver with that
 * target, lays the bytes into an image only when no line had an error, and copies the listing,
 * diagnostics and symbol table into the result types of AsmFile.h. FormatListing turns that
 * listing into rows of address, bytes and source.
 */
#include "kelvo/asm/AsmFile.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <set>

#include "common/asm_driver.h"
#include "kelvo/debug/Asem.h"
#include "kelvo/core/Def.h"

namespace kelvo {
namespace {

// One past the highest linear address that an org or a placed byte may reach; the driver gets it
// through AddressLimit.
constexpr std::uint32_t kAddressLimit = 0x40000;

// Operand words of the line assembler and the directives: no symbol may
// take these names, so that a symbol in an operand is never mistaken for
// them.
constexpr std::string_view kReservedWords[] = {
    "z",  "nc", "lz", "uz", "nz", "c",  "nlz", "jr", "ix", "iy", "iz", "us",  "ss", "ky",
    "sx", "sy", "sz", "pe", "pd", "ib", "ua",  "ia", "ie", "tm", "org", "db", "dw", "equ"};

// A symbol may start with a letter, '_' or '.' and may continue with digits too; the unsigned char
// cast keeps std::isalpha defined for bytes above 127.
bool IdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '.'; }
bool IdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.'; }

std::string Lower(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

// Expects a name that is already lowered, since the table holds only lowercase words; callers pass
// it through Lower first so that the match ignores case.
bool Reserved(std::string_view lowerName) {
  return std::find(std::begin(kReservedWords), std::end(kReservedWords), lowerName) != std::end(kReservedWords);
}

// Prints uppercase hex padded with zeros to at least digits characters; a wider value prints in
// full, so Hex(0x12345, 4) gives "12345".
std::string Hex(std::uint32_t v, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*X", digits, v);
  return buf;
}

// The file offset that a linear address has in its image file.
std::uint32_t FilePosition(std::uint32_t linear) {
  // Finds the region that holds the address and scales the distance from the region start by
  // widthShift, so a 16-bit region takes two file bytes per address; in the wide-region test,
  // address 6 lands at offset 12. An address in no region maps to itself.
  for (const auto& r : kMemoryRegions)
    if (static_cast<std::int32_t>(linear) >= r.first && static_cast<std::int32_t>(linear) < r.end)
      return r.fileOffset + ((linear - r.first) << r.widthShift);
  return linear;
}

// True only for a region whose addresses each hold two bytes; a negative RegionIndexOf result
// means no region and counts as 8-bit.
bool WideAt(std::uint32_t linear) {
  const int k = RegionIndexOf(linear);
  return k >= 0 && kMemoryRegions[k].widthShift == 1;
}

using common::asmdriver::Assembled;
using common::asmdriver::Driver;
using common::asmdriver::ExprValue;
using common::asmdriver::PlacedByte;
using common::asmdriver::Problem;

// The HD61700 for the shared file assembler: "&H" and decimal numbers,
// case-insensitive symbols, the line assembler's operand words reserved,
// and bytes laid out as the machine's image files hold them.
class KelvoTarget : public common::asmdriver::AsmTarget {
 public:
  bool CaseSensitive() const override { return false; }
  bool NameStart(char c) const override { return IdentStart(c); }
  bool NameChar(char c) const override { return IdentChar(c); }
  std::string_view ReservedKind(std::string_view name) const override {
    return Reserved(Lower(name)) ? "a reserved word" : "";
  }
  std::string_view SymbolWord() const override { return "symbol"; }
  // A number begins with '&' (the "&H" form) or a decimal digit; registers written "$n" are not
  // numbers here.
  bool NumberStart(std::string_view s, std::size_t pos) const override {
    return pos < s.size() && (s[pos] == '&' || std::isdigit(static_cast<unsigned char>(s[pos])));
  }
  // Reads "&H" hex or plain decimal starting at p and sets term.end past the last digit. In
  // decimal, the letters a-f pass isxdigit but end the loop, so "12a" stops at 'a' and is rejected
  // as malformed because an identifier character follows. The value is checked after every digit
  // against 0xFFFFFF, the same ceiling as EquRange, so "&H1000000" fails at its start. "&H" with
  // no digits, or '&' without 'H', is an error at the position where it was found.
  bool ReadNumber(std::string_view t, std::size_t p, ExprValue& term) const override {
    const std::size_t at = p;
    int radix = 10;
    if (t[p] == '&') {
      if (p + 1 >= t.size() || std::tolower(static_cast<unsigned char>(t[p + 1])) != 'h') {
        term.problem = {p, "a number is expected here"};
        return false;
      }
      radix = 16;
      p += 2;
    }
    std::int64_t v = 0;
    std::size_t digits = 0;
    while (p < t.size() && std::isxdigit(static_cast<unsigned char>(t[p]))) {
      const int d = std::isdigit(static_cast<unsigned char>(t[p])) ? t[p] - '0' : std::tolower(t[p]) - 'a' + 10;
      if (d >= radix) break;
      v = v * radix + d;
      if (v > 0xFFFFFF) {
        term.problem = {at, "number too large"};
        return false;
      }
      ++p;
      ++digits;
    }
    if (digits == 0 || (p < t.size() && IdentChar(t[p]))) {
      term.problem = {p, "malformed number"};
      return false;
    }
    term.value = v;
    term.end = p;
    return true;
  }
  bool SingleQuotedStrings() const override { return true; }
  std::pair<std::int64_t, std::int64_t> EquRange() const override { return {0, 0xFFFFFF}; }
  std::uint32_t AddressLimit() const override { return kAddressLimit; }
  // A label's value is the address within its bank, what jumps and pointers use.
  std::int64_t LabelValue(std::uint32_t location) const override { return location & 0xFFFF; }
  // In the 16-bit region an instruction fills whole words (filler 0xFF) and
  // data take a word each, the byte in the low half.
  std::uint32_t Place(std::uint32_t location, const std::vector<std::uint8_t>& bytes, bool data,
                      std::vector<PlacedByte>& out) const override {
    const bool wide = WideAt(location);
    // The return value is the number of addresses used. In the wide region an instruction of n
    // bytes takes (n+1)/2 words, so a 3-byte ld takes 2, while data take one word per byte;
    // elsewhere each byte takes one address.
    const std::size_t cells = wide ? (data ? bytes.size() : (bytes.size() + 1) / 2) : bytes.size();
    for (std::size_t k = 0; k < cells; ++k) {
      const std::uint32_t pos = FilePosition(location + static_cast<std::uint32_t>(k));
      if (!wide) {
        out.push_back({pos, bytes[k]});
      } else if (data) {
        out.push_back({pos, bytes[k]});
        // The high half of a data word gets 0xFF, so "db 1,2" becomes 01 FF 02 FF.
        out.push_back({pos + 1, 0xFF});
      } else {
        out.push_back({pos, bytes[2 * k]});
        // An odd last byte is paired with the 0xFF filler, so "ld $3,&h10" gives 42 03 10 FF.
        out.push_back({pos + 1, 2 * k + 1 < bytes.size() ? bytes[2 * k + 1] : std::uint8_t{0xFF}});
      }
    }
    return static_cast<std::uint32_t>(cells);
  }
  std::string FormatPosition(std::uint32_t position) const override { return "&H" + Hex(position, 5); }

  // The line assembler sees only the address within the bank and whether that address is wide. The
  // mnemonic is the leading run of identifier characters, which is copied unchanged into the
  // rewritten text.
  Assembled Instruction(Driver& driver, std::string_view statement, std::uint32_t location) override {
    const bool wide = WideAt(location);
    const auto origin = static_cast<std::uint16_t>(location & 0xFFFF);
    std::size_t wordEnd = 0;
    while (wordEnd < statement.size() && IdentChar(statement[wordEnd])) ++wordEnd;
    Rewritten r = Rewrite(driver, statement, wordEnd, location, false);
    if (r.problem) return {{}, r.problem};
    AsmResult a = AsmLine(r.text, origin, wide);
    // The retry happens only when the first attempt failed and an unknown symbol was involved; a
    // failure with every symbol known is reported below.
    if (a.errorPos != 0 && r.unresolved) {
      // A forward reference whose value is not known yet: try another
      // stand-in so that the instruction's size is right for this pass.
      r = Rewrite(driver, statement, wordEnd, location, true);
      a = AsmLine(r.text, origin, wide);
      if (a.errorPos != 0) return {};  // the second pass knows the value and tells
    }
    // The length is checked on the rewritten text, so a long symbol name does not count against
    // the limit but its "&H" value does.
    if (r.text.size() > static_cast<std::size_t>(kAsmLineLimit))
      return {{}, Problem{0, "instruction longer than " + std::to_string(kAsmLineLimit) + " characters"}};
    if (a.errorPos != 0) {
      // errorPos counts from 1 in the rewritten text; map turns it back into a statement index,
      // and a position past the map points at the end of the statement.
      const std::size_t k = static_cast<std::size_t>(a.errorPos - 1);
      const std::size_t at = k < r.map.size() ? r.map[k] : statement.size();
      // A statement with no leading identifier, such as one starting with a digit, has no mnemonic
      // to name.
      if (wordEnd == 0) return {{}, Problem{at, "not an instruction"}};
      // An error inside the mnemonic means the line assembler knows no such word, so the message
      // names the whole word at column 0 instead of pointing at a character.
      if (at < wordEnd)
        return {{}, Problem{0, "unknown instruction or directive '" + std::string(statement.substr(0, wordEnd)) + "'"}};
      std::string message = "cannot assemble this instruction here";
      // The hint is added whenever "jr" appears anywhere in the lowered rewritten text, not only
      // as the mnemonic.
      if (Lower(r.text).find("jr") != std::string::npos) message += " (a relative jump reaches 127 addresses either way)";
      return {{}, Problem{at, message}};
    }
    // No error and no bytes means the line assembler wanted more operands; this is reported at the
    // end of the statement, so "  adc" gives column 6.
    if (a.count == 0) return {{}, Problem{statement.size(), "incomplete instruction"}};
    return {std::vector<std::uint8_t>(a.bytes.begin(), a.bytes.begin() + a.count), std::nullopt};
  }

 private:
  // The instruction text with every symbol replaced by its value in "&H"
  // form; map[k] is the statement index of character k.
  struct Rewritten {
    std::string text;
    std::vector<std::size_t> map;
    bool unresolved = false;
    // The driver's error for a symbol that could not be evaluated; text and map are then
    // incomplete.
    std::optional<Problem> problem;
  };

  // Walks the operands token by token. Tokens that start with '$', '&' or a digit (registers and
  // numbers) and reserved operand words are copied as written, so only the other identifiers go
  // through driver.Term. Every character of a replacement maps to the symbol's first index, so
  // errors point at the symbol. Tabs become spaces.
  static Rewritten Rewrite(Driver& driver, std::string_view t, std::size_t wordEnd, std::uint32_t location,
                           bool placeholderIsZero) {
    Rewritten r;
    auto copy = [&](std::size_t from, std::size_t to) {
      for (std::size_t k = from; k < to; ++k) {
        r.text += t[k] == '\t' ? ' ' : t[k];
        r.map.push_back(k);
      }
    };
    copy(0, wordEnd);  // the mnemonic
    std::size_t p = wordEnd;
    while (p < t.size()) {
      const char c = t[p];
      std::size_t q = p + 1;
      if (c == '$' || c == '&' || std::isdigit(static_cast<unsigned char>(c))) {
        while (q < t.size() && IdentChar(t[q])) ++q;
        copy(p, q);
      } else if (IdentStart(c)) {
        q = p;
        while (q < t.size() && IdentChar(t[q])) ++q;
        if (Reserved(Lower(t.substr(p, q - p)))) {
          copy(p, q);
        } else {
          // Term reads from the symbol's start, but the scan resumes at q, the end of the
          // identifier.
          const ExprValue v = driver.Term(t, p, location);
          if (v.status != ExprValue::kOk) {
            r.problem = v.problem;
            return r;
          }
          std::uint32_t value = static_cast<std::uint32_t>(v.value);
          if (v.unknown) {
            r.unresolved = true;
            value = placeholderIsZero ? 0 : (location & 0xFFFF);
          }
          // Hex pads to at least four digits, so 0x1016 becomes "&H1016".
          const std::string text = "&H" + Hex(value, 4);
          r.text += text;
          r.map.insert(r.map.end(), text.size(), p);
        }
      } else {
        copy(p, q);
      }
      p = q;
    }
    return r;
  }
};

}  // namespace

AsmFileResult AssembleSource(std::string_view source, std::string_view fileName, const AsmImageOptions& options) {
  KelvoTarget target;
  common::asmdriver::Program program = common::asmdriver::Assemble(source, target, 0);
  AsmFileResult result;
  const std::vector<std::string_view> lines = common::asmdriver::SourceLines(source);
  for (const common::asmdriver::ListingLine& l : program.listing)
    result.listing.push_back({l.line, l.start, l.bytes, std::string(lines[static_cast<std::size_t>(l.line - 1)])});
  // The image is built only for a program without errors, so after any error result.image stays
  // empty.
  if (program.errors.empty()) {
    common::asmdriver::ImageLayout layout;
    layout.base = options.base;
    layout.size = options.size;
    layout.fill = 0xFF;
    layout.limit = 0xFFFFFFFFu;
    layout.positionWord = "file offset";
    if (auto image = common::asmdriver::LayOutImage(program, target, layout)) result.image = std::move(*image);
    // The base is reported as 0 when none was given.
    result.base = options.base.value_or(0);
  }
  for (const common::asmdriver::Diagnostic& d : program.errors)
    result.errors.push_back({std::string(fileName), d.line, d.column, d.message});
  for (const common::asmdriver::Symbol& s : common::asmdriver::SymbolTable(program))
    result.symbols.push_back({s.name, static_cast<std::uint32_t>(s.value), s.label, s.label ? s.location >> 16 : 0});
  return result;
}

std::string FormatDiagnostic(const AsmDiagnostic& d) {
  return d.file + ":" + std::to_string(d.line) + ":" + std::to_string(d.column) + ": error: " + d.message;
}

// Each listing line prints rows of at most eight bytes, each as "XX ", padded to 24 columns. The
// do-while makes a line with no bytes (a label or a comment) still print one row. Only the first
// row shows the 5-digit address and the source; k <= 8 holds only after the first row, so 11 bytes
// print as an 8-byte row with address and a 3-byte row without.
std::string FormatListing(const AsmFileResult& r) {
  constexpr std::size_t kBytesPerRow = 8;
  std::string out;
  for (const auto& l : r.listing) {
    std::size_t k = 0;
    do {
      std::string bytes;
      for (std::size_t n = 0; n < kBytesPerRow && k < l.bytes.size(); ++n, ++k) bytes += Hex(l.bytes[k], 2) + " ";
      bytes.resize(3 * kBytesPerRow, ' ');
      const bool first = k <= kBytesPerRow;
      out += (first ? Hex(l.address, 5) : std::string(5, ' ')) + "  " + bytes + (first ? l.source : "") + "\n";
    } while (k < l.bytes.size());
  }
  return out;
}

}  // namespace kelvo
