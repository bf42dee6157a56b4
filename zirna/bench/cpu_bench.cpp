// Processor benchmark.
//
//   zirna-cpu-bench [SECONDS] [--breakpoints N] [--watch]   (default 3)
//   zirna-cpu-bench --ticks N [--breakpoints N] [--watch]
//   zirna-cpu-bench --program NAME [--steps N] [--single]
//                                             (default 100000000 steps)
//   zirna-cpu-bench --reference NAME [--steps N]
//   zirna-cpu-bench --list
//
// Without options: a mix of instructions (every addressing mode, arithmetic
// and logic in word and byte forms, branches, subroutine calls, a trap,
// MUL/DIV/ASH) run headless with the fast clock, through the same run loop
// the program uses. Prints steps per host second and the ratio to the
// machine's real speed (100,000 steps per second with the fast clock and the
// default speed setting).
//
// --program runs one of the small programs below for exactly N processor
// steps (CpuRun, the core's own step loop; with --single CpuStep called once
// a step) and prints one line: the program, the steps, the processor time,
// the steps per processor second and the registers after the run (octal). --reference prints the same program as a command script for
// the reference PDP-11 simulator `pdp11` (an 11/03 with EIS; the same words
// at the same addresses, the same registers, N single steps, then the
// registers); zirna/bench/reference_compare.sh runs the two side by side.
// The programs use only instructions that behave the same on both machines,
// so equal registers after the run show that both ran the same instructions.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "common/bench_clock.h"
#include "zirna/core/Cpu.h"
#include "zirna/core/Def.h"
#include "zirna/core/RunLoop.h"
#include "zirna/core/Images.h"
#include "zirna/core/State.h"
#include "zirna/debug/DebugAccess.h"

namespace {

using namespace zirna;

// Words at addresses, collected so that they can be stored into the machine
// or printed as deposits for the reference simulator.
struct Code {
  std::vector<std::pair<std::uint16_t, std::uint16_t>>& words;
  std::uint16_t at;
  void Emit(std::initializer_list<std::uint16_t> list) {
    for (std::uint16_t w : list) {
      words.emplace_back(at, w);
      at = static_cast<std::uint16_t>(at + 2);
    }
  }
  // A branch (opcode with offset 0) to target.
  void BranchTo(std::uint16_t opcode, std::uint16_t target) {
    const int offset = (target - (at + 2)) / 2;
    if (offset < -128 || offset > 127) std::abort();
    Emit({static_cast<std::uint16_t>(opcode | (offset & 0xFF))});
  }
  void SobTo(int reg, std::uint16_t target) {
    const int offset = ((at + 2) - target) / 2;
    if (offset < 0 || offset > 63) std::abort();
    Emit({static_cast<std::uint16_t>(077000 | (reg << 6) | offset)});
  }
  // The index word of a PC-relative operand whose word comes next.
  std::uint16_t Relative(std::uint16_t target) const { return static_cast<std::uint16_t>(target - (at + 2)); }
};

struct Program {
  std::vector<std::pair<std::uint16_t, std::uint16_t>> words;  // (address, word)
  std::uint16_t start = 0;
};

constexpr std::uint16_t kStart = 010000;  // 0x1000, in the ROM

// ADD R1,R2 and SOB R0 round a 1000-step inner loop.
Program AddSob() {
  Program p;
  p.start = kStart;
  Code c{p.words, kStart};
  c.Emit({012701, 3});  // MOV #3,R1
  const std::uint16_t outer = c.at;
  c.Emit({012700, 1000});  // MOV #1000.,R0
  const std::uint16_t inner = c.at;
  c.Emit({060102});  // ADD R1,R2
  c.SobTo(0, inner);
  c.BranchTo(000400, outer);  // BR outer
  return p;
}

// MOV (R1)+,(R2)+ copying 256 words from 0x2000 to 0x2400.
Program Copy() {
  Program p;
  p.start = kStart;
  Code c{p.words, kStart};
  const std::uint16_t outer = c.at;
  c.Emit({012701, 0x2000});  // MOV #0x2000,R1
  c.Emit({012702, 0x2400});  // MOV #0x2400,R2
  c.Emit({012703, 256});     // MOV #256.,R3
  const std::uint16_t inner = c.at;
  c.Emit({012122});  // MOV (R1)+,(R2)+
  c.SobTo(3, inner);
  c.BranchTo(000400, outer);
  Code data{p.words, 0x2000};
  for (int i = 0; i < 256; ++i) data.Emit({static_cast<std::uint16_t>(i * 0x0101 + 7)});
  return p;
}

// A subroutine call per iteration: MOV R1,-(SP); JSR PC,sub; MOV (SP)+,R1.
Program Call() {
  Program p;
  p.start = kStart;
  Code c{p.words, kStart};
  c.Emit({012706, 0x2200});  // MOV #0x2200,SP
  const std::uint16_t outer = c.at;
  c.Emit({012700, 1000});  // MOV #1000.,R0
  const std::uint16_t inner = c.at;
  c.Emit({010146});  // MOV R1,-(SP)
  const std::uint16_t jsr = c.at;
  c.Emit({004767, 0});  // JSR PC,sub (PC-relative; index patched below)
  c.Emit({012601});     // MOV (SP)+,R1
  c.SobTo(0, inner);
  c.BranchTo(000400, outer);
  const std::uint16_t sub = c.at;
  c.Emit({005201});  // INC R1
  c.Emit({005202});  // INC R2
  c.Emit({000207});  // RTS PC
  for (auto& [address, word] : p.words)
    if (address == jsr + 2) word = static_cast<std::uint16_t>(sub - (jsr + 4));
  return p;
}

// MUL and DIV by 7 of a counter that runs through every word value (the
// quotient always fits, so both machines agree on every result).
Program Eis() {
  Program p;
  p.start = kStart;
  Code c{p.words, kStart};
  c.Emit({012704, 1});  // MOV #1,R4
  const std::uint16_t loop = c.at;
  c.Emit({010402});     // MOV R4,R2
  c.Emit({070227, 7});  // MUL #7,R2
  c.Emit({071227, 7});  // DIV #7,R2
  c.Emit({005204});     // INC R4
  c.BranchTo(000400, loop);
  return p;
}

constexpr std::uint16_t kMain = 0x0200, kEmtHandler = 0x0300, kSub = 0x0400;
constexpr std::uint16_t kCounter = 0x2200, kData = 0x2100;

// The instruction mix of the real-time benchmark (not for the reference
// simulator: it writes the machine's own I/O word and relies on its
// addressing, which has no odd-address trap).
Program Mix() {
  Program p;
  p.start = kMain;
  Code vectors{p.words, 0};
  vectors.Emit({kMain, 0});
  Code emtVector{p.words, 030};
  emtVector.Emit({kEmtHandler, 0});

  Code c{p.words, kMain};
  c.Emit({012737, 0x0C00, 0x0104});  // MOV #0x0C00,@#0x0104  fast clock
  c.Emit({012706, 0x2400});          // MOV #0x2400,SP
  const std::uint16_t loop = c.at;
  c.Emit({005237, kCounter});  // INC @#counter
  c.Emit({012700, kData});     // MOV #data,R0
  c.Emit({012701, 10});        // MOV #10,R1
  const std::uint16_t inner = c.at;
  c.Emit({012002});                        // MOV (R0)+,R2
  c.Emit({060203});                        // ADD R2,R3
  c.Emit({0111004});                       // MOVB (R0),R4
  c.Emit({020427, 5});                     // CMP R4,#5
  c.Emit({003401});                        // BLE .+4
  c.Emit({005205});                        // INC R5
  c.Emit({010346});                        // MOV R3,-(SP)
  c.Emit({012660, 2});                     // MOV (SP)+,2(R0)
  c.Emit({005750});                        // TST @-(R0)
  c.Emit({005720});                        // TST (R0)+
  c.Emit({0105770, 2});                    // TSTB @2(R0)
  c.Emit({016702, c.Relative(kCounter)});  // MOV counter,R2 (PC-relative)
  c.Emit({070201});                        // MUL R1,R2
  c.Emit({072427, 0177776});               // ASH #-2,R4
  c.Emit({071427, 3});                     // DIV #3,R4
  c.Emit({074105});                        // XOR R1,R5
  c.Emit({006302});                        // ASL R2
  c.Emit({006003});                        // ROR R3
  c.Emit({000304});                        // SWAB R4
  c.Emit({0103001});                       // BCC .+4
  c.Emit({000240});                        // NOP
  c.Emit({0105737, kData});                // TSTB @#data
  c.Emit({0150337, kData + 0x20});         // BISB R3,@#data+0x20
  c.Emit({004737, kSub});                  // JSR PC,@#sub
  c.Emit({0104000});                       // EMT 0
  c.SobTo(1, inner);                       // SOB R1,inner
  c.BranchTo(000400, loop);                // BR loop

  Code e{p.words, kEmtHandler};
  e.Emit({005037, kCounter + 2});  // CLR @#counter+2
  e.Emit({000002});                // RTI

  Code s{p.words, kSub};
  s.Emit({005505});     // ADC R5
  s.Emit({005605});     // SBC R5
  s.Emit({005402});     // NEG R2
  s.Emit({005103});     // COM R3
  s.Emit({016004, 2});  // MOV 2(R0),R4
  s.Emit({040204});     // BIC R2,R4
  s.Emit({000207});     // RTS PC
  return p;
}

struct NamedProgram {
  const char* name;
  Program (*make)();
  bool reference;  // runs the same on the reference simulator
};
constexpr NamedProgram kPrograms[] = {
    {"add-sob", &AddSob, true}, {"copy", &Copy, true}, {"call", &Call, true},
    {"eis", &Eis, true},        {"mix", &Mix, false},
};

const NamedProgram* Find(const std::string& name) {
  for (const NamedProgram& p : kPrograms)
    if (name == p.name) return &p;
  return nullptr;
}

// A machine with the program stored, running with the fast clock at the
// program's start, every register 0 and PSW 0340: priority 7, which on the
// reference simulator keeps its line clock from interrupting (here the
// priority steers nothing).
constexpr std::uint16_t kPsw = 0340;

std::unique_ptr<Machine> Load(const Program& p) {
  auto m = std::make_unique<Machine>();
  SetRamEnd(*m, 0x27FF);
  for (const auto& [address, word] : p.words) WriteWord(&m->Memory[address], word);
  CpuReset(*m);
  m->Port104 |= kPortFastClock;
  m->SlowNextStep = false;
  m->Regs = {};
  m->Regs[kPC] = p.start;
  m->PSW = kPsw;
  return m;
}

double ProcessorSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// The measured loops, kept out of line so that a profiler can attribute the
// steps to them. The programs run with the fast clock: every step costs 1.
[[gnu::noinline]] void RunSteps(Machine& m, std::uint64_t steps) {
  constexpr int kChunk = 1 << 20;
  for (std::uint64_t done = 0; done < steps;) {
    const int n = static_cast<int>(std::min<std::uint64_t>(kChunk, steps - done));
    done += static_cast<std::uint64_t>(CpuRun(m, n));
  }
}
[[gnu::noinline]] void RunSingleSteps(Machine& m, std::uint64_t steps) {
  for (std::uint64_t i = 0; i < steps; ++i) CpuStep(m);
}

void PrintRegisters(const std::uint16_t* regs) {
  static const char* const kNames[] = {"R0", "R1", "R2", "R3", "R4", "R5", "SP", "PC"};
  for (int r = 0; r < 8; ++r) std::printf(" %s=%06o", kNames[r], regs[r]);
}

int RunProgram(const NamedProgram& p, std::uint64_t steps, bool single) {
  auto m = Load(p.make());
  const double start = ProcessorSeconds();
  if (single) RunSingleSteps(*m, steps);
  else RunSteps(*m, steps);
  const double seconds = ProcessorSeconds() - start;
  std::printf("%s steps %llu seconds %.3f steps/s %.0f", p.name, static_cast<unsigned long long>(steps), seconds,
              seconds > 0 ? static_cast<double>(steps) / seconds : 0.0);
  PrintRegisters(m->Regs.data());
  std::printf("\n");
  return 0;
}

// A command script for the reference simulator: an 11/03 with EIS, the
// words deposited, the registers cleared, PSW and PC as above, N steps, then
// the registers.
int PrintReference(const NamedProgram& p, std::uint64_t steps) {
  const Program program = p.make();
  std::printf("set cpu 11/03\nset cpu eis\n");
  for (const auto& [address, word] : program.words) std::printf("deposit %o %o\n", address, word);
  for (const char* r : {"r0", "r1", "r2", "r3", "r4", "r5", "sp"}) std::printf("deposit %s 0\n", r);
  std::printf("deposit psw %o\ndeposit pc %o\n", kPsw, program.start);
  if (steps > 0) std::printf("step %llu\n", static_cast<unsigned long long>(steps));
  for (const char* r : {"r0", "r1", "r2", "r3", "r4", "r5", "sp", "pc"}) std::printf("examine %s\n", r);
  std::printf("exit\n");
  return 0;
}

// breakpoints: that many breakpoints at addresses the program never
// reaches; watch: one write watchpoint on two bytes it never writes. Both
// measure what the debugger's checks cost while armed.
int RunMix(double seconds, int breakpoints, bool watch, long ticks) {
  auto m = Load(Mix());
  m->Port104 = kPort104AtReset;  // the program sets the fast clock itself

  constexpr int kSpeed = 1000;  // default speed: 1000 fast-clock steps per 10 ms tick
  RunControl rc;
  StartRunControl(rc);
  const Numbers numbers = MakeNumbers(16);
  ZirnaAccess access(*m, numbers);
  common::Debugger debugger(access);
  for (int i = 0; i < breakpoints; ++i) debugger.AddBreakpoint(std::to_string(0xFF00 + 2 * i));
  if (watch) debugger.AddWatchpoint("FFF0-FFF1:w");
  debugger.Arm(rc);
  std::uint64_t steps = 0;
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  const std::clock_t cpuStart = std::clock();
  double elapsed = 0;
  if (ticks > 0) {
    for (long i = 0; i < ticks; ++i) RunTick(*m, rc, kSpeed, &steps);
    elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  }
  while (ticks <= 0 && elapsed < seconds) {
    for (int i = 0; i < 1000; ++i) RunTick(*m, rc, kSpeed, &steps);
    elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  }
  const double cpu = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
  const std::uint16_t loops = ReadWordAt(*m, kCounter);
  std::printf("steps: %llu in %.2f s wall, %.2f s processor time (outer loops mod 65536: %u)\n",
              static_cast<unsigned long long>(steps), elapsed, cpu, loops);
  // Wall time counts what the machine really delivers; processor time
  // shows what this program costs when other work shares the cores.
  const double perWall = steps / elapsed, perCpu = steps / cpu;
  std::printf("steps per host second: %.0f (wall), %.0f (processor time)\n", perWall, perCpu);
  std::printf("ratio to real time (100000 steps/s): %.0fx (wall), %.0fx (processor time)\n", perWall / 100000.0,
              perCpu / 100000.0);
  return 0;
}

using common::MicrosecondsEach;

// The size of a save state (default RAM size, and the largest) and the time
// to make and to load one, in memory and through a file (with the save's
// flush to the disk).
int BenchState() {
  for (const std::uint16_t ramSize : {kDefaultRamSize, kMaxRamSize}) {
    auto m = std::make_unique<Machine>();
    SetRamEnd(*m, RamEndFor(ramSize));
    PowerOn(*m);
    RunCounters run;
    const std::vector<std::uint8_t> file = SaveState(*m, run);
    const double save = MicrosecondsEach([&] { return SaveState(*m, run).size(); });
    const double load = MicrosecondsEach([&] { return LoadState(*m, run, file, false).loaded; });
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("zirna-bench-" + std::to_string(::getpid()) + ".state");
    const double saveFile = MicrosecondsEach([&] { return SaveStateFile(*m, run, path).has_value(); });
    const double loadFile = MicrosecondsEach([&] { return LoadStateFile(*m, run, path, false).loaded; });
    std::filesystem::remove(path);
    std::printf("state (RAM %u bytes): %zu bytes; in memory save %.1f us, load %.1f us; file save %.1f us, "
                "load %.1f us\n",
                static_cast<unsigned>(ramSize), file.size(), save, load, saveFile, loadFile);
  }
  return 0;
}

int Usage() {
  std::fprintf(stderr,
               "usage: zirna-cpu-bench [SECONDS] [--breakpoints N] [--watch]\n"
               "       zirna-cpu-bench --ticks N [--breakpoints N] [--watch]\n"
               "       zirna-cpu-bench --program NAME [--steps N] [--single]\n"
               "       zirna-cpu-bench --reference NAME [--steps N]\n"
               "       zirna-cpu-bench --list\n"
               "       zirna-cpu-bench --state\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode, name;
  std::uint64_t steps = 100000000;
  bool single = false, watch = false;
  int breakpoints = 0;
  long ticks = 0;
  double seconds = 3.0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--program" || arg == "--reference") && i + 1 < argc) {
      mode = arg;
      name = argv[++i];
    } else if (arg == "--steps" && i + 1 < argc) {
      steps = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--single") {
      single = true;
    } else if (arg == "--state" && argc == 2) {
      return BenchState();
    } else if (arg == "--breakpoints" && i + 1 < argc) {
      breakpoints = std::atoi(argv[++i]);
    } else if (arg == "--ticks" && i + 1 < argc) {
      ticks = std::atol(argv[++i]);
      if (ticks <= 0) return Usage();
    } else if (arg == "--watch") {
      watch = true;
    } else if (arg == "--list") {
      for (const NamedProgram& p : kPrograms) std::printf("%s%s\n", p.name, p.reference ? " reference" : "");
      return 0;
    } else if (!arg.empty() && arg[0] != '-') {
      seconds = std::atof(arg.c_str());
      if (!(seconds > 0)) return Usage();
    } else {
      return Usage();
    }
  }
  if (mode.empty()) return RunMix(seconds, breakpoints, watch, ticks);
  const NamedProgram* p = Find(name);
  if (!p) return Usage();
  if (mode == "--program") return RunProgram(*p, steps, single);
  if (!p->reference) {
    std::fprintf(stderr, "%s uses the machine's own I/O and addressing; it has no reference run\n", p->name);
    return 2;
  }
  return PrintReference(*p, steps);
}
