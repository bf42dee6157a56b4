/*
 * Checks the debugger core against a toy machine: expressions, breakpoints, watchpoints, step
 * over, step out, run to, symbol files and a counted trace. The Debugger reads the machine only
 * through MachineAccess. Each test arms a RunControl with Arm and drives steps as the run loop
 * would: BeforeStep, then the pc moves, then AfterStep, whose result says whether to stop.
 * LastStop then tells why.
 */
#include "common/debugger.h"

#include <gtest/gtest.h>

#include <array>
#include <charconv>

#include "testsupport/temp_dir.h"

namespace common {
namespace {

// A toy machine: registers A, B, PC, SP; 256 bytes of memory; decimal
// numbers; "call" is any instruction byte 0xCD, two bytes long.
class ToyMachine : public MachineAccess {
 public:
  std::array<std::int64_t, 4> regs{};  // A B PC SP
  // Every access masks the address with 255, so addresses wrap within these bytes.
  std::array<std::uint8_t, 256> mem{};

  // The match ignores case, since each character is lowered before comparing, so "SP" gives 3.
  // Unknown names such as "zz" give -1.
  int RegisterIndex(std::string_view name) const override {
    static constexpr std::string_view kNames[] = {"a", "b", "pc", "sp"};
    for (int i = 0; i < 4; ++i) {
      if (name.size() != kNames[i].size()) continue;
      bool same = true;
      for (std::size_t k = 0; k < name.size(); ++k) same &= std::tolower(name[k]) == kNames[i][k];
      if (same) return i;
    }
    return -1;
  }
  std::int64_t RegisterValue(int index) const override { return regs[static_cast<std::size_t>(index)]; }
  // Numbers are decimal, and the whole token must be consumed: "10" gives 10, while "1x" gives
  // nothing.
  std::optional<std::int64_t> Number(std::string_view t) const override {
    std::int64_t v = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    if (r.ec != std::errc{} || r.ptr != t.data() + t.size()) return std::nullopt;
    return v;
  }
  std::int64_t Peek(std::uint32_t a) const override { return mem[a & 255]; }
  std::uint8_t PeekByte(std::uint32_t a) const override { return mem[a & 255]; }
  std::uint32_t Pc() const override { return static_cast<std::uint32_t>(regs[2]); }
  std::uint32_t Sp() const override { return static_cast<std::uint32_t>(regs[3]); }
  // A call is byte 0xCD at the pc, and it returns two bytes on: at pc 10 the return address is 12.
  CallInfo CallAt() override { return {mem[Pc() & 255] == 0xCD, Pc() + 2}; }
  bool ReturnAt(std::uint32_t a) override { return mem[a & 255] == 0xC9; }
  std::string TraceInstruction() override { return std::to_string(Pc()); }
  std::string TraceRegisters() override { return "A=" + std::to_string(regs[0]); }
  std::string FormatAddress(std::uint32_t a) const override { return std::to_string(a); }
};

TEST(DebuggerExpression, Evaluates) {
  ToyMachine m;
  m.regs = {5, 7, 100, 200};
  m.mem[200] = 42;
  SymbolTable symbols;
  symbols.Add({"start", 100, -1});
  struct Case {
    std::string_view text;
    std::int64_t value;
  };
  // Traces: brackets only group, so [5 + 7] * 2 = 24. Parentheses read memory, so (sp) is mem[200]
  // = 42. Names ignore case, start resolves to 100, division by zero yields 0, ^ is exclusive or
  // (5 ^ 1 = 4), and empty text counts as true.
  const Case cases[] = {
      {"", 1},
      {"a == 5 && b > 6", 1},
      {"A == 5 && B > 7", 0},
      {"a + b * 2", 19},
      {"[a + b] * 2", 24},
      {"(sp) == 42", 1},
      {"(SP - 0) != 0 || 0", 1},
      {"pc == start", 1},
      {"-a + 10", 5},
      {"!a", 0},
      {"~0 & 255", 255},
      {"b % 4 | 8", 11},
      {"b / 0", 0},
      {"a >= 5 && a <= 5 && a < 6 && a != 4", 1},
      {"a ^ 1", 4},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto e = Expression::Parse(c.text, m, symbols, error);
    ASSERT_TRUE(e) << c.text << ": " << error;
    EXPECT_EQ(e->Evaluate(m), c.value) << c.text;
  }
}

TEST(DebuggerExpression, RejectsBadText) {
  ToyMachine m;
  SymbolTable symbols;
  // Every rejection comes with error text. "zz" is neither register nor symbol, and VALUE is
  // refused unless the last argument allows it.
  for (std::string_view text : {"a ==", "(a", "[a", "zz == 1", "a b", "value == 1", "a == )"}) {
    std::string error;
    EXPECT_FALSE(Expression::Parse(text, m, symbols, error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
  std::string error;
  EXPECT_TRUE(Expression::Parse("VALUE == 3", m, symbols, error, true));
}

// Steps the toy machine to pc and runs the hook's check.
bool StepTo(Debugger& d, ToyMachine& m, std::uint32_t pc) {
  // BeforeStep must come before the pc moves, because stops report the instruction before the
  // step, as the watchpoint and trace tests show.
  d.BeforeStep();
  m.regs[2] = pc;
  return d.AfterStep(pc);
}

TEST(DebuggerEngine, ConditionsAndHitCounts) {
  ToyMachine m;
  Debugger d(m);
  RunControl rc;
  d.Arm(rc);
  EXPECT_EQ(rc.checks, 0u);  // nothing set: nothing armed
  // The Add calls return true on rejection, so "x1" and "10:a ==" are refused. The argument 3
  // makes the breakpoint at 20 stop only on its third hit.
  ASSERT_FALSE(d.AddBreakpoint("10:a == 1"));
  ASSERT_FALSE(d.AddBreakpoint("20", 3));
  EXPECT_TRUE(d.AddBreakpoint("x1"));
  EXPECT_TRUE(d.AddBreakpoint("10:a =="));
  d.Arm(rc);
  // Breakpoints alone: the run control looks their PCs up and calls the
  // hook there only.
  EXPECT_EQ(rc.checks, kCheckBreakMap);
  EXPECT_EQ(rc.hook, &d);
  m.regs[0] = 1;
  // CheckStep looks the pc up in the breakpoint map. Pc 11 has no entry, while pc 10 hands over to
  // the debugger and counts a hit.
  EXPECT_EQ(CheckStep(rc, 11), TickEnd::Done);
  EXPECT_EQ(CheckStep(rc, 10), TickEnd::Debugger);
  EXPECT_EQ(d.Breakpoints()[0].hits, 1u);
  m.regs[0] = 0;

  EXPECT_FALSE(StepTo(d, m, 10));  // condition false
  m.regs[0] = 1;
  EXPECT_TRUE(StepTo(d, m, 10));
  EXPECT_EQ(d.LastStop().kind, StopKind::kBreakpoint);
  // LastStop numbers breakpoints from 1, while Breakpoints() is indexed from 0.
  EXPECT_EQ(d.LastStop().index, 1);
  EXPECT_FALSE(StepTo(d, m, 20));
  EXPECT_FALSE(StepTo(d, m, 20));
  EXPECT_TRUE(StepTo(d, m, 20));  // the third hit
  EXPECT_EQ(d.LastStop().index, 2);
  EXPECT_EQ(d.Breakpoints()[1].hits, 3u);

  d.SetBreakpointEnabled(0, false);
  d.SetBreakpointEnabled(1, false);
  d.Arm(rc);
  EXPECT_EQ(rc.checks, 0u);
  EXPECT_EQ(d.BreakpointSpecText(0), "10:a == 1");
}

TEST(DebuggerEngine, WriteWatchpointWithCondition) {
  ToyMachine m;
  Debugger d(m);
  // As with breakpoints, true means refused. The reversed range is refused too, so the conditioned
  // watch is number 1.
  EXPECT_TRUE(d.AddWatchpoint("50-52:r"));  // reads are not watched
  EXPECT_TRUE(d.AddWatchpoint("52-50"));
  ASSERT_FALSE(d.AddWatchpoint("50-52:w:VALUE > 3"));
  RunControl rc;
  d.Arm(rc);
  m.mem[51] = 2;  // written, but the condition does not hold
  EXPECT_FALSE(StepTo(d, m, 1));
  m.mem[52] = 9;
  // VALUE is the byte written: 2 at 51 fails VALUE > 3, while 9 at 52 stops.
  EXPECT_TRUE(StepTo(d, m, 2));
  const StopInfo s = d.LastStop();
  EXPECT_EQ(s.kind, StopKind::kWatchpoint);
  EXPECT_EQ(s.index, 1);
  EXPECT_EQ(s.at, 1u);  // the instruction before the step
  EXPECT_EQ(s.address, 52u);
  EXPECT_EQ(s.value, 9u);
  EXPECT_EQ(DescribeStop(s, m), "watchpoint 1: the instruction at 1 wrote 09 to 52");
  m.mem[60] = 1;  // outside
  EXPECT_FALSE(StepTo(d, m, 3));
}

TEST(DebuggerEngine, StepOverOutAndRunTo) {
  ToyMachine m;
  Debugger d(m);
  RunControl rc;
  m.regs[2] = 10;
  m.regs[3] = 100;
  // StepOver returns whether a call is at the pc. With 0xCD at 10, it stops at 12 only once sp is
  // back at 100; at 98 it does not.
  EXPECT_FALSE(d.StepOver());  // no call at 10
  m.mem[10] = 0xCD;
  ASSERT_TRUE(d.StepOver());
  d.Arm(rc);
  m.regs[3] = 98;               // the call pushed
  EXPECT_FALSE(StepTo(d, m, 12));  // the routine passes the return address deeper down
  m.regs[3] = 100;
  EXPECT_TRUE(StepTo(d, m, 12));
  EXPECT_EQ(d.LastStop().kind, StopKind::kStepOver);

  d.StepOut();
  d.Arm(rc);
  m.regs[3] = 96;
  // Step out stops on the step from a 0xC9 byte. Neither 13 nor the first visit to 14 holds one,
  // so the stop comes after 14 gains it.
  EXPECT_FALSE(StepTo(d, m, 13));
  m.regs[3] = 102;
  EXPECT_FALSE(StepTo(d, m, 14));  // a pop, no return
  m.mem[14] = 0xC9;
  EXPECT_TRUE(StepTo(d, m, 15));  // the return at 14
  EXPECT_EQ(d.LastStop().kind, StopKind::kStepOut);

  d.RunTo(40);
  d.Arm(rc);
  EXPECT_FALSE(StepTo(d, m, 39));
  EXPECT_TRUE(StepTo(d, m, 40));
  EXPECT_EQ(d.LastStop().kind, StopKind::kRunTo);
  d.Arm(rc);
  EXPECT_EQ(rc.checks, 0u);  // one shot
}

TEST(DebuggerSymbols, FileRoundTripAndMatching) {
  testsupport::TempDir dir("symbols");
  const std::vector<std::uint8_t> image = {1, 2, 3};
  testsupport::WriteBytes(dir / "rom.bin", image);
  testsupport::WriteText(dir / "rom.sym", FormatSymbolFile({{"start", 0x1000, -1}, {"loop", 0x1ABC, 2}}, "rom.bin", image));
  testsupport::WriteText(dir / "other.sym", FormatSymbolFile({{"other", 1, -1}}, "rom.bin", {9}));
  EXPECT_EQ(SymbolFilePath("out/rom.bin"), "out/rom.sym");

  SymbolTable table;
  const auto loaded = LoadMatchingSymbols(dir.path().string(), table);
  // Only symbol files written for the same image bytes load. other.sym was made for {9}, not {1,
  // 2, 3}.
  ASSERT_EQ(loaded.size(), 1u);  // other.sym does not match the image
  ASSERT_TRUE(table.Find("LOOP"));
  EXPECT_EQ(table.Find("loop")->address, 0x1ABCu);
  EXPECT_EQ(table.Find("loop")->bank, 2);
  EXPECT_EQ(table.At(0x1000)->name, "start");
  EXPECT_FALSE(table.Find("other"));

  const SymbolFile bad = ParseSymbolFile("# a comment\nname\nx 12G\nok 10 1\n");
  EXPECT_EQ(bad.symbols.size(), 1u);
  // The comment line is skipped. "name" has no address and "12G" is no number, giving two
  // problems, while "ok 10 1" is kept.
  EXPECT_EQ(bad.problems.size(), 2u);
  SymbolTable t2;
  EXPECT_TRUE(LoadSymbols((dir / "missing.sym").string(), t2));
}

TEST(DebuggerTrace, CountedTraceStopsAndWritesLines) {
  testsupport::TempDir dir("trace");
  ToyMachine m;
  Debugger d(m);
  RunControl rc;
  ASSERT_FALSE(d.StartTrace((dir / "t.txt").string(), 2));
  d.Arm(rc);
  EXPECT_EQ(rc.checks, kCheckHook | kCheckPlainStep);
  m.regs[0] = 7;
  EXPECT_FALSE(StepTo(d, m, 1));
  EXPECT_TRUE(StepTo(d, m, 2));
  EXPECT_EQ(d.LastStop().kind, StopKind::kTraceEnd);
  EXPECT_FALSE(d.Tracing());
  // Count 2 gives two lines, each made of the pc before its step and register A. After the second
  // line the trace ends.
  EXPECT_EQ(testsupport::ReadText(dir / "t.txt"), "0 | A=7\n1 | A=7\n");
}

}  // namespace
}  // namespace common
