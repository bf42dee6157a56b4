// kelvo-cli run: starts the machine from the files in a data folder exactly
// as the program does, runs single steps and/or run-slice ticks without
// sleeping, and reports the state.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "common/debug_cli.h"
#include "common/file_io.h"
#include "kelvo/cli/commands.h"
#include "kelvo/cli/lcd_png.h"
#include "kelvo/cli/serial_files.h"
#include "kelvo/cli/serial_link_run.h"
#include "kelvo/cli/state_options.h"
#include "kelvo/cli/state_json.h"
#include "kelvo/cli/type_options.h"
#include "kelvo/core/Cpu.h"
#include "kelvo/core/Keyboard.h"
#include "kelvo/core/Machine.h"
#include "kelvo/core/RunSlice.h"
#include "kelvo/core/Watch.h"
#include "kelvo/debug/DebugAccess.h"

namespace kelvo::cli {
namespace {

namespace fs = std::filesystem;

// Printed for --help, followed by kTypeUsage, kRunUsageEnd and kLinkUsage; it lists the same
// options that ParseRunOptions registers.
constexpr const char* kRunUsage =
    "usage: kelvo-cli run [--dir DIR] [--steps N] [--ticks N] [--state FILE] [--save]\n"
    "                     [--key CODE@TICK[+HOLD]]... [--serial-in FILE] [--serial-out FILE]\n"
    "                     [--char-delay N] [--no-xon-xoff] [--append-eof] [--stop-on-eof]\n"
    "                     [--lcd FILE.png] [--trace N] [--break ADDR[:CONDITION]]...\n"
    "                     [--watch FIRST[-LAST][:w|:r|:rw][:CONDITION]]... [--symbols FILE]...\n"
    "                     [--trace-file FILE]\n"
    "                     [--serial-pty [NAME] | --serial-listen [ADDRESS:]PORT |\n"
    "                      --serial-connect HOST:PORT]\n"
    "                     [--type TEXT@TICK]... [--type-file FILE@TICK]...\n"
    "                     [--load-state FILE] [--save-state FILE]\n"
    "\n"
    "Loads charset.bin, register.bin, rom0.bin, rom1.bin, ram0.bin and kelvo.ini\n"
    "from DIR (default: the current folder) as the program does at start (load\n"
    "failures are reported on standard error and the run goes on), resets the\n"
    "machine and runs it.\n"
    "\n"
    "  --steps N          execute N single steps first (no timers, as the debugger's\n"
    "                     single step)\n"
    "  --ticks N          then run N run-slice ticks of 10 ms back to back; every\n"
    "                     100 ticks (one emulated second) the clock advances\n"
    "  --key CODE@TICK[+HOLD]\n"
    "                     hold key CODE (1-83) from tick TICK for HOLD ticks\n"
    "                     (default 10), with the key interrupt check at the press;\n"
    "                     may be repeated. Releasing key 67 (power) wakes the\n"
    "                     machine from off, as on the front panel\n"
    "  --serial-in FILE   feed FILE's bytes to the serial receiver, as the Comm\n"
    "                     window's Send does; an XOFF byte from the machine pauses\n"
    "                     the file until an XON byte\n"
    "  --serial-out FILE  write every byte the machine sends (serial and parallel)\n"
    "  --char-delay N     wait N units (0-250, 1 ms each at 910 kHz) after each byte\n"
    "  --no-xon-xoff      ignore XON and XOFF from the machine\n"
    "  --append-eof       send an EOF byte (0x1A) after the file unless it ends in one\n"
    "  --stop-on-eof      stop sending, and writing, at an EOF byte\n"
    "  --trace N          stop the ticks after N steps (as the debugger's step count)\n"
    "  --break ADDR[:CONDITION]\n"
    "                     stop when a step ends with PC at ADDR (0-0xFFFF or a label)\n"
    "                     and CONDITION holds, e.g. '0x1000:$5 == &H41 && IX > 8000'\n"
    "                     (the debugger's notation: hexadecimal numbers); repeatable\n"
    "  --watch FIRST[-LAST][:w|:r|:rw][:CONDITION]\n"
    "                     stop after a step whose processor writes (w, the default),\n"
    "                     reads (r) or either (rw) a byte at linear addresses\n"
    "                     FIRST-LAST (as the Hex Editor shows them), also a write of\n"
    "                     the same value, when CONDITION holds (VALUE is the byte\n"
    "                     written or read); fetches are not reads; repeatable\n"
    "  --symbols FILE     labels for the addresses above (a .sym file of kelvo-asm)\n"
    "  --trace-file FILE  write every step (address | bytes | instruction |\n"
    "                     registers after it) to FILE until the run stops\n"
    "  --state FILE       write the final state as JSON (- for standard output)\n"
    "  --lcd FILE.png     write the LCD picture (384 x 64) after the run\n"
    "  --save             save register.bin and ram0.bin into DIR after the run, as\n"
    "                     one set: both new, or both left as they were\n"
    "  --load-state FILE  after the start, load the save state FILE: the run goes\n"
    "                     on from there, and ticks (of --key and the clock), steps\n"
    "                     and cycles count on from the state's; with the same\n"
    "                     --serial-in file the rest of it is sent. A state of other\n"
    "                     ROM images is loaded with a notice on standard error\n"
    "  --save-state FILE  save the whole machine into FILE after the run\n"
    ;
// After the options of kTypeUsage.
constexpr const char* kRunUsageEnd =
    "\n"
    "Numbers are decimal, or hexadecimal with 0x or &H. Exit status: 0 done,\n"
    "1 a file could not be written or the state could not be loaded, 2 bad usage or DIR is not a folder.\n";

// One --key option: the key goes down at tick and comes up at tick + hold; hold stays 10 when
// +HOLD is left out.
struct KeyPress {
  int code = 0;
  unsigned long tick = 0;
  unsigned long hold = 10;
};

// Filled by ParseRunOptions; fields of options not given keep these defaults. ticksGiven tells
// "--ticks 0" apart from no --ticks, which makes the tick loop run on while typed text remains.
struct RunOptions {
  fs::path dir = ".";
  unsigned long steps = 0;
  unsigned long ticks = 0;
  std::optional<std::string> stateFile;
  bool save = false;
  std::vector<KeyPress> keys;
  std::optional<fs::path> serialIn;
  std::optional<fs::path> serialOut;
  unsigned long charDelay = 0;
  bool xonXoff = true;
  bool appendEof = false;
  bool stopUponEof = false;
  std::optional<fs::path> lcdPng;
  // Empty means no step count is set on the run; a value is 1 to 0x7FFFFFFF, so it fits the int32
  // cast in RunCommand.
  std::optional<unsigned long> trace;
  // Set by at most one link option; ParseLinkOption refuses a second.
  std::optional<LinkSettings> link;
  bool ticksGiven = false;
  std::vector<common::TypeSource> typing;
  StateOptions state;
  common::debugcli::Options debug;
};

// Upper bound for --steps, --ticks and a key's tick and hold: 2^40.
constexpr unsigned long kMaxCount = 1ul << 40;

// Splits at the first '@' and the first '+' after it, e.g. "5@100+20" gives code 5, tick 100, hold
// 20. A code of 0 or above 83 fails, and so does a text with no '@'.
bool ParseKey(const std::string& text, KeyPress& key) {
  const std::size_t at = text.find('@');
  if (at == std::string::npos) return false;
  const std::size_t plus = text.find('+', at);
  unsigned long code = 0;
  if (!ParseCliNumber(text.substr(0, at), 83, code) || code == 0) return false;
  key.code = static_cast<int>(code);
  // The tick text ends just before '+': for "5@100+20", at is 1 and plus is 5, so the substring is
  // 3 characters, "100".
  const std::string tick = text.substr(at + 1, plus == std::string::npos ? std::string::npos : plus - at - 1);
  if (!ParseCliNumber(tick, kMaxCount, key.tick)) return false;
  return plus == std::string::npos || ParseCliNumber(text.substr(plus + 1), kMaxCount, key.hold);
}

// Parses args into options; on error returns the message.
std::optional<std::string> ParseRunOptions(const std::vector<std::string>& args, RunOptions& o) {
  using common::cli::OptionDef;
  // The first four options are flags, --serial-pty takes an optional value, and every other option
  // needs one.
  common::cli::ArgReader reader(args, {{"--save"}, {"--no-xon-xoff"}, {"--append-eof"}, {"--stop-on-eof"},
                                       {"--dir", OptionDef::kValue}, {"--steps", OptionDef::kValue},
                                       {"--ticks", OptionDef::kValue}, {"--state", OptionDef::kValue},
                                       {"--key", OptionDef::kValue}, {"--serial-in", OptionDef::kValue},
                                       {"--serial-out", OptionDef::kValue}, {"--lcd", OptionDef::kValue},
                                       {"--trace", OptionDef::kValue}, {"--break", OptionDef::kValue},
                                       {"--char-delay", OptionDef::kValue},
                                       {"--serial-pty", OptionDef::kOptionalValue},
                                       {"--serial-listen", OptionDef::kValue}, {"--serial-connect", OptionDef::kValue},
                                       {"--type", OptionDef::kValue}, {"--type-file", OptionDef::kValue},
                                       {"--load-state", OptionDef::kValue}, {"--save-state", OptionDef::kValue},
                                       {"--watch", OptionDef::kValue}, {"--symbols", OptionDef::kValue},
                                       {"--trace-file", OptionDef::kValue}});
  while (!reader.Done()) {
    const common::cli::Arg arg = reader.Next();
    if (arg.kind == common::cli::Arg::kError) return arg.text;
    // run takes no positional arguments.
    if (arg.kind == common::cli::Arg::kPlain) return "unexpected argument " + arg.text;
    const std::string_view a = arg.name;
    // text is empty for flags and for --serial-pty without a name.
    const std::string& text = arg.value.value_or(std::string());
    auto value = [&]() -> const std::string& { return text; };
    auto number = [&](unsigned long max, unsigned long& out) { return ParseCliNumber(text, max, out); };
    if (a == "--save" || a == "--no-xon-xoff" || a == "--append-eof" || a == "--stop-on-eof") {
      if (a == "--save") o.save = true;
      if (a == "--no-xon-xoff") o.xonXoff = false;
      if (a == "--append-eof") o.appendEof = true;
      if (a == "--stop-on-eof") o.stopUponEof = true;
      continue;
    }
    // The three link options go to ParseLinkOption with the optional value itself, so a bare
    // --serial-pty stays distinct from one with a name.
    if (a.starts_with("--serial-") && a != "--serial-in" && a != "--serial-out") {
      if (auto why = ParseLinkOption(a, arg.value, o.link)) return *why;
    } else if (TakeStateOption(a, text, o.state)) {
    } else if (a == "--dir") {
      o.dir = value();
    } else if (a == "--steps") {
      if (!number(kMaxCount, o.steps)) return "bad number for --steps: " + text;
    } else if (a == "--ticks") {
      if (!number(kMaxCount, o.ticks)) return "bad number for --ticks: " + text;
      o.ticksGiven = true;
    } else if (a == "--type" || a == "--type-file") {
      // Type options are collected into o.typing; AddTypeOption's message is returned as the parse
      // error.
      if (auto error = common::AddTypeOption(a, text, true, o.typing)) return error;
    } else if (a == "--trace") {
      unsigned long n = 0;
      if (!number(0x7FFFFFFF, n) || n == 0) return "bad number for --trace: " + text;
      o.trace = n;
    } else if (common::debugcli::Take(a, text, o.debug)) {
      continue;
    } else if (a == "--char-delay") {
      if (!number(kCommMaxCharDelay, o.charDelay)) return "bad number for --char-delay: " + text;
    } else if (a == "--state") {
      o.stateFile = value();
    } else if (a == "--key") {
      KeyPress key;
      if (!ParseKey(value(), key)) return "bad key " + text + " (CODE@TICK[+HOLD], CODE 1-83)";
      o.keys.push_back(key);
    } else if (a == "--serial-in") {
      o.serialIn = value();
    } else if (a == "--serial-out") {
      o.serialOut = value();
    } else {
      o.lcdPng = value();
    }
  }
  // Serial files and a link each install themselves as m.line.endpoint, so only one of them can be
  // the far end.
  if (o.link && (o.serialIn || o.serialOut)) return "a serial link and serial files cannot be used together";
  return std::nullopt;
}

// Releases, then presses, of the keys due at this tick, through the same
// key calls as the window's: letting go of the power key wakes a sleeping
// machine, as the front panel's power key does.
void ApplyKeys(Machine& m, const std::vector<KeyPress>& keys, unsigned long tick) {
  // Releases come before presses, so a key released and pressed again at the same tick ends up
  // held, e.g. "5@0+10" and "5@10" at tick 10.
  for (const KeyPress& k : keys)
    if (k.tick + k.hold == tick) ReleaseKey(m, common::KeySource::Script, k.code);
  for (const KeyPress& k : keys)
    if (k.tick == tick) PressKey(m, common::KeySource::Script, k.code);
}

// Standard output for "-"; otherwise the file, saved safely. The reason on
// failure, nothing on success.
std::optional<std::string> WriteText(const std::string& file, const std::string& text) {
  // "-" writes to standard output and checks the stream after flushing.
  if (file == "-") {
    std::cout << text << std::flush;
    if (!std::cout) return "standard output failed";
    return std::nullopt;
  }
  // Any other name goes through SaveFile as raw bytes; its reason is returned on failure.
  const common::SaveResult r =
      common::SaveFile(file, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  if (r.ok()) return std::nullopt;
  return r.reason;
}

}  // namespace

int RunCommand(const std::vector<std::string>& args) {
  // --help or -h anywhere in args prints the help before any parsing, even where it stands as the
  // value of another option.
  if (std::find(args.begin(), args.end(), "--help") != args.end() ||
      std::find(args.begin(), args.end(), "-h") != args.end()) {
    std::cout << kRunUsage << kTypeUsage << kRunUsageEnd << "\nSerial port on a PC link:\n" << kLinkUsage;
    return 0;
  }
  RunOptions opt;
  if (auto error = ParseRunOptions(args, opt)) {
    std::cerr << "kelvo-cli run: " << *error << "\n('kelvo-cli run --help' lists the options)\n";
    return 2;
  }
  // A folder that is not there would run a blank machine and save nothing.
  if (std::error_code ec; !fs::is_directory(opt.dir, ec)) {
    // fs::exists decides which message is shown; the error_code overloads keep both checks from
    // throwing.
    std::cerr << "kelvo-cli run: the data folder " << opt.dir.string()
              << (fs::exists(opt.dir, ec) ? " is not a folder\n" : " does not exist\n");
    return 2;
  }
  auto machine = std::make_unique<Machine>();
  Machine& m = *machine;
  // The serial files are attached to the machine's line before the files load; the sender and
  // receiver get the same delay, Xon/Xoff and EOF settings.
  SerialFiles serial(m.line);
  for (CommTransfer* t : {&serial.sender, &serial.receiver}) {
    t->charDelay = static_cast<int>(opt.charDelay);
    t->xonXoff = opt.xonXoff;
    t->appendEof = opt.appendEof;
    t->stopUponEof = opt.stopUponEof;
  }
  // An unreadable input file counts as bad usage (status 2), an output file that cannot be opened
  // as a failure (status 1).
  if (opt.serialIn && serial.sender.StartSend(*opt.serialIn) != CommSendResult::Started) {
    std::cerr << "kelvo-cli run: cannot read " << opt.serialIn->string() << "\n";
    return 2;
  }
  if (opt.serialOut && !serial.receiver.StartReceive(*opt.serialOut)) {
    std::cerr << "kelvo-cli run: cannot write " << opt.serialOut->string() << "\n";
    return 1;
  }

  std::vector<std::string> notices;
  // Load failures are reported and the run goes on with what did load.
  for (const std::string& warning : MachineLoadFiles(m, opt.dir, &notices)) std::cerr << warning << "\n";
  for (const std::string& notice : notices) std::cerr << notice << "\n";
  common::TypeSchedule typing;
  // Typed text is planned after loading, with DIR given to PlanTypedText; a failure stops with
  // status 2.
  if (!PlanTypedText(opt.typing, opt.dir, typing)) return 2;
  MachineStart(m);
  // The file endpoint is installed after MachineStart and only when a serial file was named; a
  // link installs its own in Open.
  if (opt.serialIn || opt.serialOut) m.line.endpoint = &serial;
  LinkRun link;
  // A link without --ticks, or with --ticks 0, paces ticks in real time and runs until a signal or
  // the end of a --serial-connect connection.
  const bool untilSignal = opt.link && opt.ticks == 0;
  if (opt.link) {
    if (auto why = link.Open(m, *opt.link, opt.xonXoff, untilSignal)) {
      std::cerr << "kelvo-cli run: " << *why << "\n";
      return 1;
    }
  }
  if (opt.trace) common::SetStepCount(m.run, static_cast<std::int32_t>(*opt.trace));
  // LoadRunState runs after start and after the serial endpoint and step count are in place; a
  // value it returns is the exit status.
  if (const auto failed = LoadRunState(opt.state, m, serial, opt.serialIn.has_value(), opt.serialOut.has_value()))
    return *failed;
  KelvoAccess access(m);
  common::Debugger debugger(access);
  // Breakpoints, watches, symbols and the trace file are applied to the debugger on m.run; a bad
  // one gives status 2 before anything runs.
  if (auto error = common::debugcli::Apply(opt.debug, debugger, m.run, {true, 0xFFFF, kLinearMask})) {
    std::cerr << "kelvo-cli run: " << *error << "\n";
    return 2;
  }

  // The --steps phase counts into report directly; the tick phase's steps and cycles are added
  // from m.run after the loop.
  RunReport report;
  TickEnd stopEnd = TickEnd::Done;
  for (unsigned long i = 0; i < opt.steps; ++i) {
    ++report.steps;
    // HookedStep gets two step functions wrapped in StepKeepingPc and a PC reader, and adds cycles
    // to report.cycles; true means a breakpoint or watch stopped it, and stopEnd then keeps the
    // tick loop from starting.
    if (common::debugcli::HookedStep(
            m.run, [&m] { return StepKeepingPc(m, CpuStep); }, [&m] { return StepKeepingPc(m, CpuStepPlain); },
            [&m] { return m.cpu.PC; },
            report.cycles)) {
      stopEnd = TickEnd::Debugger;
      break;
    }
  }
  // Ticks run while a real-time link lasts, while fewer than --ticks have run, or, with no
  // --ticks, until the typed text is done; a debugger stop ends the loop at its next check.
  for (unsigned long i = 0;
       (untilSignal || i < opt.ticks || (!opt.ticksGiven && !typing.Done())) && stopEnd == TickEnd::Done; ++i) {
    // The tick number is the machine's count, not i, so after --load-state the key and typing
    // ticks count on from the state's.
    const std::uint64_t tick = m.run.ticksRun;
    ApplyKeys(m, opt.keys, tick);
    TypeDueKeys(m, typing, tick);
    const TickEnd end = RunTick(m);
    // Every TicksPerSecond-th tick advances the clock, e.g. 100 ticks for one emulated second as
    // the usage states, so --ticks 300 from tick 0 advances it three times.
    if (m.run.ticksRun % static_cast<std::uint64_t>(m.run.TicksPerSecond) == 0) OnSecTimer(m);
    // The link ends the loop on a signal or a closed --serial-connect connection; this comes
    // before the stop check, so no stop message is printed for that tick.
    if (link.Active() && link.AfterTick()) break;
    if (common::StopsForDebugger(end)) {
      stopEnd = end;
      // A step-count stop is named as such; any other debugger stop is described from the
      // debugger's last stop.
      const bool traced = end == TickEnd::StepCount;
      char where[64];
      std::snprintf(where, sizeof where, "PC=%04X", m.cpu.PC);
      std::cerr << "kelvo-cli run: stopped on "
                << (traced ? "the step count" : common::DescribeStop(debugger.LastStop(), access))
                << " in tick " << tick << ", " << where << "\n";
    }
  }
  // The total includes ticks of a loaded state, since ticksRun counts on from it.
  report.ticks = m.run.ticksRun;
  debugger.StopTrace();
  // A step-count stop gives "trace" and a breakpoint stop "break"; other ends leave report.stop as
  // it was.
  if (stopEnd == TickEnd::StepCount) report.stop = "trace";
  else if (stopEnd == TickEnd::Debugger && debugger.LastStop().kind == common::StopKind::kBreakpoint) report.stop = "break";
  report.stopReason = common::debugcli::StopReasonJson(stopEnd, debugger.LastStop(), opt.ticks == 0);
  report.steps += m.run.stepsRun;
  report.cycles += m.run.cyclesRun;
  // Rendered before the JSON is written so its screen field matches display memory.
  LcdRender(m.lcd);

  // Each write failure below sets 1 but the rest of the outputs are still attempted.
  int status = 0;
  if (opt.stateFile) {
    if (const auto why = WriteText(*opt.stateFile, MachineStateJson(m, report))) {
      std::cerr << "kelvo-cli run: cannot write " << *opt.stateFile << ": " << *why << "\n";
      status = 1;
    }
  }
  // A receiver write failure is known only from its status text.
  if (opt.serialOut && serial.receiver.StatusText() == "File access error.") {
    std::cerr << "kelvo-cli run: cannot write " << opt.serialOut->string() << "\n";
    status = 1;
  }
  if (link.Failed()) status = 1;
  if (opt.lcdPng) {
    if (const common::SaveResult r = WriteLcdPng(m.lcd, *opt.lcdPng); !r.ok()) {
      std::cerr << "kelvo-cli run: cannot write " << opt.lcdPng->string() << ": " << r.reason << "\n";
      status = 1;
    }
  }
  // A nonzero result from SaveRunState marks the run failed.
  if (SaveRunState(opt.state, m, serial, opt.serialIn.has_value(), opt.serialOut.has_value()) != 0) status = 1;
  if (opt.save) {
    // Every save warning is printed, and any warning makes the status 1.
    for (const std::string& warning : MachineSaveFiles(m, opt.dir)) {
      std::cerr << warning << "\n";
      status = 1;
    }
  }
  return status;
}

}  // namespace kelvo::cli
