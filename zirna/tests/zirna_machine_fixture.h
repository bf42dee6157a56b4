// A machine for the processor tests: 2 KB of RAM, running with the fast
// clock, PC at the start of the RAM where the test places its code.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>

#include "zirna/core/Cpu.h"
#include "zirna/core/Def.h"

namespace zirna::test {

inline constexpr std::uint16_t kCode = 0x2000;
inline constexpr std::uint16_t kStack = 0x2700;

struct TestMachine {
  std::unique_ptr<Machine> owned = std::make_unique<Machine>();
  Machine& m = *owned;

  TestMachine() {
    SetRamEnd(m, 0x27FF);
    m.Port104 = kPortRun | kPortFastClock;
    m.Regs[kPC] = kCode;
    m.Regs[kSP] = kStack;
  }

  // Test set-up and inspection go straight to the storage, not through the
  // processor's read and write paths.
  void Poke(std::uint16_t address, std::initializer_list<std::uint16_t> words) {
    for (std::uint16_t w : words) {
      m.Memory[address] = static_cast<std::uint8_t>(w);
      m.Memory[address + 1] = static_cast<std::uint8_t>(w >> 8);
      address = static_cast<std::uint16_t>(address + 2);
    }
  }
  std::uint16_t Peek(std::uint16_t address) const {
    return static_cast<std::uint16_t>(m.Memory[address] | (m.Memory[address + 1] << 8));
  }
  // Places code at PC.
  void Code(std::initializer_list<std::uint16_t> words) { Poke(m.Regs[kPC], words); }
  int Step() { return CpuStep(m); }
  // Runs one instruction placed at PC.
  int Run(std::initializer_list<std::uint16_t> words) {
    Code(words);
    return Step();
  }
  // A trap vector pair in the ROM image.
  void Vector(std::uint16_t vector, std::uint16_t pc, std::uint16_t psw) { Poke(vector, {pc, psw}); }
};

}  // namespace zirna::test
