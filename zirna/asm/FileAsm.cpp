#include "zirna/asm/FileAsm.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "zirna/core/Numbers.h"
#include "zirna/core/Pdp11dis.h"

namespace zirna {
namespace {

constexpr std::int64_t kMinWordValue = -32768;
constexpr std::int64_t kMaxWordValue = 0xFFFF;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAlnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }
bool IsNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '.' || c == '$'; }
bool IsNameChar(char c) { return IsAlnum(c) || c == '_' || c == '.' || c == '$'; }

char At(std::string_view s, std::size_t i) { return i < s.size() ? s[i] : '\0'; }

std::size_t SkipBlanks(std::string_view s, std::size_t pos) {
  while (pos < s.size() && IsBlank(s[pos])) ++pos;
  return pos;
}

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

bool IsRegisterName(std::string_view name) {
  static constexpr std::array<std::string_view, 10> kNames = {"r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7", "sp", "pc"};
  const std::string lower = Lower(name);
  return std::find(kNames.begin(), kNames.end(), lower) != kNames.end();
}

// Where the comment starts: the first ";" outside quotes, else the end.
std::size_t CommentStart(std::string_view s) {
  char quote = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (quote != 0) {
      if (c == '\\') ++i;
      else if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ';') {
      return i;
    }
  }
  return s.size();
}

// A failure while reading a line: where and why.
struct Problem {
  std::size_t pos = 0;
  std::string message;
};

// One character inside quotes at s[pos], escapes included; pos moves past it.
bool ReadQuotedChar(std::string_view s, std::size_t& pos, std::uint8_t& value, Problem& problem) {
  if (pos >= s.size()) {
    problem = {pos, "the quoted text is not closed"};
    return false;
  }
  char c = s[pos++];
  if (c == '\\') {
    if (pos >= s.size()) {
      problem = {pos, "the quoted text is not closed"};
      return false;
    }
    const char e = s[pos++];
    static constexpr std::string_view kFrom = "ntr0\\'\"";
    static constexpr std::string_view kTo = "\n\t\r\0\\'\"";
    const std::size_t at = kFrom.find(e);
    if (at == std::string_view::npos) {
      problem = {pos - 2, std::string("unknown escape \\") + e + " (use \\n \\t \\r \\0 \\\\ \\' \\\")"};
      return false;
    }
    c = kTo[at];
  }
  value = static_cast<std::uint8_t>(c);
  return true;
}

// The value of an expression, or why there is none.
struct ExprValue {
  enum Status { kNone, kOk, kFailed } status = kNone;
  std::size_t end = 0;
  std::int64_t value = 0;
  bool unknown = false;  // uses a name not yet known (first pass only)
  Problem problem;
};

struct Assembler {
  Assembler(const FileAsmOptions& o, AsmProgram& p) : options(o), program(p) {}

  const FileAsmOptions& options;
  AsmProgram& program;
  Numbers numbers = MakeNumbers(options.radix);
  int pass = 1;
  std::uint32_t loc = 0;
  int lineNo = 0;
  std::string_view code;  // the current line without its comment
  AsmListingLine* listing = nullptr;

  void Error(std::size_t pos, std::string message) {
    program.errors.push_back({lineNo, static_cast<int>(pos) + 1, std::move(message)});
  }
  std::string Address(std::uint32_t a) const { return FormatWord(numbers, a, '0'); }

  // ---- expressions ----

  bool ReadNumber(std::string_view s, std::size_t pos, ExprValue& term) {
    std::size_t end = pos;
    while (IsAlnum(At(s, end))) ++end;
    std::string_view token = s.substr(pos, end - pos);
    int radix = options.radix;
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
      const int digit = DigitValue(s[i]);
      if (digit >= radix) {
        std::string message = "'" + std::string(1, s[i]) + "' is no digit in radix " + std::to_string(radix);
        if (radix < 10 && std::all_of(token.begin(), token.end(), IsDigit)) message += " (write " + std::string(token) + ". for a decimal number)";
        term.problem = {i, message};
        return false;
      }
      value = value * radix + digit;
      if (value > kMaxWordValue) {
        term.problem = {pos, "the number " + std::string(token) + " does not fit in 16 bits"};
        return false;
      }
    }
    term.value = value;
    if (term.end <= pos) term.end = end;
    return true;
  }

  bool ReadName(std::string_view s, std::size_t pos, ExprValue& term) {
    const std::size_t end = NameEnd(s, pos);
    const std::string name(s.substr(pos, end - pos));
    term.end = end;
    if (IsRegisterName(name)) {
      term.problem = {pos, "'" + name + "' is a register; a number or name is expected here"};
      return false;
    }
    const auto it = program.symbols.find(name);
    if (it != program.symbols.end() && it->second.known) {
      term.value = it->second.value;
      return true;
    }
    if (pass == 1) {
      term.unknown = true;
      return true;
    }
    term.problem = {pos, it == program.symbols.end()
                             ? "undefined name '" + name + "'"
                             : "the value of '" + name + "' is not known here: its equ uses names defined after it"};
    return false;
  }

  // One number, character, name or ".". Status kNone when nothing is there.
  ExprValue ReadTerm(std::string_view s, std::size_t pos, std::uint16_t here) {
    ExprValue term;
    const char c = At(s, pos);
    bool ok = true;
    if (IsDigit(c)) {
      ok = ReadNumber(s, pos, term);
    } else if (c == '\'') {
      std::size_t p = pos + 1;
      std::uint8_t value = 0;
      ok = ReadQuotedChar(s, p, value, term.problem);
      if (ok && At(s, p) != '\'') {
        term.problem = {p, "a character constant holds one character and ends with '"};
        ok = false;
      }
      term.value = value;
      term.end = p + 1;
    } else if (c == '.' && !IsNameChar(At(s, pos + 1))) {
      term.value = here;
      term.end = pos + 1;
    } else if (IsNameStart(c)) {
      ok = ReadName(s, pos, term);
    } else {
      return term;
    }
    term.status = ok ? ExprValue::kOk : ExprValue::kFailed;
    return term;
  }

  static bool IsOperator(std::string_view s, std::size_t pos) {
    const char c = At(s, pos);
    return c == '+' || (c == '-' && At(s, pos + 1) != '(');
  }

  // Terms joined by "+" and "-", each with an optional sign. Blanks may
  // stand around the operators. here is the value of ".".
  ExprValue ReadExpr(std::string_view s, std::size_t pos, std::uint16_t here) {
    ExprValue result;
    std::size_t p = pos;
    int op = 1;
    for (bool first = true;; first = false) {
      int sign = op;
      if (IsOperator(s, p)) {
        if (s[p] == '-') sign = -sign;
        ++p;
      }
      ExprValue term = ReadTerm(s, p, here);
      if (term.status == ExprValue::kFailed) return term;
      if (term.status == ExprValue::kNone) {
        if (first && p == pos) return result;
        result.status = ExprValue::kFailed;
        result.problem = {p, "a number or name is expected here"};
        return result;
      }
      result.value += sign * term.value;
      result.unknown = result.unknown || term.unknown;
      p = term.end;
      const std::size_t q = SkipBlanks(s, p);
      if (!IsOperator(s, q)) break;
      op = s[q] == '-' ? -1 : 1;
      p = SkipBlanks(s, q + 1);
    }
    result.status = ExprValue::kOk;
    result.end = p;
    if (!result.unknown && (result.value < kMinWordValue || result.value > kMaxWordValue)) {
      result.status = ExprValue::kFailed;
      result.problem = {pos, "the value " + std::to_string(result.value) + " does not fit in 16 bits"};
    }
    return result;
  }

  // An expression that must be there; reports the problem otherwise.
  bool RequireExpr(std::size_t pos, ExprValue& e, std::string_view what) {
    pos = SkipBlanks(code, pos);
    e = ReadExpr(code, pos, static_cast<std::uint16_t>(loc));
    if (e.status == ExprValue::kOk) return true;
    if (e.status == ExprValue::kNone) Error(pos, std::string(what) + " expected");
    else Error(e.problem.pos, e.problem.message);
    return false;
  }

  bool RequireEnd(std::size_t pos) {
    pos = SkipBlanks(code, pos);
    if (pos >= code.size()) return true;
    Error(pos, "unexpected text");
    return false;
  }

  // ---- output ----

  void Emit(const std::vector<std::uint8_t>& bytes, bool words) {
    if (loc + bytes.size() > kAddressSpace) {
      Error(static_cast<std::size_t>(program.statementColumn[static_cast<std::size_t>(lineNo - 1)] - 1),
            "this runs past the end of the address space");
      return;
    }
    if (pass == 2) {
      bool overlapReported = false;
      for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::uint32_t a = loc + static_cast<std::uint32_t>(i);
        if (program.owner[a] != 0 && !overlapReported) {
          Error(static_cast<std::size_t>(program.statementColumn[static_cast<std::size_t>(lineNo - 1)] - 1),
                "address " + Address(a) + " was already filled by line " + std::to_string(program.owner[a]));
          overlapReported = true;
        }
        program.memory[a] = bytes[i];
        program.owner[a] = lineNo;
      }
      if (!bytes.empty()) {
        program.lowest = std::min(program.lowest.value_or(loc), loc);
        program.highest = std::max(program.highest.value_or(0), loc + static_cast<std::uint32_t>(bytes.size()) - 1);
      }
      listing->address = static_cast<std::uint16_t>(loc);
      listing->bytes = bytes;
      listing->words = words;
    }
    loc += static_cast<std::uint32_t>(bytes.size());
  }

  bool CheckEven(std::size_t pos, std::string_view what) {
    if ((loc & 1) == 0) return true;
    Error(pos, std::string(what) + " at the odd address " + Address(loc) + "; put \"even\" before it");
    return false;
  }

  // ---- statements ----

  void DefineLabel(const std::string& name, std::size_t pos) {
    if (IsRegisterName(name)) {
      Error(pos, "'" + name + "' is a register and cannot be a label");
      return;
    }
    if (pass == 2) return;
    const auto [it, fresh] = program.symbols.try_emplace(name, AsmSymbol{static_cast<std::int32_t>(loc), lineNo, true, true});
    if (!fresh) Error(pos, "'" + name + "' is already defined on line " + std::to_string(it->second.line));
  }

  void Equ(const std::string& name, std::size_t namePos, std::size_t exprPos) {
    if (IsRegisterName(name)) {
      Error(namePos, "'" + name + "' is a register and cannot be given a value");
      return;
    }
    ExprValue e;
    if (!RequireExpr(exprPos, e, "a value") || !RequireEnd(e.end)) return;
    const AsmSymbol symbol{static_cast<std::int32_t>(e.value), lineNo, false, !e.unknown};
    if (pass == 1) {
      const auto [it, fresh] = program.symbols.try_emplace(name, symbol);
      if (!fresh) Error(namePos, "'" + name + "' is already defined on line " + std::to_string(it->second.line));
      return;
    }
    program.symbols[name] = symbol;
    listing->value = symbol.value;
  }

  void Org(std::size_t pos) {
    pos = SkipBlanks(code, pos);
    ExprValue e;
    if (!RequireExpr(pos, e, "an address") || !RequireEnd(e.end)) return;
    if (e.unknown) {
      Error(pos, "org needs an address known at this point: use names defined above it");
      return;
    }
    if (e.value < 0) {
      Error(pos, "org needs an address from 0 up");
      return;
    }
    loc = static_cast<std::uint32_t>(e.value);
    if (pass == 2) listing->address = static_cast<std::uint16_t>(loc);
  }

  void Data(std::size_t pos, int unit) {
    if (unit == 2 && !CheckEven(pos, "dw")) return;
    std::vector<std::uint8_t> bytes;
    for (std::size_t p = SkipBlanks(code, pos);; p = SkipBlanks(code, p + 1)) {
      if (At(code, p) == '"') {
        std::size_t q = p + 1;
        for (std::uint8_t c = 0; At(code, q) != '"';) {
          Problem problem;
          if (!ReadQuotedChar(code, q, c, problem)) {
            Error(problem.pos < code.size() ? problem.pos : p, problem.message);
            return;
          }
          bytes.push_back(c);
        }
        if (unit == 2 && bytes.size() % 2 != 0) bytes.push_back(0);
        p = SkipBlanks(code, q + 1);
      } else {
        ExprValue e;
        if (!RequireExpr(p, e, "a value")) return;
        if (unit == 1 && !e.unknown && (e.value < -128 || e.value > 255)) {
          Error(p, "the value " + std::to_string(e.value) + " does not fit in a byte");
          return;
        }
        const auto v = static_cast<std::uint16_t>(e.value);
        bytes.push_back(static_cast<std::uint8_t>(v));
        if (unit == 2) bytes.push_back(static_cast<std::uint8_t>(v >> 8));
        p = SkipBlanks(code, e.end);
      }
      if (p >= code.size()) break;
      if (code[p] != ',') {
        Error(p, "\",\" or the end of the line expected");
        return;
      }
    }
    Emit(bytes, unit == 2);
  }

  void Even(std::size_t pos) {
    if (!RequireEnd(pos)) return;
    loc += loc & 1;
    if (pass == 2) listing->address = static_cast<std::uint16_t>(loc);
  }

  void Instruction(std::size_t stmt) {
    if (!CheckEven(stmt, "an instruction")) return;
    const std::string_view text = code.substr(stmt);
    const auto origin = static_cast<std::uint16_t>(loc);
    Problem readerProblem;
    PdpAsmSyntax syntax;
    syntax.radix = options.radix;
    syntax.fileSyntax = true;
    syntax.checkRanges = pass == 2;
    syntax.readNumber = [&](std::string_view s, std::size_t pos) {
      const ExprValue e = ReadExpr(s, pos, origin);
      PdpNumberScan scan;
      scan.end = pos;
      if (e.status == ExprValue::kFailed) {
        readerProblem = e.problem;
        scan.failed = true;
        scan.end = e.problem.pos;
      } else if (e.status == ExprValue::kOk) {
        scan.end = e.end;
        scan.value = static_cast<std::uint16_t>(e.value);
      }
      return scan;
    };
    PdpAsm out;
    const int position = PdpAsmText(out, syntax, text, origin);
    if (position != 0) {
      std::string message;
      if (out.error == PdpAsmError::Reader) message = readerProblem.message;
      else if (out.error == PdpAsmError::Mnemonic && NameEnd(text, 0) > 0)
        message = "unknown instruction or directive '" + std::string(text.substr(0, NameEnd(text, 0))) + "'";
      else if (out.error == PdpAsmError::Mnemonic)
        message = "an instruction or directive is expected here";
      else message = std::string(PdpAsmErrorText(out.error));
      Error(stmt + static_cast<std::size_t>(position) - 1, message);
      return;
    }
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < out.PdpAsmCount; ++i) {
      const std::uint16_t w = out.PdpAsmWords[static_cast<std::size_t>(i)];
      bytes.push_back(static_cast<std::uint8_t>(w));
      bytes.push_back(static_cast<std::uint8_t>(w >> 8));
    }
    Emit(bytes, true);
  }

  // The statement at pos: a directive, "NAME equ", or an instruction.
  void Statement(std::size_t pos) {
    const std::size_t wordEnd = NameEnd(code, pos);
    const std::string word(code.substr(pos, wordEnd - pos));
    const std::string lower = Lower(word);
    const std::size_t next = SkipBlanks(code, wordEnd);
    const std::size_t nextEnd = NameEnd(code, next);
    const bool blankAfter = wordEnd >= code.size() || IsBlank(code[wordEnd]);
    if (!word.empty() && At(code, next) == '=') return Equ(word, pos, next + 1);
    if (!word.empty() && next > wordEnd && Lower(code.substr(next, nextEnd - next)) == "equ" &&
        (nextEnd >= code.size() || IsBlank(code[nextEnd])))
      return Equ(word, pos, nextEnd);
    if (blankAfter && lower == "org") return Org(wordEnd);
    if (blankAfter && lower == "db") return Data(wordEnd, 1);
    if (blankAfter && lower == "dw") return Data(wordEnd, 2);
    if (blankAfter && lower == "even") return Even(wordEnd);
    if (lower == "equ") {
      Error(pos, "equ needs a name before it: NAME equ VALUE");
      return;
    }
    Instruction(pos);
  }

  void Line(std::string_view text) {
    code = text.substr(0, CommentStart(text));
    if (pass == 2) {
      program.listing.push_back({lineNo, std::nullopt, {}, false, std::nullopt});
      listing = &program.listing.back();
    }
    std::size_t pos = SkipBlanks(code, 0);
    bool labelled = false;
    for (std::size_t end = NameEnd(code, pos); end > pos && At(code, end) == ':'; end = NameEnd(code, pos)) {
      DefineLabel(std::string(code.substr(pos, end - pos)), pos);
      labelled = true;
      pos = SkipBlanks(code, end + 1);
    }
    program.statementColumn[static_cast<std::size_t>(lineNo - 1)] = static_cast<int>(pos) + 1;
    if (pass == 2 && labelled) listing->address = static_cast<std::uint16_t>(loc);
    if (pos < code.size()) Statement(pos);
  }

  void Pass(const std::vector<std::string_view>& lines) {
    loc = options.origin;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      lineNo = static_cast<int>(i) + 1;
      Line(lines[i]);
    }
  }
};

}  // namespace

std::vector<std::string_view> SourceLines(std::string_view source) {
  std::vector<std::string_view> lines;
  while (!source.empty()) {
    const std::size_t end = source.find('\n');
    std::string_view line = source.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    source = end == std::string_view::npos ? std::string_view{} : source.substr(end + 1);
  }
  return lines;
}

AsmProgram AssembleFile(std::string_view source, const FileAsmOptions& options) {
  AsmProgram program;
  const std::vector<std::string_view> lines = SourceLines(source);
  program.statementColumn.assign(lines.size(), 1);
  program.listing.reserve(lines.size());
  Assembler assembler(options, program);
  assembler.Pass(lines);
  if (!program.errors.empty()) return program;
  assembler.pass = 2;
  assembler.Pass(lines);
  return program;
}

std::optional<std::vector<std::uint8_t>> LayOutImage(AsmProgram& program, std::optional<std::uint32_t> base,
                                                     std::optional<std::uint32_t> size) {
  const std::uint32_t first = base.value_or(program.lowest.value_or(0));
  std::uint32_t count = 0;
  if (size) count = *size;
  else if (program.highest && *program.highest >= first) count = *program.highest + 1 - first;
  const Numbers numbers = MakeNumbers(16);
  if (static_cast<std::uint64_t>(first) + count > kAddressSpace) {
    program.errors.push_back({0, 0, "the image would run past the end of the address space"});
    return std::nullopt;
  }
  if (program.lowest) {
    for (std::uint32_t a = *program.lowest; a <= *program.highest; ++a) {
      if (program.owner[a] == 0 || (a >= first && a < first + count)) continue;
      const int line = program.owner[a];
      program.errors.push_back({line, program.statementColumn[static_cast<std::size_t>(line - 1)],
                                "address 0x" + FormatWord(numbers, a, '0') + " lies outside the image (0x" +
                                    FormatWord(numbers, first, '0') + " to 0x" +
                                    FormatWord(numbers, first + count - 1, '0') + ")"});
      while (a + 1 <= *program.highest && program.owner[a + 1] == line) ++a;  // one message per line
    }
  }
  if (!program.errors.empty()) return std::nullopt;
  return std::vector<std::uint8_t>(program.memory.begin() + first, program.memory.begin() + first + count);
}

std::string FormatDiagnostic(const AsmDiagnostic& d, std::string_view fileName,
                             const std::vector<std::string_view>& lines) {
  std::string text(fileName);
  if (d.line > 0) text += ":" + std::to_string(d.line);
  if (d.line > 0 && d.column > 0) text += ":" + std::to_string(d.column);
  text += ": error: " + d.message + "\n";
  if (d.line <= 0 || static_cast<std::size_t>(d.line) > lines.size()) return text;
  const std::string_view line = lines[static_cast<std::size_t>(d.line - 1)];
  text += "  " + std::string(line) + "\n  ";
  for (int i = 0; i + 1 < d.column; ++i) text += At(line, static_cast<std::size_t>(i)) == '\t' ? '\t' : ' ';
  if (d.column > 0) text += "^";
  return text + "\n";
}

namespace {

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
  for (std::size_t i = 0; i < perRow && start + i * step < l.bytes.size(); ++i) {
    const std::size_t at = start + i * step;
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
    std::string head = std::string(number.size() < 5 ? 5 - number.size() : 0, ' ') + number + "  ";
    head += PadTo(l.address ? FormatWord(n, *l.address, '0') : "", addressWidth) + "  ";
    std::size_t next = 0;
    std::string data = l.value ? "= " + FormatWord(n, static_cast<std::uint32_t>(*l.value), '0') : DataField(n, l, 0, next);
    std::string row = head + PadTo(data, dataWidth) + "  " + std::string(lines[static_cast<std::size_t>(l.line - 1)]);
    while (!row.empty() && row.back() == ' ') row.pop_back();
    out += row + "\n";
    while (next < l.bytes.size()) {
      const auto address = static_cast<std::uint32_t>(*l.address + next);
      out += std::string(7, ' ') + FormatWord(n, address, '0') + "  " + DataField(n, l, next, next) + "\n";
    }
  }
  if (!program.symbols.empty()) out += "\nNames:\n";
  for (const auto& [name, s] : program.symbols)
    out += "  " + PadTo(name, 16) + " " + FormatWord(n, static_cast<std::uint32_t>(s.value), '0') +
           (s.label ? "  label" : "  equ") + ", line " + std::to_string(s.line) + "\n";
  return out;
}

}  // namespace zirna
