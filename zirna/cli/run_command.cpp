// zirna-cli run: starts the machine as the desktop program does, runs it
// headless for a number of steps or run-loop ticks, optionally holding keys,
// then reports the processor state as JSON and saves the RAM on request.
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <span>
#include <string>

#include "common/debug_cli.h"
#include "common/file_io.h"
#include "common/ini.h"
#include "common/qt/SavePng.h"
#include "zirna/picture/Picture.h"
#include "zirna/cli/commands.h"
#include "zirna/cli/state_options.h"
#include "zirna/core/Cpu.h"
#include "zirna/shell/FrontPanel.h"
#include "zirna/core/Keyboard.h"
#include "zirna/core/RunLoop.h"
#include "zirna/cli/type_options.h"
#include "zirna/debug/DebugAccess.h"

namespace zirna::cli {
namespace {

constexpr std::string_view kCommand = "run";
// HOLD, in processor steps, for a --key without "+HOLD".
constexpr std::uint64_t kDefaultHold = 1000;

constexpr char kHelp[] = R"(Usage: zirna-cli run [options]

Starts the machine from the files in a folder as the desktop program does
("zirna.ini", "rom.bin", "ram.bin"; warnings on standard error), clears the
display, resets the processor and runs it headless.

Options:
  --dir DIR          folder of the machine's files (default: current folder)
  --steps N          run N processor steps
  --ticks N          then run N ticks of the run loop back to back, each
                     granting the "CpuSpeed" units of "zirna.ini" (a tick is
                     10 ms of machine time)
  --key KEY@STEP[+HOLD]
                     hold key number KEY (1-81) on the PC keyboard from step
                     STEP (steps count from 0) for HOLD steps (default 1000);
                     releasing key 76 requests halt mode as the front panel
                     does. May be given several times; a later key replaces
                     a held one and any release lets go of the held key.
)";
// After the options of kTypeHelp.
constexpr char kHelpEnd[] = R"(  --break ADDR[:CONDITION]
                     stop when a step ends with PC at ADDR (a number or a
                     label) and CONDITION holds, e.g. '0x1000:R0 == 101 &&
                     (SP) != 0' (the debugger's notation: numbers in the
                     "Radix" of "zirna.ini"); may be given several times
  --watch FIRST[-LAST][:w|:r|:rw][:CONDITION]
                     stop after a step whose processor writes (w, the
                     default), reads (r) or either (rw) a byte at
                     FIRST-LAST (memory, display registers, I/O words),
                     also a write of the same value, when CONDITION holds
                     (VALUE is the byte written or read); fetches and
                     immediate operands are not reads; repeatable
  --symbols FILE     labels for the addresses above (a .sym file of zirna-asm)
  --trace-file FILE  write every step (address | words | instruction |
                     registers after it) to FILE until the run stops
  --state FILE       write the final state as one JSON object to FILE
                     ('-' for standard output)
  --lcd FILE.png     draw the display as the window shows it after the run
                     (257 x 60 pixels, with "face.bmp" and "digits.bmp" of
                     DIR; the cursor in its dark phase) into a PNG file
  --save             write the RAM back to "ram.bin" in DIR, as closing the
                     program does
  --load-state FILE  after the start, load the save state FILE: the run goes
                     on from there, and steps (of --key) and their cost count
                     on from the state's. A state of another ROM image is
                     loaded with a notice on standard error
  --save-state FILE  save the whole machine into FILE after the run
  -h, --help         show this text

Numbers are decimal, or hexadecimal after "0x".

The JSON object has these keys: "r" (R0-R5, SP, PC), "psw", "saved_pc",
"saved_psw", "port102", "port104" (integers), "waiting", "halt_request",
"step_flag", "slow_next_step", "trace_inhibit" (booleans), "steps" (steps
run), "cost" (the sum of their costs), "ram_end" (integers), "display" (the
128 bytes of the display memory as lower-case hexadecimal digits),
"stopped" (true when --break or --watch stopped the run) and "stop_reason"
(an object: "kind" is "steps", "ticks", "breakpoint" with "index" and "pc",
"watchpoint" with "index", "pc", "at" (the instruction that wrote or read),
"address", "value" and "access" ("write" or "read")).

Exit status: 0 done, 1 a file could not be written or the state could
not be loaded, 2 bad usage or DIR is
not a folder.
)";

// One scheduled key change: when the step count reaches step, key is pressed or released. Each
// --key yields one press and its matching release.
struct KeyEvent {
  std::uint64_t step;
  std::uint8_t key;
  bool press;
};

// Everything the command line asks for. ParseArgs fills it before any file is read.
struct Request {
  std::filesystem::path dir = ".";
  std::uint64_t steps = 0;
  std::uint64_t ticks = 0;
  std::optional<std::string> stateFile;
  std::optional<std::string> lcdFile;
  bool save = false;
  common::debugcli::Options debug;
  std::vector<KeyEvent> keys;  // sorted by step, releases first
  // Tells "--ticks 0" apart from no --ticks at all. Without --ticks, ticks keep running until the
  // typed text is done.
  bool ticksGiven = false;
  bool latin = false;
  std::vector<common::TypeSource> typing;
  StateOptions state;
};

// KEY@STEP[+HOLD]
bool ParseKey(std::string_view text, std::vector<KeyEvent>& events) {
  const std::size_t at = text.find('@');
  if (at == std::string_view::npos) return false;
  // The "+" is looked for only after the "@".
  const std::size_t plus = text.find('+', at);
  // ParseNumber refuses key numbers above kKeyCount - 1; key 0 is refused below.
  const auto key = ParseNumber(text.substr(0, at), kKeyCount - 1);
  // STEP is the text after "@" up to "+" or the end. "5@100+20" gives key 5, step 100 and hold 20:
  // a press at step 100 and a release at step 120.
  const auto step = ParseNumber(text.substr(at + 1, plus == std::string_view::npos ? plus : plus - at - 1),
                                UINT64_MAX / 2);
  const auto hold = plus == std::string_view::npos ? std::optional<std::uint64_t>(kDefaultHold)
                                                   : ParseNumber(text.substr(plus + 1), UINT64_MAX / 2);
  // STEP and HOLD are each at most UINT64_MAX / 2, so step + hold cannot overflow. Events are
  // appended only once every part is valid.
  if (!key || *key == 0 || !step || !hold || *hold == 0) return false;
  events.push_back({*step, static_cast<std::uint8_t>(*key), true});
  events.push_back({*step + *hold, static_cast<std::uint8_t>(*key), false});
  return true;
}

// Returns the exit status when parsing ends the command, nothing to go on.
std::optional<int> ParseArgs(const Args& args, Request& r) {
  using common::cli::OptionDef;
  common::cli::ArgReader reader({args.begin(), args.end()},
                                {{"-h", OptionDef::kFlag, "--help"}, {"--save"}, {"--dir", OptionDef::kValue},
                                 {"--steps", OptionDef::kValue}, {"--ticks", OptionDef::kValue},
                                 {"--state", OptionDef::kValue}, {"--lcd", OptionDef::kValue},
                                 {"--key", OptionDef::kValue}, {"--break", OptionDef::kValue},
                                 {"--type", OptionDef::kValue}, {"--type-file", OptionDef::kValue}, {"--latin"},
                                 {"--load-state", OptionDef::kValue}, {"--save-state", OptionDef::kValue},
                                 {"--watch", OptionDef::kValue}, {"--symbols", OptionDef::kValue},
                                 {"--trace-file", OptionDef::kValue}});
  while (!reader.Done()) {
    const common::cli::Arg arg = reader.Next();
    if (arg.kind == common::cli::Arg::kError) return UsageError(kCommand, arg.text);
    // run takes no plain arguments, only options.
    if (arg.kind == common::cli::Arg::kPlain) return UsageError(kCommand, "unexpected argument '" + arg.text + "'");
    const Option opt{arg.name, std::nullopt};
    if (opt.name == "-h") {
      std::cout << kHelp << kTypeHelp << kHelpEnd;
      return kExitOk;
    }
    // These two flags take no value. Every other option defined above has one, so arg.value can be
    // read below.
    if (opt.name == "--save" || opt.name == "--latin") {
      (opt.name == "--save" ? r.save : r.latin) = true;
      continue;
    }
    const std::string_view value = *arg.value;
    const auto bad = [&] {
      return UsageError(kCommand, "bad value '" + std::string(value) + "' for " + std::string(opt.name));
    };
    // TakeStateOption and common::debugcli::Take store what they accept and report whether the
    // name was theirs. The empty-value check after each applies only to names it took.
    if (TakeStateOption(opt.name, value, r.state)) {
      if (value.empty()) return bad();
    } else if (opt.name == "--dir") {
      if (value.empty()) return bad();
      r.dir = std::filesystem::path(std::string(value));
    } else if (opt.name == "--steps" || opt.name == "--ticks") {
      // --steps and --ticks share one parser and are capped at UINT64_MAX / 2. A repeated option
      // keeps its last value.
      const auto n = ParseNumber(value, UINT64_MAX / 2);
      if (!n) return bad();
      (opt.name == "--steps" ? r.steps : r.ticks) = *n;
      if (opt.name == "--ticks") r.ticksGiven = true;
    } else if (opt.name == "--type" || opt.name == "--type-file") {
      // AddTypeOption returns a message for a bad --type or --type-file, which becomes the usage
      // error.
      if (const auto error = common::AddTypeOption(opt.name, value, false, r.typing)) return UsageError(kCommand, *error);
    } else if (opt.name == "--state") {
      if (value.empty()) return bad();
      r.stateFile = std::string(value);
    } else if (opt.name == "--lcd") {
      if (value.empty()) return bad();
      r.lcdFile = std::string(value);
    } else if (opt.name == "--key") {
      // Each --key adds two events. The list is sorted only once every option is read.
      if (!ParseKey(value, r.keys)) return bad();
    } else if (common::debugcli::Take(opt.name, std::string(value), r.debug)) {
      if (value.empty()) return bad();
    }
  }
  // Orders the events by step. At equal steps a release comes before a press, so a key pressed at
  // the step where another is released stays held, since any release lets go of the held key. The
  // stable sort keeps command-line order otherwise.
  std::stable_sort(r.keys.begin(), r.keys.end(), [](const KeyEvent& a, const KeyEvent& b) {
    return a.step != b.step ? a.step < b.step : (!a.press && b.press);
  });
  return std::nullopt;
}

// Steps the processor, feeding the scheduled keys and counting.
class Stepper {
 public:
  // Holds references only. The machine, key list, typed text and run control must outlive the
  // Stepper, and the key list must not change while it steps.
  Stepper(Machine& m, const std::vector<KeyEvent>& keys, TypedText& typing, RunControl& rc)
      : m_(m), keys_(keys), typing_(typing), rc_(rc) {}

  // One processor step, called by HookedStep and by RunTick. It applies every key event due at the
  // current step count, lets the typed text act on the counts as they are before the step, then
  // steps and returns that step's cost.
  int operator()() {
    while (next_ < keys_.size() && keys_[next_].step == steps) Apply(keys_[next_++]);
    typing_.Poll(m_, steps, cost);
    // With kCheckPlainStep set in rc_.checks the step goes through DebugStep with the run control,
    // else straight through CpuStep.
    const int cost = (rc_.checks & common::kCheckPlainStep) ? DebugStep(m_, rc_) : CpuStep(m_);
    ++steps;
    this->cost += static_cast<std::uint64_t>(cost);
    return cost;
  }

  // Steps run so far, starting from a loaded state's count. --key steps are compared with this
  // value.
  std::uint64_t steps = 0;
  // Sum of the step costs, reported as "cost" and saved with a state.
  std::uint64_t cost = 0;

  // Goes on from a save state's counts: the keys of earlier steps are in
  // the state already.
  void StartAt(std::uint64_t startSteps, std::uint64_t startCost) {
    // Call this before the first step. Keys due before startSteps are skipped and those due
    // exactly at it still apply: with a state at step 500, "5@100+1000" skips the press at 100 and
    // still releases at step 1100.
    steps = startSteps;
    cost = startCost;
    while (next_ < keys_.size() && keys_[next_].step < steps) ++next_;
  }

 private:
  // The same key calls as the window's: releasing key 76 requests halt mode.
  void Apply(const KeyEvent& e) {
    if (e.press) PressKey(m_, common::KeySource::Script, e.key);
    else ReleaseKey(m_, common::KeySource::Script, e.key);
  }

  Machine& m_;
  const std::vector<KeyEvent>& keys_;
  TypedText& typing_;
  RunControl& rc_;
  // Index of the first key event not yet applied. keys_ is sorted, so it only moves forward.
  std::size_t next_ = 0;
};

// The JSON literal for a boolean.
const char* Bool(bool b) { return b ? "true" : "false"; }

// Builds the object by plain concatenation. Every value is a number, a boolean or hexadecimal
// digits, so nothing needs escaping, and stopReason is inserted as it is, already being JSON.
std::string StateJson(const Machine& m, const Stepper& s, bool stopped, const std::string& stopReason) {
  std::string j = "{\"r\":[";
  // Regs[0] to Regs[7] become "r" in the order R0-R5, SP, PC.
  for (int i = 0; i < 8; ++i) j += (i ? "," : "") + std::to_string(m.Regs[i]);
  j += "],\"psw\":" + std::to_string(m.PSW);
  j += ",\"saved_pc\":" + std::to_string(m.SavedPC);
  j += ",\"saved_psw\":" + std::to_string(m.SavedPSW);
  j += ",\"port102\":" + std::to_string(m.Port102);
  j += ",\"port104\":" + std::to_string(m.Port104);
  j += std::string(",\"waiting\":") + Bool(m.Waiting);
  j += std::string(",\"halt_request\":") + Bool(m.HaltRequest);
  j += std::string(",\"step_flag\":") + Bool(m.StepFlag);
  j += std::string(",\"slow_next_step\":") + Bool(m.SlowNextStep);
  j += std::string(",\"trace_inhibit\":") + Bool(m.TraceInhibit);
  j += ",\"steps\":" + std::to_string(s.steps);
  j += ",\"cost\":" + std::to_string(s.cost);
  j += ",\"ram_end\":" + std::to_string(m.RamEnd);
  j += ",\"display\":\"";
  // Each of the kDisplaySize display bytes becomes two lower-case digits; hex holds the two digits
  // and the terminating NUL.
  for (std::uint32_t i = 0; i < kDisplaySize; ++i) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", m.DisplayMemory[i]);
    j += hex;
  }
  j += std::string("\",\"stopped\":") + Bool(stopped);
  j += ",\"stop_reason\":" + stopReason + "}\n";
  return j;
}

// Standard output for "-"; otherwise the file, saved safely. The reason on
// failure, nothing on success.
std::optional<std::string> WriteState(const std::string& file, const std::string& json) {
  // Standard output is flushed and its state is checked, so a failed write is reported like a
  // failed file.
  if (file == "-") {
    std::cout << json << std::flush;
    if (!std::cout) return "standard output failed";
    return std::nullopt;
  }
  const common::SaveResult r =
      common::SaveFile(file, std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()));
  if (r.ok()) return std::nullopt;
  return r.reason;
}

}  // namespace

int RunCommand(const Args& args) {
  Request r;
  if (const auto done = ParseArgs(args, r)) return *done;
  // A missing folder ends with status 2 before anything is loaded.
  if (const auto missing = MissingDataFolder(kCommand, r.dir)) return *missing;

  auto m = std::make_unique<Machine>();
  Settings settings;
  const ImageLoad load = LoadFromDir(*m, settings, r.dir);
  PowerOn(*m);

  TypedText typing;
  // Typing is planned with the Latin map from --latin or from the settings, at the configured
  // CpuSpeed. A plan that fails ends with status 2.
  if (!typing.Plan(r.typing, r.dir, r.latin || settings.LatinMap, settings.CpuSpeed)) return kExitUsage;
  RunControl rc;
  StartRunControl(rc);
  RunCounters counters;
  // A failed --load-state returns its exit status here. The counters that LoadRunState fills seed
  // the cycle budget and the Stepper's counts.
  if (const auto failed = LoadRunState(r.state, *m, counters)) return *failed;
  rc.CycleBudget = counters.cycleBudget;
  // Break and watch conditions are read in the radix of "zirna.ini" in the folder; run has no
  // --radix.
  const Numbers numbers = MakeNumbers(ReadDebugRadix(common::IniLoad(r.dir / kIniFileName)));
  ZirnaAccess access(*m, numbers);
  common::Debugger debugger(access);
  // The debugger options were only stored by ParseArgs. Apply needs the debugger, so their errors
  // show up only now, still as usage errors with status 2.
  if (auto error = common::debugcli::Apply(r.debug, debugger, rc, {})) return UsageError(kCommand, *error);
  Stepper stepper(*m, r.keys, typing, rc);
  // Called before any step, so the key schedule and the counts go on from the loaded state.
  stepper.StartAt(counters.steps, counters.cost);
  TickEnd end = TickEnd::Done;
  // The --steps run first, one HookedStep each. A true return means the debugger stopped the run,
  // and that also keeps the tick loop from starting.
  for (std::uint64_t i = 0; i < r.steps && end == TickEnd::Done; ++i) {
    std::uint64_t units = 0;
    if (common::debugcli::HookedStep(rc, stepper, stepper, [&m] { return m->Regs[kPC]; }, units))
      end = TickEnd::Debugger;
  }
  // With --ticks N, exactly N ticks run unless a stop comes. Without it, ticks run until the typed
  // text is done, so with no typing planned none run. Each tick grants CpuSpeed units to the
  // Stepper.
  for (std::uint64_t i = 0; (i < r.ticks || (!r.ticksGiven && !typing.Done())) && end == TickEnd::Done; ++i) {
    const TickEnd e = RunTick(*m, rc, settings.CpuSpeed, stepper);
    // Only ends that StopsForDebugger accepts end the run; any other end lets the next tick start.
    if (common::StopsForDebugger(e)) end = e;
  }
  // The trace is stopped once, after both loops, so the trace file covers the whole run.
  debugger.StopTrace();
  const bool stopped = end != TickEnd::Done;
  if (stopped) std::cerr << "zirna-cli run: stopped on " << common::DescribeStop(debugger.LastStop(), access) << "\n";
  // Built whether or not the run stopped, because the JSON always carries "stop_reason".
  const std::string stopReason = common::debugcli::StopReasonJson(end, debugger.LastStop(), r.ticks == 0);

  // Each output below is tried even when an earlier one failed; any failure makes the status 1.
  int status = kExitOk;
  if (r.stateFile) {
    if (const auto why = WriteState(*r.stateFile, StateJson(*m, stepper, stopped, stopReason))) {
      std::cerr << "zirna-cli run: cannot write the state to '" << *r.stateFile << "': " << *why << "\n";
      status = kExitFailure;
    }
  }
  if (r.lcdFile) {
    std::vector<std::string> warnings;
    const QImage lcd = picture::LcdPicture(m->DisplayMemory, r.dir, warnings);
    for (const std::string& w : warnings) std::cerr << w << "\n";
    if (const common::SaveResult saved = common::qt::SavePng(lcd, *r.lcdFile); !saved.ok()) {
      std::cerr << "zirna-cli run: cannot write the LCD picture to '" << *r.lcdFile << "': " << saved.reason << "\n";
      status = kExitFailure;
    }
  }
  // Saving the counters with the state lets a later --load-state carry on the step count, cost and
  // cycle budget.
  if (SaveRunState(r.state, *m, {rc.CycleBudget, stepper.steps, stepper.cost}) != 0) status = kExitFailure;
  if (r.save) {
    // The load result is passed along with the RAM size. A returned warning is printed and makes
    // the status 1.
    if (const auto warning = SaveRamImage(*m, settings.RamSize, r.dir, load)) {
      std::cerr << *warning << "\n";
      status = kExitFailure;
    }
  }
  return status;
}

}  // namespace zirna::cli
