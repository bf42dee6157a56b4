/*
 * Assembles source text in two passes for any target, which supplies the syntax and encoding hooks
 * through AsmTarget. Run reads every line twice from the origin: pass 1 gives labels and equ names
 * their values and marks forward references as unknown, and pass 2 re-evaluates everything, checks
 * that each label kept its address, stores the bytes and fills the listing. Each line has its
 * comment cut off and its labels taken, then Statement sends the rest to equ, org, db/dw, even or
 * the target's instruction encoder, and expressions are sums and differences of terms. Errors
 * collect in program.errors with 1-based columns, and any error after pass 1 skips pass 2.
 * LayOutImage turns the stored bytes into one flat image, and FormatDiagnostic and SymbolTable
 * present the results.
 */
#include "common/asm_driver.h"

#include <algorithm>
#include <cctype>

namespace common::asmdriver {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
// Returns '\0' past the end, so lookahead needs no bounds check.
char At(std::string_view s, std::size_t i) { return i < s.size() ? s[i] : '\0'; }

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string RangeText(std::int64_t min, std::int64_t max) {
  return std::to_string(min) + " to " + std::to_string(max);
}

}  // namespace

// The default places one byte per cell at consecutive addresses and ignores the data flag; e.g. 3
// bytes at 0x100 fill 0x100 to 0x102 and return 3 cells to advance.
std::uint32_t AsmTarget::Place(std::uint32_t location, const std::vector<std::uint8_t>& bytes, bool,
                               std::vector<PlacedByte>& out) const {
  for (std::size_t i = 0; i < bytes.size(); ++i) out.push_back({location + static_cast<std::uint32_t>(i), bytes[i]});
  return static_cast<std::uint32_t>(bytes.size());
}

// ---- reading -----------------------------------------------------------------

std::size_t Driver::SkipBlanks(std::string_view s, std::size_t pos) const {
  while (pos < s.size() && IsBlank(s[pos])) ++pos;
  return pos;
}

std::size_t Driver::NameEnd(std::string_view s, std::size_t pos) const {
  // Returns pos unchanged when no name starts there, so callers test for an empty name or end >
  // pos.
  if (pos >= s.size() || !target_.NameStart(s[pos])) return pos;
  while (pos < s.size() && target_.NameChar(s[pos])) ++pos;
  return pos;
}

// The first ";" outside quotes, else the end.
std::size_t Driver::CommentStart(std::string_view s) const {
  // Holds the open quote character; a ";" inside "..." or '...' is kept, and where the target has
  // escapes a backslash skips the next character, so \" does not close the text.
  char quote = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (quote != 0) {
      if (c == '\\' && target_.Escapes()) ++i;
      else if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ';') {
      return i;
    }
  }
  return s.size();
}

std::string Driver::Key(std::string_view name) const {
  // Case-insensitive targets key symbols in lower case so any spelling finds them; the Symbol
  // itself keeps the spelling it was defined with.
  return target_.CaseSensitive() ? std::string(name) : Lower(name);
}

const Symbol* Driver::Lookup(std::string_view name) const {
  const auto it = program_.symbols.find(Key(name));
  return it == program_.symbols.end() ? nullptr : &it->second;
}

void Driver::Error(std::size_t pos, std::string message) {
  // Positions are 0-based, columns 1-based: pos 0 gives column 1.
  program_.errors.push_back({lineNo_, static_cast<int>(pos) + 1, std::move(message)});
}

// One character inside quotes at s[pos] (an escape where the target has
// them); pos moves past it.
bool Driver::ReadQuoted(std::string_view s, std::size_t& pos, std::uint8_t& value, Problem& problem) const {
  if (pos >= s.size()) {
    problem = {pos, "the quoted text is not closed (unterminated string)"};
    return false;
  }
  char c = s[pos++];
  if (c == '\\' && target_.Escapes()) {
    if (pos >= s.size()) {
      problem = {pos, "the quoted text is not closed (unterminated string)"};
      return false;
    }
    const char e = s[pos++];
    static constexpr std::string_view kFrom = "ntr0\\'\"";
    static constexpr std::string_view kTo = "\n\t\r\0\\'\"";
    // The escape letter's index in kFrom picks the replacement at the same index in kTo; e.g. n at
    // index 0 gives a newline.
    const std::size_t at = kFrom.find(e);
    if (at == std::string_view::npos) {
      // pos - 2 points back at the backslash.
      problem = {pos - 2, std::string("unknown escape \\") + e + " (use \\n \\t \\r \\0 \\\\ \\' \\\")"};
      return false;
    }
    c = kTo[at];
  }
  value = static_cast<std::uint8_t>(c);
  return true;
}

bool Driver::ReadName(std::string_view s, std::size_t pos, ExprValue& term) {
  const std::size_t end = NameEnd(s, pos);
  const std::string_view name = s.substr(pos, end - pos);
  term.end = end;
  // Reserved words are refused before any symbol lookup, so a symbol can never shadow one.
  if (const std::string_view kind = target_.ReservedKind(name); !kind.empty()) {
    term.problem = {pos, "'" + std::string(name) + "' is " + std::string(kind) + "; a number or " +
                             std::string(target_.SymbolWord()) + " is expected here"};
    return false;
  }
  const Symbol* symbol = Lookup(name);
  if (symbol != nullptr && symbol->known) {
    term.value = symbol->value;
    return true;
  }
  // In pass 1 a name not known yet counts as 0 and is marked unknown so sizes can still be worked
  // out; pass 2 turns the same case into an error.
  if (pass_ == 1) {
    term.unknown = true;
    return true;
  }
  term.problem = {pos, symbol == nullptr ? "undefined " + std::string(target_.SymbolWord()) + " '" + std::string(name) + "'"
                                         : "the value of '" + std::string(name) +
                                               "' is not known here: its equ uses names defined after it"};
  return false;
}

// One number, character, name or ".". Status kNone when nothing is there.
ExprValue Driver::Term(std::string_view s, std::size_t pos, std::uint32_t here) {
  ExprValue term;
  const char c = At(s, pos);
  bool ok = true;
  // Tried in this order: a target number, a character constant, ".", then a name.
  if (target_.NumberStart(s, pos)) {
    ok = target_.ReadNumber(s, pos, term);
  } else if (c == '\'' && target_.CharConstants()) {
    std::size_t p = pos + 1;
    std::uint8_t value = 0;
    ok = ReadQuoted(s, p, value, term.problem);
    // A constant holds one character: 'A' gives 65 and ends after the closing quote, while 'AB'
    // fails at the B.
    if (ok && At(s, p) != '\'') {
      term.problem = {p, "a character constant holds one character and ends with '"};
      ok = false;
    }
    term.value = value;
    term.end = p + 1;
  } else if (c == '.' && target_.DotIsHere() && !target_.NameChar(At(s, pos + 1))) {
    term.value = here;
    term.end = pos + 1;
  } else if (pos < s.size() && target_.NameStart(c)) {
    ok = ReadName(s, pos, term);
  } else {
    return term;
  }
  term.status = ok ? ExprValue::kOk : ExprValue::kFailed;
  return term;
}

bool Driver::IsOperator(std::string_view s, std::size_t pos) const {
  const char c = At(s, pos);
  // A '-' directly before '(' is not taken as a minus sign.
  return c == '+' || (c == '-' && At(s, pos + 1) != '(');
}

ExprValue Driver::Expression(std::string_view s, std::size_t pos, std::uint32_t here) {
  ExprValue result;
  std::size_t p = pos;
  // op is the sign of the operator between terms, and a unary sign flips it: for "3 - -2" op is
  // -1, the unary minus makes it +1, and the result is 5.
  int op = 1;
  for (bool first = true;; first = false) {
    int sign = op;
    if (IsOperator(s, p)) {
      if (s[p] == '-') sign = -sign;
      ++p;
    }
    ExprValue term = Term(s, p, here);
    if (term.status == ExprValue::kFailed) return term;
    if (term.status == ExprValue::kNone) {
      // Nothing at all at the start gives kNone, so callers can say what was expected; a missing
      // term after an operator is a failure.
      if (first && p == pos) return result;
      result.status = ExprValue::kFailed;
      result.problem = {p, "a number or " + std::string(target_.SymbolWord()) + " is expected here"};
      return result;
    }
    result.value += sign * term.value;
    result.unknown = result.unknown || term.unknown;
    p = term.end;
    const std::size_t q = SkipBlanks(s, p);
    // Operators are looked for past blanks, but on a break p stays at the term's end, so end
    // excludes the trailing blanks.
    if (!IsOperator(s, q)) break;
    op = s[q] == '-' ? -1 : 1;
    p = SkipBlanks(s, q + 1);
  }
  result.status = ExprValue::kOk;
  result.end = p;
  // Values that are still unknown skip the range check, since they count as 0 in pass 1.
  if (const auto range = target_.ExpressionRange();
      range && !result.unknown && (result.value < range->first || result.value > range->second)) {
    result.status = ExprValue::kFailed;
    result.problem = {pos, "the value " + std::to_string(result.value) + " does not fit in 16 bits (out of range " +
                               RangeText(range->first, range->second) + ")"};
  }
  return result;
}

bool Driver::RequireExpr(std::size_t pos, ExprValue& e, std::string_view what) {
  pos = SkipBlanks(code_, pos);
  e = Expression(code_, pos, loc_);
  if (e.status == ExprValue::kOk) return true;
  // kNone means nothing was there, reported at pos; otherwise the error goes at the failing term's
  // own position.
  if (e.status == ExprValue::kNone) Error(pos, std::string(what) + " expected");
  else Error(e.problem.pos, e.problem.message);
  return false;
}

// value (read at pos) within [min, max]; what names the kind of value.
bool Driver::Range(std::size_t pos, std::int64_t value, std::int64_t min, std::int64_t max, std::string_view what) {
  if (value >= min && value <= max) return true;
  Error(pos, "the " + std::string(what) + " " + std::to_string(value) + " is out of range (" + RangeText(min, max) + ")");
  return false;
}

bool Driver::RequireEnd(std::size_t pos) {
  pos = SkipBlanks(code_, pos);
  if (pos >= code_.size()) return true;
  Error(pos, "unexpected text");
  return false;
}

// ---- output ------------------------------------------------------------------

void Driver::Emit(const std::vector<std::uint8_t>& bytes, bool data, bool words) {
  // An empty list neither moves loc_ nor touches the listing.
  if (bytes.empty()) return;
  std::vector<PlacedByte> placed;
  const std::uint32_t cells = target_.Place(loc_, bytes, data, placed);
  // Error adds 1 back, so the 1-based statement column recorded by Line becomes a 0-based position
  // here.
  const auto statement = static_cast<std::size_t>(program_.statementColumn[static_cast<std::size_t>(lineNo_ - 1)] - 1);
  // The sum is done in 64 bits so it cannot wrap; e.g. limit 0x10000, loc_ 0xFFFF and 2 cells give
  // 0x10001, an error that leaves loc_ where it was.
  if (static_cast<std::uint64_t>(loc_) + cells > target_.AddressLimit()) {
    Error(statement, "this runs past the end of the address space");
    return;
  }
  // Bytes are stored only in pass 2; pass 1 only moves loc_ so that labels get their addresses.
  if (pass_ == 2) {
    bool overlapReported = false;
    for (const PlacedByte& b : placed) {
      // A position already filled is reported once per statement, and the new byte still replaces
      // the old one below.
      const auto [it, fresh] = program_.bytes.try_emplace(b.position, StoredByte{b.value, lineNo_});
      if (!fresh && !overlapReported) {
        Error(statement, "address " + target_.FormatPosition(b.position) + " was already filled by line " +
                             std::to_string(it->second.line) + " (this line overlaps the bytes of line " +
                             std::to_string(it->second.line) + ")");
        overlapReported = true;
      }
      it->second = {b.value, lineNo_};
      // lowest and highest track the extent of all stored bytes for LayOutImage.
      program_.lowest = std::min(program_.lowest.value_or(b.position), b.position);
      program_.highest = std::max(program_.highest.value_or(0), b.position);
      listing_->bytes.push_back(b.value);
    }
    // Set before loc_ advances, so the listing shows where this line's bytes start.
    listing_->address = loc_;
    listing_->words = words;
  }
  loc_ += cells;
}

bool Driver::Aligned(std::size_t pos, std::string_view what) {
  const std::optional<std::string> problem = target_.Misaligned(loc_, what);
  if (!problem) return true;
  Error(pos, *problem);
  return false;
}

// ---- statements ------------------------------------------------------------------

void Driver::DefineLabel(std::string_view name, std::size_t pos) {
  if (const std::string_view kind = target_.ReservedKind(name); !kind.empty()) {
    Error(pos, "'" + std::string(name) + "' is " + std::string(kind) + " and cannot be a label");
    return;
  }
  const std::int64_t value = target_.LabelValue(loc_);
  if (pass_ == 2) {
    // Pass 2 only compares: each label exists from pass 1, because pass 2 runs only when pass 1
    // had no errors.
    Symbol& s = program_.symbols[Key(name)];
    if (s.value != value)
      Error(pos, "the address of '" + std::string(name) + "' differs from the first pass's; an instruction above it "
                 "changed its size");
    return;
  }
  // A duplicate keeps the first definition and reports its line.
  const auto [it, fresh] =
      program_.symbols.try_emplace(Key(name), Symbol{std::string(name), value, lineNo_, true, true, loc_});
  if (!fresh) Error(pos, "'" + std::string(name) + "' is already defined on line " + std::to_string(it->second.line));
}

void Driver::Equ(std::string_view name, std::size_t namePos, std::size_t exprPos) {
  if (const std::string_view kind = target_.ReservedKind(name); !kind.empty()) {
    Error(namePos, "'" + std::string(name) + "' is " + std::string(kind) + " and cannot be given a value");
    return;
  }
  ExprValue e;
  if (!RequireExpr(exprPos, e, "a value")) return;
  const auto [min, max] = target_.EquRange();
  // The range is checked only once the value is known.
  if (!e.unknown && !Range(SkipBlanks(code_, exprPos), e.value, min, max, "value")) return;
  if (!RequireEnd(e.end)) return;
  const Symbol symbol{std::string(name), e.value, lineNo_, false, !e.unknown, 0};
  if (pass_ == 1) {
    const auto [it, fresh] = program_.symbols.try_emplace(Key(name), symbol);
    if (!fresh) Error(namePos, "'" + std::string(name) + "' is already defined on line " + std::to_string(it->second.line));
    return;
  }
  // Pass 2 replaces the pass 1 entry with the re-evaluated value, so an equ that used a later
  // label becomes known; one that used a later equ that was itself unknown fails in ReadName.
  program_.symbols[Key(name)] = symbol;
  listing_->value = symbol.value;
}

void Driver::Org(std::size_t pos) {
  pos = SkipBlanks(code_, pos);
  ExprValue e;
  if (!RequireExpr(pos, e, "an address") || !RequireEnd(e.end)) return;
  if (e.unknown) {
    // The address must be known even in pass 1, because it moves loc_ and every later label with
    // it.
    Error(pos, "org needs an address known at this point: use names defined above it");
    return;
  }
  if (!Range(pos, e.value, 0, static_cast<std::int64_t>(target_.AddressLimit()) - 1, "address")) return;
  loc_ = static_cast<std::uint32_t>(e.value);
  if (pass_ == 2) listing_->address = loc_;
}

void Driver::Data(std::size_t pos, int unit) {
  if (unit == 2 && !Aligned(pos, "dw")) return;
  std::vector<std::uint8_t> bytes;
  // Each item must be followed by "," or the end of the line; p + 1 steps over the comma.
  for (std::size_t p = SkipBlanks(code_, pos);; p = SkipBlanks(code_, p + 1)) {
    const char c = At(code_, p);
    // Double quotes always start a string; single quotes do so only where the target allows it,
    // and otherwise the item is read as an expression, such as a character constant.
    if (c == '"' || (c == '\'' && target_.SingleQuotedStrings())) {
      std::size_t q = p + 1;
      std::vector<std::uint8_t> text;
      // Reads up to the matching quote; when the text runs off the line the error is put at the
      // opening quote.
      for (std::uint8_t ch = 0; At(code_, q) != c;) {
        Problem problem;
        if (!ReadQuoted(code_, q, ch, problem)) {
          Error(problem.pos < code_.size() ? problem.pos : p, problem.message);
          return;
        }
        text.push_back(ch);
      }
      for (std::uint8_t ch : text) {
        bytes.push_back(ch);
        // Unpacked dw strings give one word per character, low byte first: dw "ab" gives a 0 b 0,
        // while packed gives a b plus a 0 pad to an even count.
        if (unit == 2 && !target_.PackedWordStrings()) bytes.push_back(0);
      }
      if (unit == 2 && target_.PackedWordStrings() && bytes.size() % 2 != 0) bytes.push_back(0);
      p = SkipBlanks(code_, q + 1);
    } else {
      ExprValue e;
      if (!RequireExpr(p, e, "a value")) return;
      // Negative values are stored in two's complement: db -1 gives 0xFF and dw -1 gives FF FF,
      // low byte first.
      if (!e.unknown && unit == 1 && (e.value < -128 || e.value > 255)) {
        Error(p, "the value " + std::to_string(e.value) + " does not fit in a byte (out of range -128 to 255)");
        return;
      }
      if (!e.unknown && unit == 2 && (e.value < -32768 || e.value > 0xFFFF)) {
        Error(p, "the value " + std::to_string(e.value) + " does not fit in 16 bits (out of range -32768 to 65535)");
        return;
      }
      const auto v = static_cast<std::uint16_t>(e.value);
      bytes.push_back(static_cast<std::uint8_t>(v));
      if (unit == 2) bytes.push_back(static_cast<std::uint8_t>(v >> 8));
      p = SkipBlanks(code_, e.end);
    }
    if (p >= code_.size()) break;
    if (code_[p] != ',') {
      Error(p, "\",\" or the end of the line expected");
      return;
    }
  }
  Emit(bytes, true, unit == 2);
}

void Driver::Even(std::size_t pos) {
  if (!RequireEnd(pos)) return;
  // Rounds up to even: 0x101 becomes 0x102, and an even address stays.
  loc_ += loc_ & 1;
  if (pass_ == 2) listing_->address = loc_;
}

void Driver::Instruction(std::size_t pos) {
  if (!Aligned(pos, "an instruction")) return;
  const Assembled a = target_.Instruction(*this, code_.substr(pos), loc_);
  if (a.problem) {
    // The target sees the text from the mnemonic on, so its positions are offset by pos.
    Error(pos + a.problem->pos, a.problem->message);
    return;
  }
  Emit(a.bytes, false, true);
}

// The statement at pos: a directive, "NAME equ", or an instruction.
void Driver::Statement(std::size_t pos) {
  const std::size_t wordEnd = NameEnd(code_, pos);
  const std::string_view word = code_.substr(pos, wordEnd - pos);
  const std::string lower = Lower(word);
  const std::size_t next = SkipBlanks(code_, wordEnd);
  const std::size_t nextEnd = NameEnd(code_, next);
  const bool blankAfter = wordEnd >= code_.size() || IsBlank(code_[wordEnd]);
  // "NAME = VALUE" is an equ, tested before the directive names.
  if (!word.empty() && At(code_, next) == '=') return Equ(word, pos, next + 1);
  // "equ" must be followed by a blank or the end of the line, so a longer word that starts with
  // equ does not match.
  if (!word.empty() && next > wordEnd && Lower(code_.substr(next, nextEnd - next)) == "equ" &&
      (nextEnd >= code_.size() || IsBlank(code_[nextEnd])))
    return Equ(word, pos, nextEnd);
  // A directive name must be followed by a blank or the end of the line; otherwise the word goes
  // to the target as an instruction.
  if (blankAfter && lower == "org") return Org(wordEnd);
  if (blankAfter && lower == "db") return Data(wordEnd, 1);
  if (blankAfter && lower == "dw") return Data(wordEnd, 2);
  if (blankAfter && lower == "even") return Even(wordEnd);
  if (lower == "equ") return Error(pos, "equ needs a name before it: NAME equ VALUE");
  Instruction(pos);
}

void Driver::Line(std::string_view text) {
  // code_ views the caller's text, so those lines must outlive Run.
  code_ = text.substr(0, CommentStart(text));
  while (!code_.empty() && IsBlank(code_.back())) code_.remove_suffix(1);
  // Every line, even a blank one, gets a listing entry in pass 2; listing_ stays valid because Run
  // reserved room for all lines.
  if (pass_ == 2) {
    program_.listing.push_back({lineNo_, loc_, std::nullopt, {}, false, std::nullopt});
    listing_ = &program_.listing.back();
  }
  // The labels; the last one names an equ when "equ" follows ("NAME: equ 5").
  std::vector<std::pair<std::string_view, std::size_t>> labels;
  std::size_t pos = SkipBlanks(code_, 0);
  // Takes every leading "NAME:", so "a: b: nop" defines both a and b at the same address.
  for (std::size_t end = NameEnd(code_, pos); end > pos && At(code_, end) == ':'; end = NameEnd(code_, pos)) {
    labels.emplace_back(code_.substr(pos, end - pos), pos);
    pos = SkipBlanks(code_, end + 1);
  }
  // Recorded for the messages of Emit and LayOutImage.
  program_.statementColumn[static_cast<std::size_t>(lineNo_ - 1)] = static_cast<int>(pos) + 1;
  const std::size_t wordEnd = NameEnd(code_, pos);
  const bool equ = !labels.empty() && Lower(code_.substr(pos, wordEnd - pos)) == "equ" &&
                   (wordEnd >= code_.size() || IsBlank(code_[wordEnd]));
  // With equ the last label is the equ's name, and the labels before it get the current address.
  for (std::size_t i = 0; i + (equ ? 1 : 0) < labels.size(); ++i) DefineLabel(labels[i].first, labels[i].second);
  if (equ) return Equ(labels.back().first, labels.back().second, wordEnd);
  if (pass_ == 2 && !labels.empty()) listing_->address = loc_;
  if (pos < code_.size()) Statement(pos);
}

void Driver::Run(const std::vector<std::string_view>& lines, std::uint32_t origin) {
  // Column 1 stays the default for any line that never records one.
  program_.statementColumn.assign(lines.size(), 1);
  program_.listing.reserve(lines.size());
  for (pass_ = 1; pass_ <= 2; ++pass_) {
    loc_ = origin;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      lineNo_ = static_cast<int>(i) + 1;
      Line(lines[i]);
    }
    // The first pass's errors may have misplaced every label after them.
    if (!program_.errors.empty()) return;
  }
}

// ---- the whole file --------------------------------------------------------------

std::vector<std::string_view> SourceLines(std::string_view source) {
  std::vector<std::string_view> lines;
  while (!source.empty()) {
    const std::size_t end = source.find('\n');
    std::string_view line = source.substr(0, end);
    // Strips a CR before the LF; a final newline adds no empty line, while "a\n\nb" gives "a", ""
    // and "b".
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    source = end == std::string_view::npos ? std::string_view{} : source.substr(end + 1);
  }
  return lines;
}

Program Assemble(std::string_view source, AsmTarget& target, std::uint32_t origin) {
  Program program;
  Driver(target, program).Run(SourceLines(source), origin);
  return program;
}

std::optional<std::vector<std::uint8_t>> LayOutImage(Program& program, const AsmTarget& target,
                                                     const ImageLayout& layout) {
  // The start is the explicit base, else the lowest byte when baseAtLowest is set, else 0; e.g.
  // bytes at 0x200 to 0x20F with baseAtLowest give first 0x200 and count 16.
  const std::uint32_t first = layout.base.value_or(layout.baseAtLowest ? program.lowest.value_or(0) : 0);
  std::uint32_t count = 0;
  if (layout.size) count = *layout.size;
  else if (program.highest && *program.highest >= first) count = *program.highest + 1 - first;
  // Added in 64 bits so a large base and size cannot wrap.
  if (static_cast<std::uint64_t>(first) + count > layout.limit) {
    program.errors.push_back({0, 0, "the image would run past the end of the address space"});
    return std::nullopt;
  }
  int lastLine = 0;
  for (const auto& [position, b] : program.bytes) {
    // position - first is taken only after position >= first, so the unsigned difference cannot
    // wrap.
    if (position >= first && position - first < count) continue;
    if (b.line == lastLine) continue;  // one message per line
    lastLine = b.line;
    const std::string last = count == 0 ? target.FormatPosition(first) : target.FormatPosition(first + count - 1);
    program.errors.push_back({b.line, program.statementColumn[static_cast<std::size_t>(b.line - 1)],
                              std::string(layout.positionWord) + " " + target.FormatPosition(position) +
                                  " lies outside the image (" + target.FormatPosition(first) + " to " + last + ")"});
  }
  if (!program.errors.empty()) return std::nullopt;
  // Gaps get layout.fill; every stored byte lies inside the image by now.
  std::vector<std::uint8_t> image(count, layout.fill);
  for (const auto& [position, b] : program.bytes) image[position - first] = b.value;
  return image;
}

std::string FormatDiagnostic(const Diagnostic& d, std::string_view fileName, const std::vector<std::string_view>& lines) {
  std::string text(fileName);
  if (d.line > 0) text += ":" + std::to_string(d.line);
  if (d.line > 0 && d.column > 0) text += ":" + std::to_string(d.column);
  text += ": error: " + d.message + "\n";
  if (d.line <= 0 || static_cast<std::size_t>(d.line) > lines.size()) return text;
  const std::string_view line = lines[static_cast<std::size_t>(d.line - 1)];
  text += "  " + std::string(line) + "\n  ";
  // Tabs are copied into the padding so the caret lines up under the same column; column 3 gives
  // two padding characters before the ^.
  for (int i = 0; i + 1 < d.column; ++i) text += At(line, static_cast<std::size_t>(i)) == '\t' ? '\t' : ' ';
  if (d.column > 0) text += "^";
  return text + "\n";
}

std::vector<Symbol> SymbolTable(const Program& program) {
  std::vector<Symbol> table;
  for (const auto& [key, s] : program.symbols) table.push_back(s);
  // stable_sort keeps the map's order among symbols with equal values.
  std::stable_sort(table.begin(), table.end(), [](const Symbol& a, const Symbol& b) { return a.value < b.value; });
  return table;
}

}  // namespace common::asmdriver
