// The debugger options both "run" subcommands take, and the JSON of why a
// run stopped (Qt-free):
//
//   --break ADDR[:CONDITION]         a breakpoint (repeatable)
//   --watch FIRST[-LAST][:w][:CONDITION]   a write watchpoint (repeatable)
//   --symbols FILE                   labels for ADDR, FIRST and LAST (repeatable)
//   --trace-file FILE                every step of the run to FILE
//
// ADDR, FIRST and LAST are numbers as the tool's other options write them
// (decimal, or hexadecimal after "0x"), or labels; CONDITION is in the
// debugger's notation (common/debugger.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/debugger.h"

namespace common::debugcli {

struct Options {
  std::vector<std::string> breaks;
  std::vector<std::string> watches;
  std::vector<std::string> symbolFiles;
  std::optional<std::string> traceFile;
  bool Any() const { return !breaks.empty() || !watches.empty() || traceFile.has_value(); }
};

// Takes one of the options above into o; false when name is none of them.
bool Take(std::string_view name, const std::string& value, Options& o);

// How the tool writes addresses: ampH, it also reads "&H" numbers (Kelvo);
// the highest breakpoint and watch addresses.
struct Notation {
  bool ampH = false;
  std::uint32_t breakMax = 0xFFFF;
  std::uint32_t watchMax = 0xFFFF;
};

// Loads the symbols, sets the breakpoints and watchpoints, opens the trace
// and arms rc. The message of the first problem, for a usage error.
std::optional<std::string> Apply(const Options& o, Debugger& d, RunControl& rc, const Notation& n);

// Why the run ended, for the JSON state's "stop_reason": an object with "kind" ("steps", "ticks", "step_count", "breakpoint",
// "watchpoint", "trace_end") and, by kind, "index", "pc", "at", "address",
// "value". stepsOnly: the run had no ticks.
std::string StopReasonJson(TickEnd end, const StopInfo& stop, bool stepsOnly);

// One step outside the ticks (the tools' single steps) with the debugger's
// hook while it is armed: the step (plain() while a trace needs it), its
// units added to units, then the hook's look where the run control wants it
// (every step, a marked PC, a watched access); true when the hook stopped.
template <class Fast, class Plain, class Pc>
bool HookedStep(RunControl& rc, Fast&& fast, Plain&& plain, Pc&& pc, std::uint64_t& units) {
  if (!rc.hook || !(rc.checks & (kCheckHook | kCheckBreakMap | kCheckWatchHit))) {
    units += static_cast<std::uint64_t>(fast());
    return false;
  }
  rc.stepFrom = pc();
  if (rc.checks & kCheckPlainStep) {
    rc.hook->BeforeStep();
    units += static_cast<std::uint64_t>(plain());
  } else {
    units += static_cast<std::uint64_t>(fast());
  }
  const std::uint32_t at = pc();
  return HookWanted(rc, at) && AskHook(rc, at);
}

}  // namespace common::debugcli
