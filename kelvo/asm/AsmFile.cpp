#include "kelvo/asm/AsmFile.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <set>

#include "kelvo/core/Asem.h"
#include "kelvo/core/Def.h"

namespace kelvo {
namespace {

constexpr std::uint32_t kAddressLimit = 0x40000;
constexpr int kMaxPasses = 8;
constexpr std::size_t kMaxErrors = 50;

// Operand words of the line assembler and the directives: no symbol may
// take these names, so that a symbol in an operand is never mistaken for
// them.
constexpr std::string_view kReservedWords[] = {
    "z",  "nc", "lz", "uz", "nz", "c",  "nlz", "jr", "ix", "iy", "iz", "us",  "ss", "ky",
    "sx", "sy", "sz", "pe", "pd", "ib", "ua",  "ia", "ie", "tm", "org", "db", "dw", "equ"};

bool IdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '.'; }
bool IdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.'; }
bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string Lower(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

bool Reserved(std::string_view lowerName) {
  return std::find(std::begin(kReservedWords), std::end(kReservedWords), lowerName) != std::end(kReservedWords);
}

std::string Hex(std::uint32_t v, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*X", digits, v);
  return buf;
}

// The file offset that a linear address has in its image file.
std::uint32_t FilePosition(std::uint32_t linear) {
  for (const auto& r : kMemoryRegions)
    if (static_cast<std::int32_t>(linear) >= r.first && static_cast<std::int32_t>(linear) < r.end)
      return r.fileOffset + ((linear - r.first) << r.widthShift);
  return linear;
}

bool WideAt(std::uint32_t linear) {
  const int k = RegionIndexOf(linear);
  return k >= 0 && kMemoryRegions[k].widthShift == 1;
}

// One source line split into its parts (indices into text).
struct SourceLine {
  int number = 0;
  std::string text;
  std::size_t labelStart = 0, labelEnd = 0;  // empty when no label
  std::size_t stmt = 0, end = 0;             // statement, comment stripped
  std::string word;                          // first word of the statement, lower case
  std::size_t wordEnd = 0;
};

// Where the comment starts: the first ';' outside quotes.
std::size_t CommentStart(std::string_view t) {
  char quote = 0;
  for (std::size_t k = 0; k < t.size(); ++k) {
    const char c = t[k];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ';') {
      return k;
    }
  }
  return t.size();
}

SourceLine Split(int number, std::string_view raw) {
  SourceLine l;
  l.number = number;
  l.text = std::string(raw);
  l.end = CommentStart(l.text);
  while (l.end > 0 && Blank(l.text[l.end - 1])) --l.end;
  std::size_t p = 0;
  while (p < l.end && Blank(l.text[p])) ++p;
  if (p < l.end && IdentStart(l.text[p])) {
    std::size_t q = p;
    while (q < l.end && IdentChar(l.text[q])) ++q;
    if (q < l.end && l.text[q] == ':') {
      l.labelStart = p;
      l.labelEnd = q;
      p = q + 1;
      while (p < l.end && Blank(l.text[p])) ++p;
    }
  }
  l.stmt = p;
  std::size_t q = p;
  while (q < l.end && IdentChar(l.text[q])) ++q;
  l.word = Lower(std::string_view(l.text).substr(p, q - p));
  l.wordEnd = q;
  return l;
}

struct Symbol {
  std::uint32_t value = 0;
  int line = 0;
};

struct StoredByte {
  std::uint8_t value;
  int line;
};

class FileAssembler {
 public:
  FileAssembler(std::string_view source, std::string_view fileName) : file_(fileName) {
    int number = 0;
    std::size_t start = 0;
    while (start <= source.size()) {
      std::size_t nl = source.find('\n', start);
      if (nl == std::string_view::npos) nl = source.size();
      if (nl == source.size() && start == source.size() && number > 0) break;
      lines_.push_back(Split(++number, source.substr(start, nl - start)));
      start = nl + 1;
    }
  }

  AsmFileResult Run(const AsmImageOptions& options) {
    for (int pass = 0; pass < kMaxPasses; ++pass) {
      const auto before = symbols_;
      RunPass(false);
      if (pass > 0 && Values(before) == Values(symbols_)) break;
    }
    RunPass(true);
    AsmFileResult result;
    result.listing = std::move(listing_);
    if (errors_.empty()) BuildImage(options, result);
    result.errors = std::move(errors_);
    return result;
  }

 private:
  static std::map<std::string, std::uint32_t> Values(const std::map<std::string, Symbol>& s) {
    std::map<std::string, std::uint32_t> v;
    for (const auto& [name, sym] : s) v[name] = sym.value;
    return v;
  }

  void Error(const SourceLine& l, std::size_t index, std::string message) {
    if (!final_ || errors_.size() >= kMaxErrors) return;
    errors_.push_back({file_, l.number, static_cast<int>(index) + 1, std::move(message)});
  }

  void RunPass(bool final) {
    final_ = final;
    lc_ = 0;
    definedThisPass_.clear();
    bytes_.clear();
    listing_.clear();
    for (const SourceLine& l : lines_) {
      const std::uint32_t start = lc_;
      lineBytes_.clear();
      Statement(l);
      if (final_) listing_.push_back({l.number, start, lineBytes_, l.text});
    }
  }

  // ---- Symbols.

  void Define(const SourceLine& l, std::size_t at, std::string_view name, std::uint32_t value) {
    const std::string key = Lower(name);
    if (Reserved(key)) return Error(l, at, "'" + std::string(name) + "' is a reserved word and cannot name a symbol");
    if (!definedThisPass_.insert(key).second) {
      return Error(l, at, "symbol '" + std::string(name) + "' is already defined on line " +
                              std::to_string(symbols_[key].line));
    }
    symbols_[key] = {value, l.number};
  }

  // A symbol's value: this pass's definition, else the previous pass's
  // (a forward reference). nullopt when it is not known at all.
  std::optional<std::uint32_t> Lookup(const std::string& key) const {
    const auto it = symbols_.find(key);
    if (it == symbols_.end()) return std::nullopt;
    return it->second.value;
  }

  // ---- Directive values: numbers and symbols joined by + and -.

  struct Value {
    bool ok = false;
    std::int64_t v = 0;
  };

  void SkipBlanks(const SourceLine& l, std::size_t& p) const {
    while (p < l.end && Blank(l.text[p])) ++p;
  }

  Value Term(const SourceLine& l, std::size_t& p) {
    SkipBlanks(l, p);
    const std::string& t = l.text;
    if (p < l.end && (t[p] == '&' || std::isdigit(static_cast<unsigned char>(t[p])))) {
      int radix = 10;
      const std::size_t at = p;
      if (t[p] == '&') {
        if (p + 1 >= l.end || std::tolower(static_cast<unsigned char>(t[p + 1])) != 'h') {
          Error(l, p, "a number is expected here");
          return {};
        }
        radix = 16;
        p += 2;
      }
      std::int64_t v = 0;
      std::size_t digits = 0;
      while (p < l.end && std::isxdigit(static_cast<unsigned char>(t[p]))) {
        const int d = std::isdigit(static_cast<unsigned char>(t[p])) ? t[p] - '0' : std::tolower(t[p]) - 'a' + 10;
        if (d >= radix) break;
        v = v * radix + d;
        if (v > 0xFFFFFF) {
          Error(l, at, "number too large");
          return {};
        }
        ++p;
        ++digits;
      }
      if (digits == 0 || (p < l.end && IdentChar(t[p]))) {
        Error(l, p, "malformed number");
        return {};
      }
      return {true, v};
    }
    if (p < l.end && IdentStart(t[p])) {
      const std::size_t at = p;
      while (p < l.end && IdentChar(t[p])) ++p;
      const std::string key = Lower(std::string_view(t).substr(at, p - at));
      if (const auto v = Lookup(key)) return {true, *v};
      if (final_) {
        Error(l, at, "undefined symbol '" + t.substr(at, p - at) + "'");
        return {};
      }
      return {true, 0};  // resolved in a later pass
    }
    Error(l, p, "a number or a symbol is expected here");
    return {};
  }

  Value Expression(const SourceLine& l, std::size_t& p) {
    Value r = Term(l, p);
    while (r.ok) {
      SkipBlanks(l, p);
      if (p >= l.end || (l.text[p] != '+' && l.text[p] != '-')) break;
      const bool minus = l.text[p++] == '-';
      const Value t = Term(l, p);
      if (!t.ok) return t;
      r.v += minus ? -t.v : t.v;
    }
    return r;
  }

  // A value within [min, max]; reports at its first character otherwise.
  bool Bounded(const SourceLine& l, std::size_t& p, std::int64_t min, std::int64_t max, std::int64_t& out) {
    SkipBlanks(l, p);
    const std::size_t at = p;
    const Value v = Expression(l, p);
    if (!v.ok) return false;
    if (v.v < min || v.v > max) {
      Error(l, at, "value " + std::to_string(v.v) + " is out of range (" + std::to_string(min) + " to " +
                       std::to_string(max) + ")");
      return false;
    }
    out = v.v;
    return true;
  }

  bool ExpectEnd(const SourceLine& l, std::size_t p) {
    SkipBlanks(l, p);
    if (p >= l.end) return true;
    Error(l, p, "unexpected text");
    return false;
  }

  // ---- Statements.

  void Statement(const SourceLine& l) {
    const std::string_view label(l.text.data() + l.labelStart, l.labelEnd - l.labelStart);
    std::size_t p = l.wordEnd;
    SkipBlanks(l, p);
    // "name equ value" (with or without a colon after the name)
    std::size_t q = p;
    while (q < l.end && IdentChar(l.text[q])) ++q;
    if (label.empty() && !l.word.empty() && Lower(std::string_view(l.text).substr(p, q - p)) == "equ") {
      return Equ(l, l.stmt, std::string_view(l.text).substr(l.stmt, l.wordEnd - l.stmt), q);
    }
    if (l.word == "equ") {
      if (label.empty()) return Error(l, l.stmt, "equ needs a name: NAME equ VALUE");
      return Equ(l, l.labelStart, label, p);
    }
    if (l.word == "org") {
      std::int64_t v = 0;
      if (Bounded(l, p, 0, kAddressLimit - 1, v) && ExpectEnd(l, p)) lc_ = static_cast<std::uint32_t>(v);
      if (!label.empty()) Define(l, l.labelStart, label, lc_ & 0xFFFF);
      return;
    }
    if (!label.empty()) Define(l, l.labelStart, label, lc_ & 0xFFFF);
    if (l.stmt >= l.end) return;
    if (l.word == "db" || l.word == "dw") return Data(l, p, l.word == "dw");
    Instruction(l);
  }

  void Equ(const SourceLine& l, std::size_t nameAt, std::string_view name, std::size_t p) {
    std::int64_t v = 0;
    if (Bounded(l, p, 0, 0xFFFFFF, v) && ExpectEnd(l, p)) Define(l, nameAt, name, static_cast<std::uint32_t>(v));
  }

  void Data(const SourceLine& l, std::size_t p, bool words) {
    std::vector<std::uint8_t> out;
    for (;;) {
      SkipBlanks(l, p);
      if (p < l.end && (l.text[p] == '"' || l.text[p] == '\'')) {
        const char quote = l.text[p];
        const std::size_t close = l.text.find(quote, p + 1);
        if (close == std::string::npos || close >= l.end) return Error(l, p, "unterminated string");
        for (std::size_t k = p + 1; k < close; ++k) {
          out.push_back(static_cast<std::uint8_t>(l.text[k]));
          if (words) out.push_back(0);
        }
        p = close + 1;
      } else {
        std::int64_t v = 0;
        if (!Bounded(l, p, words ? -0x8000 : -0x80, words ? 0xFFFF : 0xFF, v)) return;
        out.push_back(static_cast<std::uint8_t>(v & 0xFF));
        if (words) out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
      }
      SkipBlanks(l, p);
      if (p >= l.end) break;
      if (l.text[p] != ',') return Error(l, p, "',' or the end of the line is expected here");
      ++p;
    }
    Emit(l, out, true);
  }

  // The instruction text with every symbol replaced by its value in "&H"
  // form; map[k] is the source index of character k.
  struct Rewritten {
    std::string text;
    std::vector<std::size_t> map;
    bool unresolved = false;
    bool failed = false;
  };

  Rewritten Rewrite(const SourceLine& l, bool placeholderIsZero) {
    Rewritten r;
    const std::string& t = l.text;
    auto copy = [&](std::size_t from, std::size_t to) {
      for (std::size_t k = from; k < to; ++k) {
        r.text += t[k] == '\t' ? ' ' : t[k];
        r.map.push_back(k);
      }
    };
    copy(l.stmt, l.wordEnd);  // the mnemonic
    std::size_t p = l.wordEnd;
    while (p < l.end) {
      const char c = t[p];
      if (c == '$' || c == '&' || std::isdigit(static_cast<unsigned char>(c))) {
        std::size_t q = p + 1;
        while (q < l.end && IdentChar(t[q])) ++q;
        copy(p, q);
        p = q;
      } else if (IdentStart(c)) {
        std::size_t q = p;
        while (q < l.end && IdentChar(t[q])) ++q;
        const std::string key = Lower(std::string_view(t).substr(p, q - p));
        std::optional<std::uint32_t> v = Reserved(key) ? std::nullopt : Lookup(key);
        if (!Reserved(key) && !v) {
          if (final_) {
            Error(l, p, "undefined symbol '" + t.substr(p, q - p) + "'");
            r.failed = true;
            return r;
          }
          r.unresolved = true;
          v = placeholderIsZero ? 0 : (lc_ & 0xFFFF);
        }
        if (v) {
          const std::string value = "&H" + Hex(*v, 4);
          r.text += value;
          r.map.insert(r.map.end(), value.size(), p);
        } else {
          copy(p, q);
        }
        p = q;
      } else {
        copy(p, p + 1);
        ++p;
      }
    }
    return r;
  }

  void Instruction(const SourceLine& l) {
    const bool wide = WideAt(lc_);
    const auto origin = static_cast<std::uint16_t>(lc_ & 0xFFFF);
    Rewritten r = Rewrite(l, false);
    if (r.failed) return;
    AsmResult a = AsmLine(r.text, origin, wide);
    if (a.errorPos != 0 && r.unresolved) {
      // A forward reference whose value is not known yet: try another
      // stand-in so that the instruction's size is right for this pass.
      r = Rewrite(l, true);
      a = AsmLine(r.text, origin, wide);
    }
    if (r.text.size() > static_cast<std::size_t>(kAsmLineLimit)) {
      return Error(l, l.stmt, "instruction longer than " + std::to_string(kAsmLineLimit) + " characters");
    }
    if (a.errorPos != 0) {
      const std::size_t k = static_cast<std::size_t>(a.errorPos - 1);
      const std::size_t at = k < r.map.size() ? r.map[k] : l.end;
      std::string message = l.word.empty() ? "not an instruction" : "cannot assemble this instruction here";
      if (Lower(r.text).find("jr") != std::string::npos) message += " (a relative jump reaches 127 addresses either way)";
      return Error(l, at, message);
    }
    if (a.count == 0) return Error(l, l.end, "incomplete instruction");
    Emit(l, std::vector<std::uint8_t>(a.bytes.begin(), a.bytes.begin() + a.count), false);
  }

  // ---- Output.

  void Store(const SourceLine& l, std::uint32_t position, std::uint8_t value) {
    lineBytes_.push_back(value);
    if (!final_) return;
    const auto [it, fresh] = bytes_.emplace(position, StoredByte{value, l.number});
    if (!fresh) {
      Error(l, l.stmt, "overlaps the bytes of line " + std::to_string(it->second.line) + " at file offset &H" +
                           Hex(position, 5));
    }
  }

  // Lays the bytes out at the location counter. In the 16-bit region an
  // instruction fills whole words (filler 0xFF) and data take a word each.
  void Emit(const SourceLine& l, const std::vector<std::uint8_t>& bytes, bool data) {
    if (bytes.empty()) return;
    const bool wide = WideAt(lc_);
    const std::size_t cells = wide ? (data ? bytes.size() : (bytes.size() + 1) / 2) : bytes.size();
    if (lc_ + cells > kAddressLimit) {
      return Error(l, l.stmt, "the code runs past the end of the address space (&H3FFFF)");
    }
    for (std::size_t k = 0; k < cells; ++k) {
      const std::uint32_t pos = FilePosition(lc_ + static_cast<std::uint32_t>(k));
      if (!wide) {
        Store(l, pos, bytes[k]);
      } else if (data) {
        Store(l, pos, bytes[k]);
        Store(l, pos + 1, 0xFF);
      } else {
        Store(l, pos, bytes[2 * k]);
        Store(l, pos + 1, 2 * k + 1 < bytes.size() ? bytes[2 * k + 1] : 0xFF);
      }
    }
    lc_ += static_cast<std::uint32_t>(cells);
  }

  void BuildImage(const AsmImageOptions& options, AsmFileResult& result) {
    const std::uint32_t base = options.base.value_or(0);
    std::uint32_t size = 0;
    if (options.size) size = *options.size;
    else if (!bytes_.empty() && bytes_.rbegin()->first >= base) size = bytes_.rbegin()->first + 1 - base;
    result.base = base;
    for (const auto& [pos, b] : bytes_) {
      if (pos < base || pos - base >= size) {
        errors_.push_back({file_, b.line, 1,
                           "assembles to file offset &H" + Hex(pos, 5) + ", outside the image (&H" + Hex(base, 5) +
                               " to &H" + Hex(base + size, 5) + ")"});
        return;
      }
    }
    result.image.assign(size, 0xFF);
    for (const auto& [pos, b] : bytes_) result.image[pos - base] = b.value;
  }

  std::string file_;
  std::vector<SourceLine> lines_;
  std::map<std::string, Symbol> symbols_;
  std::set<std::string> definedThisPass_;
  std::map<std::uint32_t, StoredByte> bytes_;
  std::vector<AsmListingLine> listing_;
  std::vector<std::uint8_t> lineBytes_;
  std::vector<AsmDiagnostic> errors_;
  std::uint32_t lc_ = 0;
  bool final_ = false;
};

}  // namespace

AsmFileResult AssembleSource(std::string_view source, std::string_view fileName, const AsmImageOptions& options) {
  return FileAssembler(source, fileName).Run(options);
}

std::string FormatDiagnostic(const AsmDiagnostic& d) {
  return d.file + ":" + std::to_string(d.line) + ":" + std::to_string(d.column) + ": error: " + d.message;
}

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
