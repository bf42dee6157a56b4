/*
 * Carries the debugger's command-line options into a Debugger. Take collects the repeatable
 * --break, --watch and --symbols values and the --trace-file path. Apply then loads the symbols,
 * adds the points, starts the trace and arms the run control, in that order. StopReasonJson
 * reports why a run ended as one JSON object.
 */
#include "common/debug_cli.h"

#include "common/cli.h"

namespace common::debugcli {
namespace {

// A command-line address (a number as the tool writes it) in the debugger's
// notation; anything else (a label) unchanged.
// A number above max is an error: nullopt.
std::optional<std::string> Address(std::string_view text, const MachineAccess& m, bool ampH, std::uint32_t max) {
  // The text is first read with a 32-bit bound and then checked against the caller's max. With a
  // max of 0xFFFF, '0x10000' gives nullopt, while 'loop' is no number and passes through to be
  // resolved as a label.
  if (const auto n = cli::ParseNumber(text, 0xFFFFFFFFu, ampH)) {
    if (*n > max) return std::nullopt;
    return m.FormatAddress(static_cast<std::uint32_t>(*n));
  }
  return std::string(text);
}

}  // namespace

bool Take(std::string_view name, const std::string& value, Options& o) {
  // Returns false for any other name, leaving that option to the caller. A repeated --trace-file
  // keeps the last path.
  if (name == "--break") o.breaks.push_back(value);
  else if (name == "--watch") o.watches.push_back(value);
  else if (name == "--symbols") o.symbolFiles.push_back(value);
  else if (name == "--trace-file") o.traceFile = value;
  else return false;
  return true;
}

std::optional<std::string> Apply(const Options& o, Debugger& d, RunControl& rc, const Notation& n) {
  // Symbols are loaded first so that labels in the breakpoints and watchpoints resolve.
  for (const std::string& f : o.symbolFiles)
    if (const auto why = LoadSymbols(f, d.Symbols())) return "cannot load symbols from " + f + ": " + *why;
  MachineAccess& m = d.Access();
  // The first bad definition ends Apply. Points added before it stay in the debugger, and nothing
  // is armed.
  for (const std::string& b : o.breaks) {
    const std::size_t colon = b.find(':');
    const auto address = Address(std::string_view(b).substr(0, colon), m, n.ampH, n.breakMax);
    if (!address) return "bad --break " + b + ": the address is out of range";
    // Only the address is rewritten; the ':condition' tail is kept as typed. So '0x8000:a==1'
    // becomes the formatted 0x8000 followed by ':a==1'.
    const std::string definition = *address + (colon == std::string::npos ? "" : b.substr(colon));
    if (const auto why = d.AddBreakpoint(definition)) return "bad --break " + b + ": " + *why;
  }
  for (const std::string& w : o.watches) {
    const std::size_t colon = w.find(':');
    const std::string_view range = std::string_view(w).substr(0, colon);
    const std::size_t dash = range.find('-');
    const auto first = Address(range.substr(0, dash), m, n.ampH, n.watchMax);
    // Without a dash the range is the one address. Each end is checked against watchMax
    // separately.
    const auto last = dash == std::string_view::npos ? first : Address(range.substr(dash + 1), m, n.ampH, n.watchMax);
    if (!first || !last) return "bad --watch " + w + ": the address is out of range";
    std::string definition = *first;
    if (dash != std::string_view::npos) definition += "-" + *last;
    if (colon != std::string::npos) definition += w.substr(colon);
    if (const auto why = d.AddWatchpoint(definition)) return "bad --watch " + w + ": " + *why;
  }
  if (o.traceFile)
    if (const auto why = d.StartTrace(*o.traceFile)) return *why;
  // Arming comes last, once every point and the trace exist, because the engine caches them when
  // armed.
  d.Arm(rc);
  return std::nullopt;
}

std::string StopReasonJson(TickEnd end, const StopInfo& stop, bool stepsOnly) {
  // Every number is written in decimal.
  const auto field = [](const char* name, std::uint32_t v) { return std::string(",\"") + name + "\":" + std::to_string(v); };
  std::string j = "{\"kind\":";
  // A tick that ended on a step count or a breakpoint is reported bare. The stop details are read
  // only when the debugger ended it; for example, breakpoint 2 at pc 4096 gives
  // {"kind":"breakpoint","index":2,"pc":4096}.
  if (end == TickEnd::StepCount) return j + "\"step_count\"}";
  if (end == TickEnd::Breakpoint) return j + "\"breakpoint\"}";
  switch (end == TickEnd::Debugger ? stop.kind : StopKind::kNone) {
    case StopKind::kBreakpoint:
      return j + "\"breakpoint\"" + field("index", static_cast<std::uint32_t>(stop.index)) + field("pc", stop.pc) + "}";
    case StopKind::kWatchpoint:
      return j + "\"watchpoint\"" + field("index", static_cast<std::uint32_t>(stop.index)) + field("pc", stop.pc) +
             field("at", stop.at) + field("address", stop.address) + field("value", stop.value) +
             ",\"access\":" + (stop.write ? "\"write\"" : "\"read\"") + "}";
    case StopKind::kTraceEnd: return j + "\"trace_end\"" + field("pc", stop.pc) + "}";
    case StopKind::kStepOver:
    case StopKind::kStepOut:
    case StopKind::kRunTo: return j + "\"debugger\"" + field("pc", stop.pc) + "}";
    case StopKind::kNone: break;
  }
  // A run that ended for no debugger reason reports 'steps' or 'ticks', depending on how it was
  // counted.
  return j + (stepsOnly ? "\"steps\"}" : "\"ticks\"}");
}

}  // namespace common::debugcli
