/*
 * Implements a debugger that knows the machine only through MachineAccess. It has three parts: a
 * symbol table read from symbol files, condition expressions compiled to postfix code, and an
 * engine of breakpoints, watchpoints, one-shot steps and an instruction trace. The user adds
 * points and one-shots, then Arm installs the engine on a RunControl and caches which checks are
 * needed; those cached lists are refreshed only by Arm. Around steps the run control calls
 * BeforeStep and AfterStep, and Check decides in a fixed order whether the step stops, leaving the
 * reason in stop_.
 */
#include "common/debugger.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>

#include "common/file_io.h"

namespace common {
namespace {

std::string Lower(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Output is upper-case, at least digits wide, and wider when needed: Hex(0xA, 2) is '0A', while
// Hex(0x1234, 2) is '1234'.
std::string Hex(std::uint64_t v, int digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string s;
  do {
    s.insert(s.begin(), kDigits[v & 15]);
    v >>= 4;
  } while (v != 0);
  while (static_cast<int>(s.size()) < digits) s.insert(s.begin(), '0');
  return s;
}

// A name or number token: letters, digits and _ $ . # @, and Kelvo's &H
// prefix.
bool TokenChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '.' || c == '#' || c == '@';
}

// Symbol files larger than this are not read.
constexpr std::size_t kMaxSymbolFile = 4 * 1024 * 1024;
constexpr std::size_t kMaxWatchBytes = 65536;
// Accesses kept from one step (a block move's); more are dropped.
constexpr std::size_t kMaxSeen = 256;

}  // namespace

// ---------------------------------------------------------------------------
// Symbols

void SymbolTable::Clear() {
  entries_.clear();
  byName_.clear();
  byAddress_.clear();
}

void SymbolTable::Add(const SymbolEntry& e) {
  // Names are matched without regard to case. Adding a name already present replaces that entry in
  // place, so its index stays valid in both maps.
  const std::string key = Lower(e.name);
  if (auto it = byName_.find(key); it != byName_.end()) {
    entries_[it->second] = e;
  } else {
    byName_[key] = entries_.size();
    entries_.push_back(e);
  }
  // try_emplace keeps the first symbol added at an address, so At returns that one.
  byAddress_.try_emplace(e.address, byName_[key]);
}

const SymbolEntry* SymbolTable::Find(std::string_view name) const {
  const auto it = byName_.find(Lower(name));
  return it == byName_.end() ? nullptr : &entries_[it->second];
}

const SymbolEntry* SymbolTable::At(std::uint32_t address) const {
  const auto it = byAddress_.find(address);
  return it == byAddress_.end() ? nullptr : &entries_[it->second];
}

std::string LabelNote(const SymbolTable& symbols, std::uint32_t address, std::optional<std::uint32_t> target) {
  std::string note;
  // The result is '<here>', '<here> -> there', '-> there' or an empty string.
  if (const SymbolEntry* here = symbols.At(address)) note = "<" + here->name + ">";
  if (target) {
    if (const SymbolEntry* to = symbols.At(*target)) note += (note.empty() ? "-> " : " -> ") + to->name;
  }
  return note;
}

std::string SymbolFilePath(std::string_view imagePath) {
  // 'roms/game.bin' becomes 'roms/game.sym', and a path without an extension gets one.
  return std::filesystem::path(std::string(imagePath)).replace_extension(".sym").string();
}

std::uint32_t ImageCheck(const std::vector<std::uint8_t>& bytes) {
  // Each byte is xored in and the result multiplied, wrapping at 32 bits. LoadMatchingSymbols
  // compares this check together with the image size.
  std::uint32_t h = 2166136261u;
  for (const std::uint8_t b : bytes) h = (h ^ b) * 16777619u;
  return h;
}

std::string FormatSymbolFile(const std::vector<SymbolEntry>& symbols, std::string_view imageName,
                             const std::vector<std::uint8_t>& image) {
  // The output is what ParseSymbolFile reads back. It is a '# image NAME SIZE CHECK' header, then
  // one 'NAME ADDRESS [BANK]' line per symbol, with the address in at least 4 hex digits and the
  // bank left out when negative.
  std::string s = "# image " + std::string(imageName) + " " + std::to_string(image.size()) + " " +
                  Hex(ImageCheck(image), 8) + "\n";
  for (const SymbolEntry& e : symbols) {
    s += e.name + " " + Hex(e.address, 4);
    if (e.bank >= 0) s += " " + std::to_string(e.bank);
    s += "\n";
  }
  return s;
}

SymbolFile ParseSymbolFile(std::string_view text) {
  SymbolFile f;
  int lineNo = 0;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    // Trimming also drops a carriage return at the end of a line.
    std::string_view line = Trim(text.substr(0, nl));
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    ++lineNo;
    if (line.empty()) continue;
    std::vector<std::string_view> words;
    while (!line.empty()) {
      const std::size_t sp = line.find_first_of(" \t");
      words.push_back(line.substr(0, sp));
      line = sp == std::string_view::npos ? std::string_view{} : Trim(line.substr(sp));
    }
    const auto num = [](std::string_view w, int base, std::uint64_t& v) {
      const auto r = std::from_chars(w.data(), w.data() + w.size(), v, base);
      // from_chars accepts bare digits only, with no '0x' prefix, and the whole word must be
      // consumed.
      return r.ec == std::errc{} && r.ptr == w.data() + w.size();
    };
    // Lines starting with '#' or ';' are comments, except an exact five-word '# image' header with
    // a decimal size and a hex check. A later header replaces an earlier one, and a malformed
    // header is ignored without a problem.
    if (words[0].front() == '#' || words[0].front() == ';') {
      std::uint64_t size = 0, check = 0;
      if (words.size() == 5 && words[0] == "#" && words[1] == "image" && num(words[3], 10, size) &&
          num(words[4], 16, check)) {
        f.imageName = std::string(words[2]);
        f.imageSize = size;
        f.imageCheck = static_cast<std::uint32_t>(check);
        f.hasImage = true;
      }
      continue;
    }
    std::uint64_t address = 0, bank = 0;
    // A symbol line is NAME, a hex ADDRESS up to 32 bits and an optional decimal BANK up to 255. A
    // bad line is recorded with its number and skipped, and the other lines still load.
    if (words.size() < 2 || words.size() > 3 || !num(words[1], 16, address) || address > 0xFFFFFFFFu ||
        (words.size() == 3 && (!num(words[2], 10, bank) || bank > 255))) {
      f.problems.push_back("line " + std::to_string(lineNo) + ": not NAME ADDRESS [BANK]");
      continue;
    }
    f.symbols.push_back({std::string(words[0]), static_cast<std::uint32_t>(address),
                         words.size() == 3 ? static_cast<int>(bank) : -1});
  }
  return f;
}

std::optional<std::string> LoadSymbols(const std::string& path, SymbolTable& table) {
  const FileLoad load = LoadFile(path, kMaxSymbolFile);
  if (!load.ok()) return load.reason;
  const SymbolFile f = ParseSymbolFile(
      std::string_view(reinterpret_cast<const char*>(load.bytes.data()), load.bytes.size()));
  // Any valid symbol counts as success even if other lines failed. With none, the reason is the
  // first problem, or 'no symbols' for a file of comments only.
  if (f.symbols.empty()) return f.problems.empty() ? "no symbols" : f.problems.front();
  for (const SymbolEntry& e : f.symbols) table.Add(e);
  return std::nullopt;
}

std::vector<std::string> LoadMatchingSymbols(const std::string& folder, SymbolTable& table) {
  std::vector<std::string> loaded;
  std::error_code ec;
  std::vector<std::filesystem::path> files;
  // An unreadable folder leaves the iteration empty through ec, so nothing is loaded.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    if (entry.path().extension() == ".sym") files.push_back(entry.path());
  // Files are sorted so they load in a fixed order; a name found in several files ends up with the
  // last file's address.
  std::sort(files.begin(), files.end());
  for (const auto& path : files) {
    const FileLoad load = LoadFile(path, kMaxSymbolFile);
    if (!load.ok()) continue;
    const SymbolFile f = ParseSymbolFile(
        std::string_view(reinterpret_cast<const char*>(load.bytes.data()), load.bytes.size()));
    // Only files naming an image in this same folder qualify, so the name may not contain '/'.
    if (!f.hasImage || f.imageName.find('/') != std::string::npos) continue;
    const FileLoad image = LoadFile(std::filesystem::path(folder) / f.imageName, 64 * 1024 * 1024);
    // The image must load within 64 MiB and match the header's size and check; otherwise the
    // symbol file is skipped without a message.
    if (!image.ok() || image.bytes.size() != f.imageSize || ImageCheck(image.bytes) != f.imageCheck) continue;
    for (const SymbolEntry& e : f.symbols) table.Add(e);
    loaded.push_back(path.string());
  }
  return loaded;
}

// ---------------------------------------------------------------------------
// Conditions: recursive descent straight into postfix code.

namespace {

using Op = Expression::Op;

// Each parse function appends its operand's postfix code to code, so when Level(0) returns, the
// code runs left to right on a stack. error keeps only the first failure, with a 1-based column.
struct Parser {
  std::string_view s;
  std::size_t pos = 0;
  const MachineAccess& machine;
  const SymbolTable& symbols;
  bool allowValue;
  std::vector<Expression::Item>& code;
  std::string error;

  void Blank() {
    while (pos < s.size() && std::isspace(static_cast<unsigned char>(s[pos]))) ++pos;
  }
  // Skips blanks, then consumes t if it comes next.
  bool Take(std::string_view t) {
    Blank();
    if (s.substr(pos, t.size()) != t) return false;
    pos += t.size();
    return true;
  }
  bool Fail(std::string why) {
    if (error.empty()) error = std::move(why) + " at column " + std::to_string(pos + 1);
    return false;
  }

  // Binary levels, lowest first; each entry is an operator and its op. A
  // longer operator is listed before its prefix.
  struct BinOp {
    std::string_view text;
    Op op;
  };
  // Parses by precedence climbing. Level(n) parses a Level(n+1) operand, then for each level-n
  // operator another operand, pushing the op after it, which makes every operator
  // left-associative. So '1+2*3' becomes 1 2 3 * +, and 'a-b-c' becomes a b - c -. All comparisons
  // share one level, so '1<2==1' means (1<2)==1.
  bool Level(int level) {
    static const std::vector<std::vector<BinOp>> kLevels = {
        {{"||", Op::kLogOr}},
        {{"&&", Op::kLogAnd}},
        {{"==", Op::kEq}, {"!=", Op::kNe}, {"<=", Op::kLe}, {">=", Op::kGe}, {"<", Op::kLt}, {">", Op::kGt}},
        {{"|", Op::kOr}},
        {{"^", Op::kXor}},
        {{"&", Op::kAnd}},
        {{"+", Op::kAdd}, {"-", Op::kSub}},
        {{"*", Op::kMul}, {"/", Op::kDiv}, {"%", Op::kMod}},
    };
    if (level == static_cast<int>(kLevels.size())) return Unary();
    if (!Level(level + 1)) return false;
    for (;;) {
      Blank();
      const BinOp* found = nullptr;
      for (const BinOp& b : kLevels[level]) {
        if (s.substr(pos, b.text.size()) != b.text) continue;
        // "|" is not the start of "||", "&" not of "&&" or of Kelvo's "&H".
        if (b.text == "|" && s.substr(pos, 2) == "||") continue;
        if (b.text == "&" && (s.substr(pos, 2) == "&&" || KelvoHex(pos))) continue;
        found = &b;
        break;
      }
      if (!found) return true;
      pos += found->text.size();
      if (!Level(level + 1)) return false;
      code.push_back({found->op});
    }
  }
  // True for '&H' or '&h' followed by a hex digit, which starts a number rather than an AND.
  bool KelvoHex(std::size_t at) const {
    return at + 2 < s.size() && s[at] == '&' && (s[at + 1] == 'H' || s[at + 1] == 'h') &&
           std::isxdigit(static_cast<unsigned char>(s[at + 2]));
  }
  bool Unary() {
    Blank();
    // Unary operators recurse, so they stack: '-~x' compiles to x ~ -.
    if (pos < s.size() && (s[pos] == '-' || s[pos] == '!' || s[pos] == '~')) {
      const char c = s[pos++];
      if (!Unary()) return false;
      code.push_back({c == '-' ? Op::kNeg : c == '!' ? Op::kNot : Op::kCompl});
      return true;
    }
    return Primary();
  }
  bool Primary() {
    Blank();
    if (pos >= s.size()) return Fail("a value is missing");
    const char c = s[pos];
    // Both brackets group, but parentheses also read memory. '(0x100)==5' compares the value at
    // 0x100, while '[1+2]*3' is plain grouping.
    if (c == '(' || c == '[') {
      ++pos;
      if (!Level(0)) return false;
      if (!Take(c == '(' ? ")" : "]")) return Fail(std::string("'") + (c == '(' ? ')' : ']') + "' is missing");
      if (c == '(') code.push_back({Op::kMem});
      return true;
    }
    std::size_t end = pos;
    // The '&H' prefix is taken as part of the token, so the machine's Number sees the whole
    // number.
    if (KelvoHex(pos)) end += 2;
    while (end < s.size() && TokenChar(s[end])) ++end;
    if (end == pos) return Fail(std::string("unexpected '") + c + "'");
    const std::string_view token = s.substr(pos, end - pos);
    // A token is tried as 'value' (for watchpoints only, in any case), then as a register, a
    // symbol and a number. So a register name hides a symbol of the same name.
    if (allowValue && Lower(token) == "value") {
      code.push_back({Op::kValue});
    } else if (const int reg = machine.RegisterIndex(token); reg >= 0) {
      code.push_back({Op::kReg, reg});
    } else if (const SymbolEntry* sym = symbols.Find(token)) {
      code.push_back({Op::kConst, sym->address});
    } else if (const auto n = machine.Number(token)) {
      code.push_back({Op::kConst, *n});
    } else {
      return Fail("unknown name or number '" + std::string(token) + "'");
    }
    pos = end;
    return true;
  }
};

}  // namespace

std::optional<Expression> Expression::Parse(std::string_view text, const MachineAccess& machine,
                                            const SymbolTable& symbols, std::string& error, bool allowValue) {
  Expression e;
  // Blank text compiles to empty code, which Evaluate treats as always true.
  if (Trim(text).empty()) return e;
  Parser p{text, 0, machine, symbols, allowValue, e.code_, {}};
  if (!p.Level(0)) {
    error = p.error;
    return std::nullopt;
  }
  p.Blank();
  // The whole text must be consumed: '1 2' fails at the 2.
  if (p.pos != text.size()) {
    p.Fail(std::string("unexpected '") + text[p.pos] + "'");
    error = p.error;
    return std::nullopt;
  }
  return e;
}

std::int64_t Expression::Evaluate(const MachineAccess& machine, std::int64_t value) const {
  if (code_.empty()) return 1;
  // The stack has a fixed 64 slots. An expression that needs 63 or more of them evaluates to 0,
  // that is, false.
  std::int64_t stack[64];
  int sp = 0;
  for (const Item& it : code_) {
    if (sp >= 63) return 0;  // deeper than any condition a person types
    switch (it.op) {
      case Op::kConst: stack[sp++] = it.v; continue;
      case Op::kReg: stack[sp++] = machine.RegisterValue(static_cast<int>(it.v)); continue;
      case Op::kValue: stack[sp++] = value; continue;
      // Memory reads and unary ops replace the top of the stack; the binary ops below pop two
      // values and push one.
      case Op::kMem: stack[sp - 1] = machine.Peek(static_cast<std::uint32_t>(stack[sp - 1])); continue;
      case Op::kNeg: stack[sp - 1] = -stack[sp - 1]; continue;
      case Op::kNot: stack[sp - 1] = !stack[sp - 1]; continue;
      case Op::kCompl: stack[sp - 1] = ~stack[sp - 1]; continue;
      default: break;
    }
    const std::int64_t b = stack[--sp];
    std::int64_t& a = stack[sp - 1];
    switch (it.op) {
      case Op::kMul: a *= b; break;
      // Division and remainder by zero give 0 instead of trapping.
      case Op::kDiv: a = b == 0 ? 0 : a / b; break;
      case Op::kMod: a = b == 0 ? 0 : a % b; break;
      case Op::kAdd: a += b; break;
      case Op::kSub: a -= b; break;
      case Op::kAnd: a &= b; break;
      case Op::kXor: a ^= b; break;
      case Op::kOr: a |= b; break;
      case Op::kEq: a = a == b; break;
      case Op::kNe: a = a != b; break;
      case Op::kLt: a = a < b; break;
      case Op::kLe: a = a <= b; break;
      case Op::kGt: a = a > b; break;
      case Op::kGe: a = a >= b; break;
      // Both operands, memory reads included, have already been evaluated, because postfix code
      // cannot short-circuit.
      case Op::kLogAnd: a = a && b; break;
      case Op::kLogOr: a = a || b; break;
      default: break;
    }
  }
  return sp > 0 ? stack[sp - 1] : 0;
}

std::optional<std::uint32_t> ParseAddress(std::string_view text, const MachineAccess& machine,
                                          const SymbolTable& symbols) {
  text = Trim(text);
  if (text.empty()) return std::nullopt;
  // Symbols are tried before numbers, and a number must lie between 0 and 0xFFFFFFFF.
  if (const SymbolEntry* sym = symbols.Find(text)) return sym->address;
  const auto n = machine.Number(text);
  if (!n || *n < 0 || *n > 0xFFFFFFFFll) return std::nullopt;
  return static_cast<std::uint32_t>(*n);
}

std::string DescribeStop(const StopInfo& stop, const MachineAccess& machine) {
  switch (stop.kind) {
    case StopKind::kNone: return "";
    case StopKind::kBreakpoint:
      return "breakpoint " + std::to_string(stop.index) + " at " + machine.FormatAddress(stop.pc);
    case StopKind::kWatchpoint:
      // The watch message names the instruction's address (at), not the pc after the step, and
      // shows the byte as two hex digits.
      return "watchpoint " + std::to_string(stop.index) + ": the instruction at " + machine.FormatAddress(stop.at) +
             (stop.write ? " wrote " : " read ") + Hex(stop.value, 2) + (stop.write ? " to " : " from ") +
             machine.FormatAddress(stop.address);
    case StopKind::kStepOver: return "stepped over to " + machine.FormatAddress(stop.pc);
    case StopKind::kStepOut: return "stepped out to " + machine.FormatAddress(stop.pc);
    case StopKind::kRunTo: return "ran to " + machine.FormatAddress(stop.pc);
    case StopKind::kTraceEnd: return "trace ended at " + machine.FormatAddress(stop.pc);
  }
  return "";
}

// ---------------------------------------------------------------------------
// The engine

std::optional<std::string> Debugger::MakeBreakpoint(std::string_view definition, std::uint32_t hitCount, Breakpoint& out) {
  // A definition is 'ADDRESS[:CONDITION]'. out is written only once both parts are valid, and its
  // hit counter is reset. The condition cannot use value, which only watchpoints supply.
  definition = Trim(definition);
  const std::size_t colon = definition.find(':');
  const std::string_view addr = Trim(definition.substr(0, colon));
  const std::string_view cond = colon == std::string_view::npos ? std::string_view{} : Trim(definition.substr(colon + 1));
  const auto a = ParseAddress(addr, machine_, symbols_);
  if (!a) return "'" + std::string(addr) + "' is no address or label";
  std::string error;
  auto e = Expression::Parse(cond, machine_, symbols_, error);
  if (!e) return "condition: " + error;
  out.address = *a;
  out.condition = std::string(cond);
  out.compiled = std::move(*e);
  out.hitCount = hitCount;
  out.hits = 0;
  return std::nullopt;
}

std::optional<std::string> Debugger::AddBreakpoint(std::string_view definition, std::uint32_t hitCount) {
  Breakpoint b;
  if (auto error = MakeBreakpoint(definition, hitCount, b)) return error;
  // New points go at the end, so existing indices and the 1-based numbers in stop reports stay the
  // same.
  breakpoints_.push_back(std::move(b));
  return std::nullopt;
}

std::optional<std::string> Debugger::EditBreakpoint(std::size_t i, std::string_view definition, std::uint32_t hitCount) {
  if (i >= breakpoints_.size()) return "no such breakpoint";
  Breakpoint b;
  if (auto error = MakeBreakpoint(definition, hitCount, b)) return error;
  // Editing keeps the point's enabled state but resets its hit counter.
  b.enabled = breakpoints_[i].enabled;
  breakpoints_[i] = std::move(b);
  return std::nullopt;
}

std::string Debugger::BreakpointSpecText(std::size_t i) const {
  const Breakpoint& b = breakpoints_.at(i);
  std::string s = machine_.FormatAddress(b.address);
  // A label at the address is shown in place of the number, giving text that MakeBreakpoint reads
  // back.
  if (const SymbolEntry* sym = symbols_.At(b.address)) s = sym->name;
  if (!b.condition.empty()) s += ":" + b.condition;
  return s;
}

std::string Debugger::WatchpointSpecText(std::size_t i) const {
  const Watchpoint& w = watchpoints_.at(i);
  // The kind is always written, so 'w' appears even where it was left to its default.
  std::string s = machine_.FormatAddress(w.first) + "-" + machine_.FormatAddress(w.last) + ":" +
                  (w.read ? (w.write ? "rw" : "r") : "w");
  if (!w.condition.empty()) s += ":" + w.condition;
  return s;
}

std::optional<std::string> Debugger::AddWatchpoint(std::string_view definition) {
  // A definition is 'RANGE[:KIND][:CONDITION]', where RANGE is ADDR or FIRST-LAST and KIND is r, w
  // or rw. If the word after the first colon is no kind, all the rest is the condition.
  definition = Trim(definition);
  std::size_t colon = definition.find(':');
  const std::string_view range = Trim(definition.substr(0, colon));
  std::string_view rest = colon == std::string_view::npos ? std::string_view{} : definition.substr(colon + 1);
  // An access kind may come next.
  const std::size_t next = rest.find(':');
  const std::string kind = Lower(Trim(rest.substr(0, next)));
  const bool hasKind = kind == "w" || kind == "r" || kind == "rw";
  if (hasKind) {
    // Read watches need the machine's access reports; writes alone can still be found by comparing
    // memory after each step.
    if (kind != "w" && !machine_.CanObserveAccesses()) return "only writes can be watched (':w')";
    rest = next == std::string_view::npos ? std::string_view{} : rest.substr(next + 1);
  }
  const std::size_t dash = range.find('-');
  const auto first = ParseAddress(range.substr(0, dash), machine_, symbols_);
  const auto last = dash == std::string_view::npos ? first : ParseAddress(range.substr(dash + 1), machine_, symbols_);
  if (!first || !last || *last < *first) return "'" + std::string(range) + "' is no address range";
  // At most 65536 bytes are allowed: 0-0xFFFF passes, 0-0x10000 fails.
  if (*last - *first >= kMaxWatchBytes) return "a watched range holds at most 65536 bytes";
  std::string error;
  auto e = Expression::Parse(rest, machine_, symbols_, error, true);
  if (!e) return "condition: " + error;
  Watchpoint w;
  w.first = *first;
  w.last = *last;
  w.condition = std::string(Trim(rest));
  w.compiled = std::move(*e);
  w.read = hasKind && kind != "w";
  // With no kind given, a watchpoint watches writes only.
  w.write = !hasKind || kind != "r";
  watchpoints_.push_back(std::move(w));
  return std::nullopt;
}

void Debugger::SetBreakpointEnabled(std::size_t i, bool on) {
  // Out-of-range indices are ignored here and in the removals below. Removing a point shifts the
  // numbers of later points down by one.
  if (i < breakpoints_.size()) breakpoints_[i].enabled = on;
}
void Debugger::SetWatchpointEnabled(std::size_t i, bool on) {
  if (i < watchpoints_.size()) watchpoints_[i].enabled = on;
}
void Debugger::RemoveBreakpoint(std::size_t i) {
  if (i < breakpoints_.size()) breakpoints_.erase(breakpoints_.begin() + static_cast<std::ptrdiff_t>(i));
}
void Debugger::RemoveWatchpoint(std::size_t i) {
  if (i < watchpoints_.size()) watchpoints_.erase(watchpoints_.begin() + static_cast<std::ptrdiff_t>(i));
}

bool Debugger::StepOver() {
  // Applies only when the instruction at the pc is a call. The stop comes at the return address
  // once the stack pointer is back at or above its entry value, so reaching that address with a
  // lower stack pointer does not count. Otherwise it returns false and sets nothing.
  const MachineAccess::CallInfo call = machine_.CallAt();
  if (!call.call) return false;
  oneShot_ = OneShot::kOver;
  target_ = call.next;
  entrySp_ = machine_.Sp();
  return true;
}

void Debugger::StepOut() {
  // Stops right after a return instruction that leaves the stack pointer above its value at this
  // point.
  oneShot_ = OneShot::kOut;
  entrySp_ = machine_.Sp();
}

void Debugger::RunTo(std::uint32_t address) {
  // Stops at the first step that ends at address, however it is reached.
  oneShot_ = OneShot::kRunTo;
  target_ = address;
}

void Debugger::ClearOneShot() { oneShot_ = OneShot::kNone; }

std::optional<std::string> Debugger::StartTrace(const std::string& path, std::uint64_t steps) {
  // The file is truncated. With steps 0 the trace runs until the next stop; otherwise it ends
  // itself after that many lines with a trace-end stop.
  auto f = std::make_unique<std::ofstream>(path, std::ios::out | std::ios::trunc);
  if (!*f) return "cannot write '" + path + "'";
  trace_ = std::move(f);
  traceLeft_ = steps;
  traceLines_ = 0;
  return std::nullopt;
}

void Debugger::StopTrace() {
  if (trace_) trace_->flush();
  trace_.reset();
  traceLeft_ = 0;
}

bool Debugger::Armed() const {
  // True when any check would need the step hook.
  const auto enabled = [](const auto& v) { return std::any_of(v.begin(), v.end(), [](auto& x) { return x.enabled; }); };
  return enabled(breakpoints_) || enabled(watchpoints_) || oneShot_ != OneShot::kNone || trace_ != nullptr;
}

void Debugger::Snapshot() {
  // Flattens every enabled watchpoint's bytes into shadow_ and cells_, in watchpoint order.
  // CheckShadow walks the same order, so both must come from the same watchpoint list.
  shadow_.clear();
  cells_.clear();
  for (const Watchpoint& w : watchpoints_) {
    if (!w.enabled) continue;
    for (std::uint64_t a = w.first; a <= w.last; ++a) {
      shadow_.push_back(machine_.PeekByte(static_cast<std::uint32_t>(a)));
      // A null cell means the byte is read through PeekByte on each check.
      cells_.push_back(machine_.WatchCell(static_cast<std::uint32_t>(a)));
    }
  }
  breakAt_.clear();
  std::fill(breakMap_.begin(), breakMap_.end(), 0);
  for (const Breakpoint& b : breakpoints_) {
    if (!b.enabled) continue;
    breakAt_.push_back(b.address);
    // breakMap_ is a bitmap of the low 64K addresses, 64 per word: 0x1234 sets bit 52 of word 72.
    // Higher addresses are found only in breakAt_.
    if (b.address <= 0xFFFF) breakMap_[b.address >> 6] |= std::uint64_t{1} << (b.address & 63);
  }
}

Debugger::~Debugger() {
  // Detaches from the machine's access reports, so the machine keeps no pointer to this engine.
  if (observing_) machine_.ObserveAccesses(nullptr, {});
}

void Debugger::Arm(RunControl& rc) {
  // Refreshes every cached flag and list from the current points and one-shots, then installs the
  // engine on rc. Call it again after any change.
  rc_ = &rc;
  anyBreak_ = std::any_of(breakpoints_.begin(), breakpoints_.end(), [](auto& b) { return b.enabled; });
  anyWatch_ = std::any_of(watchpoints_.begin(), watchpoints_.end(), [](auto& w) { return w.enabled; });
  // The current pc becomes the previous pc for the first check.
  lastPc_ = machine_.Pc();
  Snapshot();
  seen_.clear();
  watchRanges_.clear();
  for (const Watchpoint& w : watchpoints_)
    if (w.enabled) watchRanges_.emplace_back(w.first, w.last);
  const bool observe = anyWatch_ && machine_.CanObserveAccesses();
  // Attaches when watching on a machine that reports accesses, and detaches when an earlier
  // observation is no longer needed.
  if (observe || observing_) machine_.ObserveAccesses(observe ? this : nullptr, watchRanges_);
  observing_ = observe;
  // Breakpoints alone: the run control finds their PCs in the map and
  // calls the hook there only.
  const bool breakOnly = !anyWatch_ && oneShot_ == OneShot::kNone && trace_ == nullptr;
  SetStepHook(rc, Armed() ? this : nullptr, trace_ != nullptr, breakOnly ? breakMap_.data() : nullptr);
  // Watchpoints (and breakpoints) alone on a machine that ends its run at a
  // watched access: the hook runs after those steps and at the marked PCs.
  if (anyWatch_ && observe && machine_.RunsToWatchHits() && oneShot_ == OneShot::kNone && trace_ == nullptr)
    SetStepHookOnWatchHits(rc, this, anyBreak_ ? breakMap_.data() : nullptr);
}

void Debugger::Access(std::uint32_t address, const std::uint8_t* cell, unsigned size, bool write) {
  // The access is ignored while muted, once the run control is stopping, or after 256 records in
  // this step.
  if (muted_ || (rc_ && rc_->StopFlag) || seen_.size() >= kMaxSeen) return;
  const std::uint32_t last = address + size - 1;
  for (const auto& [first, end] : watchRanges_) {
    if (last < first || address > end) continue;
    // Only the first matching range records the access, and at most 2 bytes of it. A read's value
    // is copied now; a write's value is read from cell after the step.
    Seen s{address, cell, {}, static_cast<std::uint8_t>(std::min(size, 2u)), write};
    if (!write) std::copy(cell, cell + s.size, s.value.begin());
    seen_.push_back(s);
    // Flags to the run control that a watched access happened.
    if (rc_) rc_->watchHit = true;
    return;
  }
}

void Debugger::BeforeStep() {
  muted_ = true;
  // The instruction is described before it runs. Muting keeps any reads this makes from being
  // recorded as the program's.
  if (trace_) tracePending_ = machine_.TraceInstruction();
  muted_ = false;
}

bool Debugger::Stop(StopInfo info) {
  // Returns true so callers can write stop = Stop(...). Any stop also ends a pending one-shot.
  stop_ = info;
  oneShot_ = OneShot::kNone;
  return true;
}

// The accesses the machine reported during the step, in their order: the
// first that lies in a watchpoint of its kind and meets its condition stops.
// A write's value is read after the step; a read of the instruction's own
// words is its fetch, not a data read.
bool Debugger::CheckAccesses(std::uint32_t pc, std::uint32_t before) {
  // Example: for an instruction at 0x100 that ends at 0x103, a read of 0x101 is its fetch and is
  // skipped, while a read of 0x103 is data. InstructionEnd is asked at most once per check. The
  // first matching watchpoint by number wins, and seen_ is emptied either way.
  if (seen_.empty()) return false;
  std::optional<std::uint32_t> fetchEnd;
  bool stop = false;
  for (const Seen& s : seen_) {
    for (unsigned k = 0; k < s.size && !stop; ++k) {
      const std::uint32_t a = s.address + k;
      const std::uint8_t value = s.write ? s.cell[k] : s.value[k];
      if (!s.write && a >= before) {
        if (!fetchEnd) fetchEnd = machine_.InstructionEnd(before);
        if (a < *fetchEnd) continue;
      }
      for (std::size_t i = 0; i < watchpoints_.size(); ++i) {
        const Watchpoint& w = watchpoints_[i];
        if (!w.enabled || !(s.write ? w.write : w.read) || a < w.first || a > w.last) continue;
        if (w.compiled.Evaluate(machine_, value) == 0) continue;
        stop = Stop({StopKind::kWatchpoint, static_cast<int>(i + 1), pc, before, a, value, s.write});
        break;
      }
    }
    if (stop) break;
  }
  seen_.clear();
  return stop;
}

// Without the machine's reports: the watched bytes that changed.
bool Debugger::CheckShadow(std::uint32_t pc, std::uint32_t before) {
  // Every changed byte's shadow is updated even after a stop, so the next check compares against
  // current memory. Reads and same-value writes go unseen, and the watchpoint's kind is not
  // checked.
  bool stop = false;
  std::size_t k = 0;
  for (std::size_t i = 0; i < watchpoints_.size(); ++i) {
    const Watchpoint& w = watchpoints_[i];
    if (!w.enabled) continue;
    for (std::uint64_t a = w.first; a <= w.last; ++a, ++k) {
      const std::uint8_t now = cells_[k] ? *cells_[k] : machine_.PeekByte(static_cast<std::uint32_t>(a));
      if (now == shadow_[k]) continue;
      shadow_[k] = now;
      if (!stop && w.compiled.Evaluate(machine_, now) != 0)
        stop = Stop({StopKind::kWatchpoint, static_cast<int>(i + 1), pc, before, static_cast<std::uint32_t>(a), now});
    }
  }
  return stop;
}

bool Debugger::AfterStepFrom(std::uint32_t before, std::uint32_t pc) {
  // The caller supplies the address of the instruction just run, in place of the pc remembered
  // from the last check.
  lastPc_ = before;
  return AfterStep(pc);
}

bool Debugger::AfterStep(std::uint32_t pc) {
  // Any Access calls made during this happen before muting, so they are recorded.
  if (observing_) machine_.TakeAccesses();
  muted_ = true;  // the engine's own reads are no accesses of the program
  const bool stop = Check(pc);
  muted_ = false;
  return stop;
}

bool Debugger::Check(std::uint32_t pc) {
  // The order is the trace line, then the watchpoints, then the breakpoints only if nothing has
  // stopped yet, and the one-shot last. before is the pc of the instruction just run.
  const std::uint32_t before = lastPc_;
  lastPc_ = pc;
  bool stop = false;
  if (trace_) {
    *trace_ << tracePending_ << " | " << machine_.TraceRegisters() << "\n";
    ++traceLines_;
    // traceLeft_ 0 means no count was set. A count that reaches 0 ends the trace with its own
    // stop.
    if (traceLeft_ > 0 && --traceLeft_ == 0) {
      StopTrace();
      stop = Stop({StopKind::kTraceEnd, 0, pc});
    }
  }
  // A watch stop and a trace end can both happen in one step; the || keeps an earlier stop.
  if (anyWatch_ && observing_) stop = CheckAccesses(pc, before) || stop;
  else if (anyWatch_) stop = CheckShadow(pc, before) || stop;
  // The addresses first: the conditions only where one matches.
  if (anyBreak_ && !stop && std::find(breakAt_.begin(), breakAt_.end(), pc) != breakAt_.end()) {
    for (std::size_t i = 0; i < breakpoints_.size(); ++i) {
      Breakpoint& b = breakpoints_[i];
      if (!b.enabled || b.address != pc || b.compiled.Evaluate(machine_) == 0) continue;
      ++b.hits;
      // hits counts passes with a true condition, so with hitCount 3 the third pass stops. Later
      // passes keep stopping because hits is not reset. Once one point stops, later points at the
      // same address are not counted.
      if (b.hits >= b.hitCount) {
        stop = Stop({StopKind::kBreakpoint, static_cast<int>(i + 1), pc});
        break;
      }
    }
  }
  if (!stop) {
    switch (oneShot_) {
      case OneShot::kNone: break;
      case OneShot::kOver:
        if (pc == target_ && machine_.Sp() >= entrySp_) stop = Stop({StopKind::kStepOver, 0, pc});
        break;
      case OneShot::kOut:
        // before is the instruction just run, so this fires right after a return runs.
        if (machine_.Sp() > entrySp_ && machine_.ReturnAt(before)) stop = Stop({StopKind::kStepOut, 0, pc});
        break;
      case OneShot::kRunTo:
        if (pc == target_) stop = Stop({StopKind::kRunTo, 0, pc});
        break;
    }
  }
  if (stop && trace_ && traceLeft_ == 0) StopTrace();  // "until the next stop"
  return stop;
}

}  // namespace common
