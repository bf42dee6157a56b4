// Speed of the Kelvo machine, headless.
//
//   kelvo-bench [cpu|slice|all] [SECONDS]
//   kelvo-bench slice-break4|slice-watch [SECONDS]
//   kelvo-bench cpu --steps N | slice --ticks N
//   kelvo-bench state
//
// cpu:   the processor alone (its run of steps, CpuRun) on a fixed instruction mix:
//        binary and BCD arithmetic, word and multi-byte forms, shifts, indexed
//        memory, stacks, calls and jumps, one part in the 16-bit wide region
//        and one in the 8-bit narrow region.
// slice: the same program through full run-slice ticks with every source
//        active: the LCD timer running with interrupt 1 enabled, the periodic
//        source raising interrupt 8 256 times a second, the serial port
//        configured at 9600 baud receiving a byte stream and echoing it from
//        the interrupt 16 handler, and the one-second clock.
// slice-break4, slice-watch: the slice with the debugger's checks armed:
//        four breakpoints the program never reaches, or one write
//        watchpoint on two bytes it never writes.
//
// state: the size of a save state of the machine running the slice's
//        program, and the time to make and to load one, in memory and
//        through a file (with the save's flush to the disk).
//
// Prints emulated cycles per host second, the ratio to real time at 910 kHz,
// and how many heap allocations happened inside the measured loop. With
// --steps or --ticks the run has a fixed length instead of a fixed time (for
// a profiler: the measured loops are the functions CpuSteps and SliceTicks).
#include <algorithm>
#include <atomic>
#include <climits>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <vector>

#include <unistd.h>
#include <initializer_list>
#include <new>
#include <string>

#include "common/bench_clock.h"
#include "kelvo/core/Cpu.h"
#include "kelvo/core/State.h"
#include "kelvo/core/Def.h"
#include "kelvo/core/Port.h"
#include "kelvo/core/RunSlice.h"
#include "kelvo/debug/DebugAccess.h"

namespace {

std::atomic<long> g_allocations{0};

}  // namespace

void* operator new(std::size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using kelvo::Machine;
using Clock = std::chrono::steady_clock;

void Narrow(Machine& m, std::uint16_t at, std::initializer_list<std::uint8_t> bytes) {
  for (std::uint8_t b : bytes) *kelvo::MemReadPtr(m, at++) = b;
}

// Bytes two per address into the wide region 0 (low byte first).
void Wide(Machine& m, std::uint16_t at, std::initializer_list<std::uint8_t> bytes) {
  int i = 0;
  for (std::uint8_t b : bytes) kelvo::MemReadPtr(m, static_cast<std::uint32_t>(at + i / 2))[i % 2] = b, ++i;
}

void LoadProgram(Machine& m) {
  // Wide part, from the reset address.
  Wide(m, 0x0000, {
                      0x48, 0x05, 0x01, 0x00,  // ad $5,&H01 (+ pad)
                      0x8A, 0x24,              // adbw $4,$sy
                      0x28, 0x07,              // ld $7,(ix+$sx)
                      0x20, 0x08,              // st $8,(ix+$sx)
                      0x26, 0x05,              // phs $5
                      0x2E, 0x06,              // pps $6
                      0x1B, 0x09,              // cmp $9
                      0x42, 0x0A, 0x55, 0x00,  // ld $10,&H55 (+ pad)
                      0x37, 0x00, 0x00, 0x10,  // jp &H1000 (opcode, low)(pad, high)
                  });
  // Interrupt vectors (wide): rtni, and for interrupt 16 a jump to its handler.
  for (std::uint16_t v : {0x32, 0x42, 0x52, 0x62}) Wide(m, v, {0xFD, 0x00});
  Wide(m, 0x72, {0x37, 0x00, 0x00, 0x13});
  // Narrow part.
  Narrow(m, 0x1000, {
                        0x48, 0x05, 0x01,  // ad $5,&H01
                        0x4A, 0x06, 0x01,  // adb $6,&H01
                        0x88, 0x24,        // adw $4,$sy
                        0x8A, 0x44,        // adbw $4,$sz
                        0xC8, 0x68, 0x4C,  // adbm $8,$12,3
                        0xCC, 0x68, 0x4C,  // anm $8,$12,3
                        0x1A, 0x0B,        // did $11
                        0x98, 0x2C,        // rouw $12
                        0x60, 0x07, 0x10,  // st $7,(ix+&H10)
                        0x28, 0x07,        // ld $7,(ix+$sx)
                        0x3C, 0x07,        // ad (ix+$sx),$7
                        0xA0, 0x09,        // stw $9,(ix+$sx)
                        0xA8, 0x09,        // ldw $9,(ix+$sx)
                        0xE0, 0x0A, 0x40,  // stm $10,(ix+$sx),3
                        0xE8, 0x0A, 0x40,  // ldm $10,(ix+$sx),3
                        0x26, 0x05,        // phs $5
                        0x2E, 0x05,        // pps $5
                        0xA6, 0x0A,        // phsw $10
                        0xAE, 0x0A,        // ppsw $10
                        0x77, 0x00, 0x12,  // cal &H1200
                        0x48, 0x0F, 0x01,  // ad $15,&H01
                        0xB4, 0x03,        // jr nz, over the nops
                        0xF8, 0xF8,        // nop nop
                        0x52, 0x41,        // stl &H41
                        0x37, 0x00, 0x00,  // jp &H0000
                    });
  Narrow(m, 0x1200, {0x18, 0x05, 0x1A, 0x25, 0xF7});  // rod $5; diu $5; rtn
  // Interrupt 16: read the received byte (bank 3 through UA) and echo it.
  Narrow(m, 0x1300, {
                        0x1E, 0x7E,        // gst $30,ua
                        0x56, 0x60, 0x34,  // pst ua,&H34 (pointer bank 3: the I/O block)
                        0x11, 0x7D, 0x1A,  // ld $29,($26)  (0x30002: received byte)
                        0x10, 0x7D, 0x18,  // st $29,($24)  (0x30003: send it)
                        0x16, 0x7E,        // pst ua,$30
                        0xFD,              // rtni
                    });
}

void PrepareMachine(Machine& m) {
  LoadProgram(m);
  kelvo::MachineStart(m);
  kelvo::Cpu& c = m.cpu;
  c.UA = c.CodeBank = 0x54;  // stacks, IX and IZ in the RAM of bank 1
  c.SS = 0xF000;
  c.US = 0xE000;
  c.IX = 0x7000;
  c.IZ = 0x7100;
  c.SX = 1, c.SY = 2, c.SZ = 3;
  c.R[1] = 0x10;
  c.R[24] = 0x03, c.R[25] = 0x00;  // pair 24: serial register 3
  c.R[26] = 0x02, c.R[27] = 0x00;  // pair 26: serial register 2
  m.lcd.LcdControl = 0x83;         // LCD enabled: transfers are taken
}

// A serial partner that always has a byte and swallows what it gets.
struct Chatter : kelvo::SerialEndpoint {
  std::uint8_t next = 0;
  long received = 0;
  int CommGetByte() override { return next++; }
  void CommPutByte(std::uint8_t) override { ++received; }
};

// Processor time of this process (the machine is shared; wall time alone
// would measure the other processes too).
double CpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

struct Result {
  double seconds = 0;      // wall time
  double cpuSeconds = 0;   // processor time
  std::uint64_t cycles = 0;
  std::uint64_t steps = 0;
  long allocations = 0;
};

void Report(const char* name, const Result& r) {
  const double cps = static_cast<double>(r.cycles) / r.cpuSeconds;
  const double wall = static_cast<double>(r.cycles) / r.seconds;
  std::printf("%-5s %11.0f cycles per processor second = %6.1f x real time at 910 kHz "
              "(wall clock: %6.1f x); %llu steps, %5.1f M steps/s, %.1f cycles/step; allocations in the loop: %ld\n",
              name, cps, cps / 910000.0, wall / 910000.0, static_cast<unsigned long long>(r.steps),
              static_cast<double>(r.steps) / r.cpuSeconds / 1e6,
              static_cast<double>(r.cycles) / static_cast<double>(r.steps), r.allocations);
}

// The measured loops, out of line so that a profiler sees them.
// The processor's run of steps (CpuRun, as the run slice runs it), ended by
// the step count.
[[gnu::noinline]] std::uint64_t CpuSteps(Machine& m, long steps) {
  std::uint64_t cycles = 0;
  while (steps > 0) {
    const auto n = static_cast<std::uint32_t>(std::min<long>(steps, 1000000));
    const kelvo::CpuRunResult r =
        kelvo::CpuRun(m, INT32_MAX, [n](const Machine&, std::uint32_t done) { return done == n; });
    cycles += static_cast<std::uint64_t>(INT32_MAX - r.left);
    steps -= r.steps;
  }
  return cycles;
}
[[gnu::noinline]] void SliceTicks(Machine& m, long ticks, long& tickCount) {
  for (long i = 0; i < ticks; ++i) {
    kelvo::RunTick(m);
    if (++tickCount % m.run.TicksPerSecond == 0) kelvo::OnSecTimer(m);
  }
}

// seconds: run for that much processor time; count > 0: run that many
// steps instead.
Result BenchCpu(double seconds, long count) {
  Machine m;
  PrepareMachine(m);
  Result r;
  const long before = g_allocations.load();
  const auto start = Clock::now();
  const double cpuStart = CpuSeconds();
  const long chunk = count > 0 ? count : 1000000;
  do {
    r.cycles += CpuSteps(m, chunk);
    r.steps += static_cast<std::uint64_t>(chunk);
    r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    r.cpuSeconds = CpuSeconds() - cpuStart;
  } while (count <= 0 && r.cpuSeconds < seconds);
  r.allocations = g_allocations.load() - before;
  return r;
}

// seconds: run for that much processor time; count > 0: run that many ticks
// instead.
Result BenchSlice(double seconds, long count, int breakpoints = 0, bool watch = false) {
  Machine m;
  PrepareMachine(m);
  kelvo::KelvoAccess access(m);
  common::Debugger debugger(access);
  for (int i = 0; i < breakpoints; ++i) debugger.AddBreakpoint(std::to_string(0xFFF0 + i));
  if (watch) debugger.AddWatchpoint("1FFF0-1FFF1:w");
  debugger.Arm(m.run);
  Chatter chatter;
  m.line.endpoint = &chatter;
  m.cpu.IE = 0xC8;            // interrupts 1, 8 and 16
  m.cpu.IA = 0x00;            // periodic source at 256 Hz
  m.lcd.LcdControl = 0xC3;    // LCD timer running
  m.port.IoWrite = {0x1C, 0x03, 0x01, 0, 0, 0, 0, 0};  // 9600 baud, 9 bits, both directions, receive line
  m.port.BitTime = kelvo::kBaudBitTimes[0];
  m.port.FrameBits = 9;
  Result r;
  long ticks = 0;
  const long before = g_allocations.load();
  const auto start = Clock::now();
  const double cpuStart = CpuSeconds();
  do {
    SliceTicks(m, count > 0 ? count : 1000, ticks);
    r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    r.cpuSeconds = CpuSeconds() - cpuStart;
  } while (count <= 0 && r.cpuSeconds < seconds);
  r.allocations = g_allocations.load() - before;
  r.cycles = m.run.cyclesRun;
  r.steps = m.run.stepsRun;
  std::printf("slice: %ld ticks, %ld bytes echoed, interrupts in service now 0x%02X\n", ticks, chatter.received,
              m.cpu.InService);
  return r;
}

using common::MicrosecondsEach;

int BenchState() {
  auto m = std::make_unique<kelvo::Machine>();
  kelvo::MachineStart(*m);
  for (int i = 0; i < 100; ++i) kelvo::RunTick(*m);
  const std::vector<std::uint8_t> file = kelvo::SaveState(*m);
  const double save = MicrosecondsEach([&] { return kelvo::SaveState(*m).size(); });
  const double load = MicrosecondsEach([&] { return kelvo::LoadState(*m, file, false).loaded; });
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("kelvo-bench-" + std::to_string(::getpid()) + ".state");
  const double saveFile = MicrosecondsEach([&] { return kelvo::SaveStateFile(*m, path).has_value(); });
  const double loadFile = MicrosecondsEach([&] { return kelvo::LoadStateFile(*m, path, false).loaded; });
  std::filesystem::remove(path);
  std::printf("state: %zu bytes; in memory save %.1f us, load %.1f us; file save %.1f us, load %.1f us\n",
              file.size(), save, load, saveFile, loadFile);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "all";
  if (what == "state" && argc == 2) return BenchState();
  const std::string option = argc > 2 ? argv[2] : "";
  double seconds = 3.0;
  long count = 0;
  if ((what == "slice-break4" || what == "slice-watch") && argc <= 3) {
    if (argc == 3) seconds = std::atof(argv[2]);
    Report(what.c_str(), BenchSlice(seconds, 0, what == "slice-break4" ? 4 : 0, what == "slice-watch"));
    return 0;
  }
  bool ok = (what == "cpu" || what == "slice" || what == "all") && argc <= 4;
  if (option == "--steps" || option == "--ticks") {
    ok = ok && option == (what == "cpu" ? "--steps" : "--ticks") && what != "all" && argc == 4;
    if (ok) count = std::atol(argv[3]);
    ok = ok && count > 0;
  } else if (!option.empty()) {
    seconds = std::atof(option.c_str());
    ok = ok && argc == 3 && seconds > 0;
  }
  if (!ok) {
    std::fprintf(stderr,
                 "usage: kelvo-bench [cpu|slice|all] [SECONDS]\n"
                 "       kelvo-bench slice-break4|slice-watch [SECONDS]\n"
                 "       kelvo-bench cpu --steps N | slice --ticks N\n"
                 "       kelvo-bench state\n");
    return 2;
  }
  if (what != "slice") Report("cpu", BenchCpu(seconds, count));
  if (what != "cpu") Report("slice", BenchSlice(seconds, count));
  return 0;
}
