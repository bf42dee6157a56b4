// Processor benchmark: a mix of instructions (every addressing mode,
// arithmetic and logic in word and byte forms, branches, subroutine calls,
// a trap, MUL/DIV/ASH) run headless with the fast clock, through the same
// run loop the program uses. Prints steps per host second and the ratio to
// the machine's real speed (100,000 steps per second with the fast clock and
// the default speed setting).
//
//   zirna-cpu-bench [SECONDS]   (default 3)
#include <chrono>
#include <cstdint>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <vector>

#include "zirna/core/Cpu.h"
#include "zirna/core/Def.h"
#include "zirna/core/RunLoop.h"

namespace {

using namespace zirna;

// Places words at an address and works out branch offsets.
struct Code {
  Machine& m;
  std::uint16_t at;
  void Emit(std::initializer_list<std::uint16_t> words) {
    for (std::uint16_t w : words) {
      m.Memory[at] = static_cast<std::uint8_t>(w);
      m.Memory[at + 1] = static_cast<std::uint8_t>(w >> 8);
      at = static_cast<std::uint16_t>(at + 2);
    }
  }
  // A branch (opcode with offset 0) back to target.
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

constexpr std::uint16_t kMain = 0x0200, kEmtHandler = 0x0300, kSub = 0x0400;
constexpr std::uint16_t kCounter = 0x2200, kData = 0x2100;

void LoadProgram(Machine& m) {
  Code vectors{m, 0};
  vectors.Emit({kMain, 0});
  Code emtVector{m, 030};
  emtVector.Emit({kEmtHandler, 0});

  Code c{m, kMain};
  c.Emit({012737, 0x0C00, 0x0104});  // MOV #0x0C00,@#0x0104  fast clock
  c.Emit({012706, 0x2400});          // MOV #0x2400,SP
  const std::uint16_t loop = c.at;
  c.Emit({005237, kCounter});        // INC @#counter
  c.Emit({012700, kData});           // MOV #data,R0
  c.Emit({012701, 10});              // MOV #10,R1
  const std::uint16_t inner = c.at;
  c.Emit({012002});                  // MOV (R0)+,R2
  c.Emit({060203});                  // ADD R2,R3
  c.Emit({0111004});                  // MOVB (R0),R4
  c.Emit({020427, 5});               // CMP R4,#5
  c.Emit({003401});                  // BLE .+4
  c.Emit({005205});                  // INC R5
  c.Emit({010346});                  // MOV R3,-(SP)
  c.Emit({012660, 2});               // MOV (SP)+,2(R0)
  c.Emit({005750});                  // TST @-(R0)
  c.Emit({005720});                  // TST (R0)+
  c.Emit({0105770, 2});               // TSTB @2(R0)
  c.Emit({016702, c.Relative(kCounter)});  // MOV counter,R2 (PC-relative)
  c.Emit({070201});                  // MUL R1,R2
  c.Emit({072427, 0177776});         // ASH #-2,R4
  c.Emit({071427, 3});               // DIV #3,R4
  c.Emit({074105});                  // XOR R1,R5
  c.Emit({006302});                  // ASL R2
  c.Emit({006003});                  // ROR R3
  c.Emit({000304});                  // SWAB R4
  c.Emit({0103001});                  // BCC .+4
  c.Emit({000240});                  // NOP
  c.Emit({0105737, kData});           // TSTB @#data
  c.Emit({0150337, kData + 0x20});    // BISB R3,@#data+0x20
  c.Emit({004737, kSub});            // JSR PC,@#sub
  c.Emit({0104000});                  // EMT 0
  c.SobTo(1, inner);                 // SOB R1,inner
  c.BranchTo(000400, loop);          // BR loop

  Code e{m, kEmtHandler};
  e.Emit({005037, kCounter + 2});    // CLR @#counter+2
  e.Emit({000002});                  // RTI

  Code s{m, kSub};
  s.Emit({005505});                  // ADC R5
  s.Emit({005605});                  // SBC R5
  s.Emit({005402});                  // NEG R2
  s.Emit({005103});                  // COM R3
  s.Emit({016004, 2});               // MOV 2(R0),R4
  s.Emit({040204});                  // BIC R2,R4
  s.Emit({000207});                  // RTS PC
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
  auto m = std::make_unique<Machine>();
  m->RamEnd = 0x27FF;
  LoadProgram(*m);
  CpuReset(*m);

  constexpr int kSpeed = 1000;  // default speed: 1000 fast-clock steps per 10 ms tick
  RunControl rc;
  StartRunControl(rc);
  std::uint64_t steps = 0;
  auto step = [&] {
    ++steps;
    return CpuStep(*m);
  };
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  const std::clock_t cpuStart = std::clock();
  double elapsed = 0;
  while (elapsed < seconds) {
    for (int i = 0; i < 1000; ++i) RunTick(*m, rc, kSpeed, step);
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
