// Zirna's side of the shared debugger engine (common/debugger.h): register
// and flag names of conditions, numbers in the debug radix, memory and I/O
// words as the Hex Editor addresses them, the calls and traps step over runs
// through, and the texts of a trace line.
//
// Names in conditions: R0-R7, SP, PC, PSW and the flags N, Z, V, C, T (1
// when set). Numbers are digits of the debug radix, or hexadecimal after
// "0x". (EXPR) is the word at EXPR (bit 0 ignored), read without side
// effects. Watch ranges see the processor's data reads and writes (its
// immediate operands and index words are part of the instruction, not
// data): the RAM, the ROM, the display registers 0x0080-0x00FF, the
// keyboard word 0x0100, Port102 and Port104.
#pragma once

#include <string>

#include "common/debugger.h"
#include "zirna/core/Def.h"
#include "zirna/debug/Numbers.h"

namespace zirna {

class ZirnaAccess final : public common::MachineAccess {
 public:
  // numbers: the debugger's radix, read at every use.
  ZirnaAccess(Machine& m, const Numbers& numbers) : m_(m), numbers_(numbers) {}

  int RegisterIndex(std::string_view name) const override;
  std::int64_t RegisterValue(int index) const override;
  std::optional<std::int64_t> Number(std::string_view token) const override;
  std::int64_t Peek(std::uint32_t address) const override;
  std::uint8_t PeekByte(std::uint32_t address) const override;
  const std::uint8_t* WatchCell(std::uint32_t address) const override;
  bool CanObserveAccesses() const override { return true; }
  bool RunsToWatchHits() const override { return true; }
  void ObserveAccesses(common::AccessObserver* observer,
                       const std::vector<std::pair<std::uint32_t, std::uint32_t>>& ranges) override;
  std::uint32_t InstructionEnd(std::uint32_t address) override;
  std::uint32_t Pc() const override { return m_.Regs[kPC]; }
  std::uint32_t Sp() const override { return m_.Regs[kSP]; }
  CallInfo CallAt() override;
  bool ReturnAt(std::uint32_t address) override;
  std::string TraceInstruction() override;
  std::string TraceRegisters() override;
  std::string FormatAddress(std::uint32_t address) const override;

 private:
  Machine& m_;
  const Numbers& numbers_;
};

// JSR, EMT, TRAP, IOT and BPT: the instructions step over runs to their
// return.
bool IsCallOrTrap(std::uint16_t word);

}  // namespace zirna
