// The file assembler's driver, shared by kelvo-asm and zirna-asm: source
// lines, comments, labels, "equ", "org", "db"/"dw", expressions, placing the
// bytes, the listing, the symbol table and errors as FILE:LINE:COLUMN with a
// caret. Each processor plugs in what is its own (AsmTarget): its line
// assembler, its numbers, its reserved names and how its bytes land in an
// image.
//
// Source lines:
//
//   [label:]... [statement] [; comment]
//
//   org EXPR          continue at EXPR (a value known at this point)
//   db ITEM,...       bytes: expressions -128..255 or "strings"
//   dw ITEM,...       words, low byte first
//   even              round the location up to an even one
//   NAME equ EXPR     (also NAME: equ EXPR and NAME = EXPR)
//   anything else     an instruction, for the target's line assembler
//
// Expressions are terms joined by "+" and "-", each with an optional sign:
// numbers (the target reads them), names, and what the target allows besides
// ('A' characters, "." for the statement's address).
//
// Two passes: the first places every label (instruction sizes do not depend
// on values); its errors end the assembly there. The second assembles with
// every label known. An equ may use labels anywhere, and equs above it or
// whose own values were known in the first pass; so a name defined through
// itself ("a equ b", "b equ a", or "x equ x+1") is an error, never a value.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace common::asmdriver {

// An error at a place of the source (line and column 1-based; column 0 when
// the whole line is meant, line 0 when no line is).
struct Diagnostic {
  int line = 0;
  int column = 0;
  std::string message;
};

// A failure inside a line: where (an index into the text read) and why.
struct Problem {
  std::size_t pos = 0;
  std::string message;
};

// The value of an expression or of a term, or why there is none.
struct ExprValue {
  enum Status { kNone, kOk, kFailed } status = kNone;
  std::size_t end = 0;
  std::int64_t value = 0;
  bool unknown = false;  // uses a name whose value is not known yet (first pass)
  Problem problem;
};

struct Symbol {
  std::string name;        // as first written
  std::int64_t value = 0;
  int line = 0;            // where it is defined
  bool label = false;      // "name:", else equ
  bool known = false;      // its value is known
  std::uint32_t location = 0;  // labels: the full location counter (with the bank where there are banks)
};

// What one source line produced.
struct ListingLine {
  int line = 0;
  std::uint32_t start = 0;               // the location counter when the line began
  std::optional<std::uint32_t> address;  // where its bytes (or its label) went
  std::vector<std::uint8_t> bytes;       // as placed in the image
  bool words = false;                    // instruction or dw: show the bytes as words
  std::optional<std::int64_t> value;     // the value an equ gave
};

struct StoredByte {
  std::uint8_t value = 0;
  int line = 0;
};

struct PlacedByte {
  std::uint32_t position = 0;  // image position (file offset, or address)
  std::uint8_t value = 0;
};

// What the target's line assembler made of an instruction: its bytes, or
// the problem (pos counted within the statement).
struct Assembled {
  std::vector<std::uint8_t> bytes;
  std::optional<Problem> problem;
};

class Driver;

// What a processor brings.
class AsmTarget {
 public:
  virtual ~AsmTarget() = default;

  // ---- names
  virtual bool CaseSensitive() const = 0;
  virtual bool NameStart(char c) const = 0;
  virtual bool NameChar(char c) const = 0;
  // What a name no symbol may take is ("a register", "a reserved word"), or
  // empty for a free name.
  virtual std::string_view ReservedKind(std::string_view name) const = 0;
  // The word for symbols in messages ("symbol", "name").
  virtual std::string_view SymbolWord() const = 0;

  // ---- numbers and expressions
  // A number starts at s[pos].
  virtual bool NumberStart(std::string_view s, std::size_t pos) const = 0;
  // Reads it into term (value and end), or sets term.problem and returns false.
  virtual bool ReadNumber(std::string_view s, std::size_t pos, ExprValue& term) const = 0;
  virtual bool CharConstants() const { return false; }   // 'A' is 65
  virtual bool DotIsHere() const { return false; }       // "." is the statement's address
  virtual bool Escapes() const { return false; }         // \n \t \r \0 \\ \' \" inside quotes
  virtual bool SingleQuotedStrings() const { return false; }  // db 'text'
  virtual bool PackedWordStrings() const { return false; }    // dw "ab": two characters a word, else one
  // Every expression's value lies within this range, when there is one.
  virtual std::optional<std::pair<std::int64_t, std::int64_t>> ExpressionRange() const { return std::nullopt; }
  virtual std::pair<std::int64_t, std::int64_t> EquRange() const = 0;

  // ---- placing
  // The first location beyond the address space.
  virtual std::uint32_t AddressLimit() const = 0;
  // The value a label at this location has.
  virtual std::int64_t LabelValue(std::uint32_t location) const { return location; }
  // Why what ("an instruction", "dw") cannot stand at this location, or nothing.
  virtual std::optional<std::string> Misaligned(std::uint32_t location, std::string_view what) const {
    return std::nullopt;
  }
  // Where the bytes of a statement at location go; returns how far the
  // location counter moves.
  virtual std::uint32_t Place(std::uint32_t location, const std::vector<std::uint8_t>& bytes, bool data,
                              std::vector<PlacedByte>& out) const;
  // An image position in messages.
  virtual std::string FormatPosition(std::uint32_t position) const = 0;

  // ---- instructions
  // statement: the text from the mnemonic to the comment. The driver reads
  // expressions for the target (Driver::Expression, Driver::Lookup).
  virtual Assembled Instruction(Driver& driver, std::string_view statement, std::uint32_t location) = 0;
};

struct Program {
  std::map<std::uint32_t, StoredByte> bytes;  // by image position
  std::map<std::string, Symbol> symbols;      // by key (lower case where names ignore case)
  std::vector<ListingLine> listing;
  std::vector<Diagnostic> errors;
  std::vector<int> statementColumn;           // per line (index line-1)
  std::optional<std::uint32_t> lowest;        // lowest and highest position written
  std::optional<std::uint32_t> highest;
};

class Driver {
 public:
  Driver(AsmTarget& target, Program& program) : target_(target), program_(program) {}

  void Run(const std::vector<std::string_view>& lines, std::uint32_t origin);

  // For the target's line assembler: an expression at s[pos]; here is the
  // value of ".".
  ExprValue Expression(std::string_view s, std::size_t pos, std::uint32_t here);
  // One term alone (a number, a name, ...), for line assemblers that do no
  // arithmetic themselves.
  ExprValue Term(std::string_view s, std::size_t pos, std::uint32_t here);
  // A symbol by name (nullptr when there is none).
  const Symbol* Lookup(std::string_view name) const;
  std::string Key(std::string_view name) const;
  // The second pass, which knows every label and reports what is out of range.
  bool FinalPass() const { return pass_ == 2; }

 private:
  void Error(std::size_t pos, std::string message);
  bool ReadName(std::string_view s, std::size_t pos, ExprValue& term);
  bool ReadQuoted(std::string_view s, std::size_t& pos, std::uint8_t& value, Problem& problem) const;
  bool IsOperator(std::string_view s, std::size_t pos) const;
  bool RequireExpr(std::size_t pos, ExprValue& e, std::string_view what);
  bool Range(std::size_t pos, std::int64_t value, std::int64_t min, std::int64_t max, std::string_view what);
  bool RequireEnd(std::size_t pos);
  std::size_t SkipBlanks(std::string_view s, std::size_t pos) const;
  std::size_t NameEnd(std::string_view s, std::size_t pos) const;
  std::size_t CommentStart(std::string_view s) const;

  void Line(std::string_view text);
  void Statement(std::size_t pos);
  void DefineLabel(std::string_view name, std::size_t pos);
  void Equ(std::string_view name, std::size_t namePos, std::size_t exprPos);
  void Org(std::size_t pos);
  void Data(std::size_t pos, int unit);
  void Even(std::size_t pos);
  void Instruction(std::size_t pos);
  bool Aligned(std::size_t pos, std::string_view what);
  void Emit(const std::vector<std::uint8_t>& bytes, bool data, bool words);

  AsmTarget& target_;
  Program& program_;
  int pass_ = 1;
  int lineNo_ = 0;
  std::uint32_t loc_ = 0;
  std::string_view code_;  // the current line without its comment
  ListingLine* listing_ = nullptr;
};

// Assembles the source through target; origin is the location before the
// first org.
Program Assemble(std::string_view source, AsmTarget& target, std::uint32_t origin);

// Splits the source into lines (without "\n" or a final "\r").
std::vector<std::string_view> SourceLines(std::string_view source);

// The image [base, base + size) with unwritten bytes fill. Without base the
// image starts at the lowest position written when baseAtLowest, else at 0;
// without size it ends at the highest. A byte outside the image is an error
// (added to program.errors, naming the line that wrote it); nullopt then.
struct ImageLayout {
  std::optional<std::uint32_t> base;
  std::optional<std::uint32_t> size;
  std::uint8_t fill = 0;
  bool baseAtLowest = false;
  std::uint32_t limit = 0;  // positions the image may reach
  std::string_view positionWord = "address";
};
std::optional<std::vector<std::uint8_t>> LayOutImage(Program& program, const AsmTarget& target,
                                                     const ImageLayout& layout);

// "file:line:column: error: message", then the source line and a caret
// under the column.
std::string FormatDiagnostic(const Diagnostic& d, std::string_view fileName, const std::vector<std::string_view>& lines);

// Every symbol, ordered by value then name: what a symbol file next to the
// image lists.
std::vector<Symbol> SymbolTable(const Program& program);

}  // namespace common::asmdriver
