// The debugger's stop conditions and records, written once for both
// emulators: a list of breakpoints with conditions and hit counts, read and
// write watchpoints over address ranges, step over, step out, run to an address,
// symbols and the trace file. No Qt.
//
// The engine knows no machine: each emulator supplies a MachineAccess (its
// register names, its number notation, side-effect-free memory reads, its
// PC and stack pointer, which instruction is a call, and the texts of a
// trace line). The engine is a StepHook of the run control: it is armed
// through check bits only while something is set, so a machine without
// breakpoints runs its fast step untouched. Breakpoints alone arm a map of
// their addresses that the run control looks up inline: the hook runs only
// at a marked PC. Watchpoints have the machine report its processor's data
// accesses of the watched bytes (AccessObserver) while one is enabled.
//
// Conditions are expressions over registers, flags, memory and numbers:
//
//   || && (lowest)   == != < <= > >=   | ^ &   + -   * / %   unary - ! ~
//   (EXPR)   the memory at EXPR (a word on Zirna, a byte on Kelvo)
//   [EXPR]   grouping
//   NAME     a register or flag of the machine, a symbol, or VALUE (in a
//            watchpoint's condition the byte written or read)
//   NUMBER   in the machine's debugger notation
//
// Names are looked up before numbers, so a register named like a number
// (Kelvo's F) is the register. Comparisons and logic give 0 or 1.
#pragma once

#include <array>
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/run_control.h"

namespace common {

// What each machine supplies to the engine.
class MachineAccess {
 public:
  virtual ~MachineAccess() = default;
  // Register or flag by name (any case): an index, or -1.
  virtual int RegisterIndex(std::string_view name) const = 0;
  virtual std::int64_t RegisterValue(int index) const = 0;
  // One token in the debugger's number notation.
  virtual std::optional<std::int64_t> Number(std::string_view token) const = 0;
  // (EXPR) in a condition: memory without side effects.
  virtual std::int64_t Peek(std::uint32_t address) const = 0;
  // One byte of a watch range, as the debugger's memory panel addresses it.
  virtual std::uint8_t PeekByte(std::uint32_t address) const = 0;
  // The cell holding that byte when it is a plain byte of the machine's
  // storage that stays put while the machine exists (the engine then reads
  // it directly after every step); null to go through PeekByte.
  virtual const std::uint8_t* WatchCell(std::uint32_t) const { return nullptr; }
  // Whether the machine reports its processor's data accesses. When it
  // does not, write watchpoints compare the watched bytes after every step
  // (a write of the same value goes unseen) and reads cannot be watched.
  virtual bool CanObserveAccesses() const { return false; }
  // From now on reports the processor's data accesses of the ranges
  // (inclusive, as PeekByte addresses them; it may report more) to
  // observer; a null observer stops it and leaves the machine as it was.
  virtual void ObserveAccesses(AccessObserver*, const std::vector<std::pair<std::uint32_t, std::uint32_t>>&) {}
  // After every step while observing: a machine that notes its accesses
  // during the step reports them to the observer now.
  virtual void TakeAccesses() {}
  // Whether the machine's run loop, while kCheckWatchHit is armed, ends
  // after a step that set RunControl::watchHit and keeps the PC that step
  // began at (common/run_control.h): the hook then sees only those steps.
  // Otherwise it sees every step while a watchpoint is enabled.
  virtual bool RunsToWatchHits() const { return false; }
  // The address after the instruction at address, when the machine reports
  // the reads of its own words (an immediate operand) as data reads: those
  // are then left out. The default, address, leaves nothing out.
  virtual std::uint32_t InstructionEnd(std::uint32_t address) { return address; }
  // The PC breakpoints compare with, and the stack pointer.
  virtual std::uint32_t Pc() const = 0;
  virtual std::uint32_t Sp() const = 0;
  // The instruction at PC: whether it is a call or a trap, and the address
  // of the instruction after it.
  struct CallInfo {
    bool call = false;
    std::uint32_t next = 0;
  };
  virtual CallInfo CallAt() = 0;
  // Whether the instruction at address (in the code the PC runs) returns
  // from a routine or a trap.
  virtual bool ReturnAt(std::uint32_t address) = 0;
  // A trace line's first fields (address, bytes, disassembly of the
  // instruction at PC, separated by " | ") and its last (the registers).
  virtual std::string TraceInstruction() = 0;
  virtual std::string TraceRegisters() = 0;
  // An address as the debugger writes it.
  virtual std::string FormatAddress(std::uint32_t address) const = 0;
};

// ---------------------------------------------------------------------------
// Symbols: name to address (and Kelvo's bank).

struct SymbolEntry {
  std::string name;
  std::uint32_t address = 0;
  int bank = -1;  // -1: the machine has no banks
};

class SymbolTable {
 public:
  void Clear();
  void Add(const SymbolEntry& e);
  bool Empty() const { return byName_.empty(); }
  std::size_t Size() const { return byName_.size(); }
  // By name, any case.
  const SymbolEntry* Find(std::string_view name) const;
  // The first label at address (any bank), or null.
  const SymbolEntry* At(std::uint32_t address) const;
  const std::vector<SymbolEntry>& Entries() const { return entries_; }

 private:
  std::vector<SymbolEntry> entries_;
  std::map<std::string, std::size_t> byName_;
  std::map<std::uint32_t, std::size_t> byAddress_;
};

// What the Disassembly shows after an instruction: "<label>" when one
// stands at its address, then "-> label" for a jump target with a label;
// empty when neither.
std::string LabelNote(const SymbolTable& symbols, std::uint32_t address, std::optional<std::uint32_t> target);

// The symbol file the assemblers write beside their output: "NAME.sym" for
// "NAME.bin". Lines:
//
//   # image FILE SIZE CHECK     the image the symbols belong to (CHECK: FNV-1a, hex)
//   NAME ADDRESS [BANK]         ADDRESS hexadecimal, BANK decimal (Kelvo)
//
// Lines starting with "#" or ";" other than the image line are comments.
std::string SymbolFilePath(std::string_view imagePath);
std::uint32_t ImageCheck(const std::vector<std::uint8_t>& bytes);
std::string FormatSymbolFile(const std::vector<SymbolEntry>& symbols, std::string_view imageName,
                             const std::vector<std::uint8_t>& image);
struct SymbolFile {
  std::vector<SymbolEntry> symbols;
  std::string imageName;
  std::uint64_t imageSize = 0;
  std::uint32_t imageCheck = 0;
  bool hasImage = false;
  std::vector<std::string> problems;  // "line N: why" of lines skipped
};
SymbolFile ParseSymbolFile(std::string_view text);
// Loads a symbol file into table (added to what is there); the reason on
// failure.
std::optional<std::string> LoadSymbols(const std::string& path, SymbolTable& table);
// The symbol files of folder whose image line names a file of the folder
// with the same size and check: loaded into table; returns the files loaded.
std::vector<std::string> LoadMatchingSymbols(const std::string& folder, SymbolTable& table);

// ---------------------------------------------------------------------------
// Conditions.

class Expression {
 public:
  // Empty text: always true.
  static std::optional<Expression> Parse(std::string_view text, const MachineAccess& machine,
                                         const SymbolTable& symbols, std::string& error, bool allowValue = false);
  std::int64_t Evaluate(const MachineAccess& machine, std::int64_t value = 0) const;
  bool Empty() const { return code_.empty(); }

  enum class Op : std::uint8_t {
    kConst, kReg, kValue, kMem, kNeg, kNot, kCompl,
    kMul, kDiv, kMod, kAdd, kSub, kAnd, kXor, kOr, kEq, kNe, kLt, kLe, kGt, kGe, kLogAnd, kLogOr
  };
  struct Item {
    Op op;
    std::int64_t v = 0;
  };

 private:
  std::vector<Item> code_;  // postfix
};

// An address typed in a field: a symbol or a number in the machine's
// notation; nothing when it is neither.
std::optional<std::uint32_t> ParseAddress(std::string_view text, const MachineAccess& machine,
                                          const SymbolTable& symbols);

// ---------------------------------------------------------------------------
// Breakpoints and watchpoints.

struct Breakpoint {
  std::uint32_t address = 0;
  std::string condition;       // as typed; empty: none
  Expression compiled;
  std::uint32_t hitCount = 0;  // stop from the hitCount-th hit on; 0 or 1: every hit
  std::uint32_t hits = 0;      // hits so far (the condition held)
  bool enabled = true;
};

struct Watchpoint {
  std::uint32_t first = 0;  // the range, inclusive
  std::uint32_t last = 0;
  std::string condition;    // over VALUE, the byte written or read; empty: none
  Expression compiled;
  bool read = false;        // ":r", ":rw"
  bool write = true;        // ":w" (the default), ":rw"
  bool enabled = true;
};

// Why the hook stopped the machine.
enum class StopKind : std::uint8_t { kNone, kBreakpoint, kWatchpoint, kStepOver, kStepOut, kRunTo, kTraceEnd };

struct StopInfo {
  StopKind kind = StopKind::kNone;
  int index = 0;              // breakpoint or watchpoint number, from 1
  std::uint32_t pc = 0;       // PC after the step
  std::uint32_t at = 0;       // watchpoint: the instruction that wrote or read
  std::uint32_t address = 0;  // watchpoint: the byte written or read
  std::uint32_t value = 0;    // watchpoint: the value written or read
  bool write = true;          // watchpoint: a write (else a read)
};
// One line for the debugger window and the command-line tools.
std::string DescribeStop(const StopInfo& stop, const MachineAccess& machine);

// "ADDR[:CONDITION]" of a breakpoint, "FIRST[-LAST][:w|:r|:rw][:CONDITION]"
// of a watchpoint (a single address watches one byte); the reason on failure.
struct BreakpointSpec {
  std::string address;
  std::string condition;
};

class Debugger final : public StepHook, private AccessObserver {
 public:
  explicit Debugger(MachineAccess& machine) : machine_(machine) {}
  // Stops the machine's reports (the machine must still exist).
  ~Debugger() override;
  Debugger(const Debugger&) = delete;
  Debugger& operator=(const Debugger&) = delete;

  SymbolTable& Symbols() { return symbols_; }
  const SymbolTable& Symbols() const { return symbols_; }
  MachineAccess& Access() { return machine_; }

  // ---- the lists (numbers shown to people count from 1)
  const std::vector<Breakpoint>& Breakpoints() const { return breakpoints_; }
  const std::vector<Watchpoint>& Watchpoints() const { return watchpoints_; }
  // "ADDR[:CONDITION]"; hitCount as Breakpoint::hitCount. Returns the error.
  std::optional<std::string> AddBreakpoint(std::string_view definition, std::uint32_t hitCount = 0);
  std::optional<std::string> EditBreakpoint(std::size_t i, std::string_view definition, std::uint32_t hitCount);
  // "FIRST[-LAST][:w|:r|:rw][:CONDITION]": writes (the default), reads or
  // either; reads only where the machine reports its accesses.
  std::optional<std::string> AddWatchpoint(std::string_view definition);
  void SetBreakpointEnabled(std::size_t i, bool on);
  void SetWatchpointEnabled(std::size_t i, bool on);
  void RemoveBreakpoint(std::size_t i);
  void RemoveWatchpoint(std::size_t i);
  // The text AddBreakpoint takes back for entry i.
  std::string BreakpointSpecText(std::size_t i) const;
  // The same for watchpoint i: "FIRST-LAST:w|r|rw[:CONDITION]".
  std::string WatchpointSpecText(std::size_t i) const;

  // ---- one-shot runs (each sets what Arm needs; the caller then resumes)
  // A call or trap at PC: runs to the instruction after it at the same stack
  // depth, and returns true; otherwise false (the caller single-steps).
  bool StepOver();
  // Runs until a return lifts the stack pointer above its value now.
  void StepOut();
  void RunTo(std::uint32_t address);
  void ClearOneShot();

  // ---- trace: every step to the file; steps > 0 stops after that many
  std::optional<std::string> StartTrace(const std::string& path, std::uint64_t steps = 0);
  void StopTrace();
  bool Tracing() const { return trace_ != nullptr; }
  std::uint64_t TraceLines() const { return traceLines_; }

  // Sets the run control's hook bits from what is armed now (call after any
  // change above, and before resuming).
  void Arm(RunControl& rc);
  bool Armed() const;

  const StopInfo& LastStop() const { return stop_; }
  void ClearStop() { stop_ = {}; }

  // StepHook
  void BeforeStep() override;
  bool AfterStep(std::uint32_t pc) override;
  bool AfterStepFrom(std::uint32_t before, std::uint32_t pc) override;

 private:
  std::optional<std::string> MakeBreakpoint(std::string_view definition, std::uint32_t hitCount, Breakpoint& out);
  void Snapshot();
  bool Stop(StopInfo info);
  // AccessObserver: a data access of the step.
  void Access(std::uint32_t address, const std::uint8_t* cell, unsigned size, bool write) override;
  bool Check(std::uint32_t pc);
  bool CheckAccesses(std::uint32_t pc, std::uint32_t before);
  bool CheckShadow(std::uint32_t pc, std::uint32_t before);

  MachineAccess& machine_;
  SymbolTable symbols_;
  std::vector<Breakpoint> breakpoints_;
  std::vector<Watchpoint> watchpoints_;
  std::vector<std::uint8_t> shadow_;  // the watched bytes before the step
  std::vector<const std::uint8_t*> cells_;  // where they are read, or null
  std::vector<std::uint32_t> breakAt_;      // the addresses of the enabled breakpoints
  std::vector<std::uint64_t> breakMap_ = std::vector<std::uint64_t>(kBreakMapWords);  // the same as bits
  bool anyWatch_ = false;
  bool anyBreak_ = false;

  // The step's accesses to watched bytes, as the machine reported them.
  struct Seen {
    std::uint32_t address;
    const std::uint8_t* cell;           // a write's bytes, read after the step
    std::array<std::uint8_t, 2> value;  // a read's bytes as read
    std::uint8_t size;
    bool write;
  };
  std::vector<Seen> seen_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> watchRanges_;  // the enabled watchpoints' ranges
  bool observing_ = false;  // the machine reports accesses
  bool muted_ = false;      // the engine's own reads (conditions, disassembly) go unseen
  RunControl* rc_ = nullptr;  // set by Arm: nothing is seen while it is stopped; a watched access sets watchHit
  std::uint32_t lastPc_ = 0;          // the PC before the step

  enum class OneShot : std::uint8_t { kNone, kOver, kOut, kRunTo } oneShot_ = OneShot::kNone;
  std::uint32_t target_ = 0;
  std::uint32_t entrySp_ = 0;

  std::unique_ptr<std::ofstream> trace_;
  std::string tracePending_;
  std::uint64_t traceLeft_ = 0;  // 0: until the next stop
  std::uint64_t traceLines_ = 0;

  StopInfo stop_;
};

}  // namespace common
