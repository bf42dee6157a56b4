// A tiny image builder for the processor tests: machine code is written by
// hand as bytes into the images (through the read cells, so ROM regions are
// patched too) and run through the public CpuStep path.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

#include "kelvo/core/Cpu.h"
#include "kelvo/core/Def.h"
#include "kelvo/core/Machine.h"

namespace kelvo::test {

// Narrow code lives in region 1 (bank 0, from 0x0C00); wide code in region 0.
inline constexpr std::uint16_t kCode = 0x1000;
// Data lives in the RAM of bank 1 (0x6000-0xFFFF of bank 1).
inline constexpr std::uint16_t kData = 0x7000;
// UA with the stack, IX and IZ banks all 1 (RAM) and the code bank 0.
inline constexpr std::uint8_t kDataBanksInRam = 0x54;

inline void Poke(Machine& m, std::uint32_t linear, std::uint8_t v) { *MemReadPtr(m, linear) = v; }
inline std::uint8_t Peek(Machine& m, std::uint32_t linear) { return *MemReadPtr(m, linear); }

// Bytes at consecutive narrow addresses.
inline void PokeBytes(Machine& m, std::uint32_t linear, std::span<const std::uint8_t> bytes) {
  for (std::uint8_t b : bytes) Poke(m, linear++, b);
}
inline void PokeBytes(Machine& m, std::uint32_t linear, std::initializer_list<std::uint8_t> bytes) {
  PokeBytes(m, linear, std::span<const std::uint8_t>(bytes.begin(), bytes.size()));
}

// Bytes packed two per address (low byte first) into the wide region 0.
inline void PokeWide(Machine& m, std::uint16_t address, std::initializer_list<std::uint8_t> bytes) {
  int i = 0;
  for (std::uint8_t b : bytes) {
    MemReadPtr(m, address + i / 2)[i % 2] = b;
    ++i;
  }
}

// A machine with narrow code at kCode (bank 0) and its data banks in RAM.
struct Rig {
  Machine m;
  explicit Rig(std::initializer_list<std::uint8_t> code = {}) {
    m.cpu.UA = kDataBanksInRam;
    m.cpu.CodeBank = kDataBanksInRam;
    m.cpu.PC = kCode;
    m.cpu.SS = 0xF000;
    m.cpu.US = 0xE000;
    PokeBytes(m, kCode, code);
  }
  Cpu& cpu() { return m.cpu; }
  int Step() { return CpuStep(m); }
  // Data bytes in bank 1.
  std::uint8_t Data(std::uint16_t offset) { return Peek(m, 0x10000u | offset); }
  void SetData(std::uint16_t offset, std::initializer_list<std::uint8_t> bytes) {
    PokeBytes(m, 0x10000u | offset, bytes);
  }
};

}  // namespace kelvo::test
