// Kelvo's side of the shared debugger engine (common/debugger.h): the
// register and flag names of conditions, hexadecimal numbers, memory as the
// Hex Editor addresses it, the calls step over runs through, and the texts
// of a trace line.
//
// Names in conditions: $0-$31, PC, SS, US, IX, IY, IZ, SX, SY, SZ, UA, IA,
// IB, IE, PE, PD, TM, KY, F, and the flags NZ, C, NLZ, NUZ (1 when set) with
// Z, NC, LZ, UZ (1 when clear). Numbers are hexadecimal, plain or after
// "&H" or "0x". (EXPR) is the byte at linear address EXPR. Breakpoints and
// step targets compare with the 16-bit PC, as the "Breakpoint address" field
// does; watch ranges are linear addresses (bank * 0x10000 + offset), as the
// Hex Editor shows them. Watchpoints see the processor's data reads and
// writes of those bytes (kelvo/core/Watch.h): a write of the same value,
// a read; never a fetch.
#pragma once

#include <string>

#include "common/debugger.h"
#include "kelvo/core/Machine.h"

namespace kelvo {

class KelvoAccess final : public common::MachineAccess {
 public:
  explicit KelvoAccess(Machine& m) : m_(m) {}

  int RegisterIndex(std::string_view name) const override;
  std::int64_t RegisterValue(int index) const override;
  std::optional<std::int64_t> Number(std::string_view token) const override;
  std::int64_t Peek(std::uint32_t address) const override;
  std::uint8_t PeekByte(std::uint32_t address) const override;
  const std::uint8_t* WatchCell(std::uint32_t address) const override;
  bool CanObserveAccesses() const override { return true; }
  void ObserveAccesses(common::AccessObserver* observer,
                       const std::vector<std::pair<std::uint32_t, std::uint32_t>>& ranges) override;
  void TakeAccesses() override;
  bool RunsToWatchHits() const override { return true; }
  std::uint32_t Pc() const override { return m_.cpu.PC; }
  std::uint32_t Sp() const override { return m_.cpu.SS; }
  CallInfo CallAt() override;
  bool ReturnAt(std::uint32_t address) override;
  std::string TraceInstruction() override;
  std::string TraceRegisters() override;
  std::string FormatAddress(std::uint32_t address) const override;

 private:
  Machine& m_;
};

// The machine's memory at linear address without side effects: the I/O
// block's registers as the processor last wrote them.
std::uint8_t PeekLinear(Machine& m, std::uint32_t linear);

}  // namespace kelvo
