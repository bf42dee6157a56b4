// The whole state of Zirna's processor and its address map.
//
// The address space is a flat 64 KB with no memory management and no bus
// errors: every address reads as something and every write lands somewhere.
//
//   0x0000-0x1FFF  ROM image (writes dropped)
//   0x0080-0x00FF  display registers: writes go to DisplayMemory, reads see
//                  the ROM image underneath
//   0x0100         keyboard word (read only)
//   0x0102         Port102 (write only; reads give 0)
//   0x0104         Port104 (bit 10 the processor runs, bit 11 fast clock)
//   0x2000-RamEnd  RAM
//   above RamEnd   nothing: reads give 0, writes are dropped
//
// Every access of the processor, the disassembler and the debugger goes
// through MemReadPtr / MemWritePtr, which translate EffAddr into the storage
// that the access sees. A word access reads or writes the two bytes at the
// returned storage, low byte first (ReadWord / WriteWord); a byte access the
// one byte. While the debugger watches memory (Observer set) every access
// from the lowest watched address up takes the out-of-line rules, which
// report it.
//
// The storage of the 16-bit registers is read byte-wise through pointers, so
// the host must be little-endian (the low byte of a uint16_t comes first).
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

#include "common/run_control.h"
#include "zirna/core/Keyboard.h"

// The memory and operand helpers that run for nearly every instruction are
// always inlined into the handlers.
#define ZIRNA_HOT inline __attribute__((always_inline))

namespace zirna {

static_assert(std::endian::native == std::endian::little, "the register storage assumes a little-endian host");

inline constexpr int kSP = 6;  // R6
inline constexpr int kPC = 7;  // R7

// PSW bits.
inline constexpr std::uint16_t kFlagC = 0x0001;
inline constexpr std::uint16_t kFlagV = 0x0002;
inline constexpr std::uint16_t kFlagZ = 0x0004;
inline constexpr std::uint16_t kFlagN = 0x0008;
inline constexpr std::uint16_t kFlagT = 0x0010;
inline constexpr std::uint16_t kHaltModeBit = 0x0100;

// Port104 bits.
inline constexpr std::uint16_t kPortRun = 0x0400;
inline constexpr std::uint16_t kPortFastClock = 0x0800;
inline constexpr std::uint16_t kPort104AtReset = 0x0500;  // running, slow clock

// AccessMask values.
inline constexpr std::uint16_t kWordMask = 0xFFFE;
inline constexpr std::uint16_t kByteMask = 0xFFFF;

inline constexpr std::uint16_t kRomEnd = 0x1FFF;
inline constexpr std::uint16_t kRamStart = 0x2000;
inline constexpr std::uint32_t kMemorySize = 0xE000;  // addresses 0x0000-0xDFFF
inline constexpr std::uint16_t kDisplayStart = 0x0080;
inline constexpr std::uint32_t kDisplaySize = 128;  // addresses 0x0080-0x00FF
inline constexpr std::uint16_t kKeyboardAddress = 0x0100;
inline constexpr std::uint16_t kPort102Address = 0x0102;
inline constexpr std::uint16_t kPort104Address = 0x0104;
inline constexpr std::uint16_t kMinRamEnd = 0x27FF;  // 2 KB of RAM
inline constexpr std::uint16_t kMaxRamEnd = 0xDFFF;  // 48 KB of RAM

// A word access through an odd SP or PC covers bytes A and A+1 of the
// storage that A translates to. At the last byte of a storage area (a word
// at 0xDFFF when RamEnd is 0xDFFF, a word written at 0x00FF) byte A+1 lies
// past the area, so Memory and DisplayMemory each carry one guard byte after
// their last byte. The guard byte behaves like the byte past RamEnd in a
// smaller RAM: a word write at the last byte stores its high byte there, a
// word read at the last byte gets it back (0 until written), and nothing
// else can see it: no byte address reaches it, the display ignores it and it
// is never saved.
inline constexpr std::uint32_t kGuardBytes = 1;

struct Machine {
  // Processor registers.
  std::array<std::uint16_t, 8> Regs{};  // R0-R5, SP, PC

  // Waiting to RamEnd: the eight bytes that the step tests together
  // (adjacent on purpose, see CpuStep in Cpu.h). None of them changes in
  // the usual step: a load of bytes that were just stored in smaller pieces
  // would have to wait for the stores.
  bool Waiting = false;       // WAIT: nothing runs until a halt request
  bool StepFlag = false;      // "step": the next step discards a halt request
  bool SlowNextStep = false;  // reset, RESET: the next step costs 8 times as much
  bool HaltRequest = false;   // front-panel key 76: the next step runs HALT
  std::uint16_t Port104 = 0;  // bit 10 the processor runs, bit 11 fast clock
  std::uint16_t RamEnd = kMinRamEnd;  // last RAM address, 0x27FF-0xDFFF (set with SetRamEnd)
  // RamEnd + 1: reads below it (but the I/O words) and writes from
  // kRamStart below it reach Memory at once. While Observer is set, no
  // higher than the byte before WatchFrom, so that every access of a
  // watched byte takes the rules. A value below RamEnd + 1 is only slower.
  std::uint16_t DirectEnd = kMinRamEnd + 1;

  std::uint16_t PSW = 0;
  std::uint16_t SavedPC = 0;   // PC saved when halt mode is entered
  std::uint16_t SavedPSW = 0;  // PSW saved when halt mode is entered
  std::uint16_t Opcode = 0;
  std::uint16_t EffAddr = 0;
  std::uint16_t AccessMask = kWordMask;
  bool TraceInhibit = false;  // RTT: no trace trap after this instruction

  // Held keys (see Keyboard.h).
  std::uint8_t MouseKey = 0;
  std::uint8_t PcKey = 0;

  // Machine registers.
  std::uint16_t KeyPortValue = 0;  // recomputed at every read of 0x0100
  std::uint16_t Port102 = 0;
  std::uint16_t ZeroWord = 0;         // what unmapped addresses read as; never written by the processor
  std::uint16_t WriteSink = 0;        // swallows writes to read-only and unmapped addresses
  // The debugger's watchpoints (SetAccessObserver): the processor's
  // accesses from WatchFrom up are reported here.
  common::AccessObserver* Observer = nullptr;
  std::uint16_t WatchFrom = 0;  // the lowest address watched

  // Addresses 0x0000-0xDFFF, then the guard byte.
  std::array<std::uint8_t, kMemorySize + kGuardBytes> Memory{};
  // What the processor wrote to 0x0080-0x00FF, then the guard byte.
  std::array<std::uint8_t, kDisplaySize + kGuardBytes> DisplayMemory{};

  // The whole state, field by field.
  friend bool operator==(const Machine&, const Machine&) = default;
};

inline constexpr bool IsRomAddress(std::uint16_t address) { return address <= kRomEnd; }
inline constexpr bool IsRamAddress(const Machine& m, std::uint16_t address) {
  return address >= kRamStart && address <= m.RamEnd;
}

inline std::uint8_t* AsBytes(std::uint16_t& word) { return reinterpret_cast<std::uint8_t*>(&word); }

// The size of the RAM: RamEnd and DirectEnd.
inline void SetRamEnd(Machine& m, std::uint16_t end) {
  m.RamEnd = end;
  m.DirectEnd = static_cast<std::uint16_t>(end + 1);
  // A word access at the byte before WatchFrom covers it too.
  if (m.Observer) m.DirectEnd = std::min<std::uint16_t>(m.DirectEnd, m.WatchFrom > 0 ? m.WatchFrom - 1 : 0);
}

// Sets (or, with null, clears) the observer the rules report every access
// from address from on to: a word access as two bytes, a byte access as
// one. The accesses below it keep their fast path.
inline void SetAccessObserver(Machine& m, common::AccessObserver* observer, std::uint16_t from = 0) {
  m.Observer = observer;
  m.WatchFrom = observer ? from : 0;
  SetRamEnd(m, m.RamEnd);
}
// The rules take more than the watched accesses (the I/O words, the
// addresses past RamEnd): those below WatchFrom (but a word's that covers
// it) go unreported.
inline void ReportAccess(Machine& m, std::uint16_t a, const std::uint8_t* p, bool write) {
  if (m.Observer && a + 1 >= m.WatchFrom) [[unlikely]]
    m.Observer->Access(a, p, m.AccessMask == kByteMask ? 1 : 2, write);
}

// The storage that a read of address a sees, by the rules in order: the
// RAM, the ROM (display area included) but 0x0100-0x0107, the keyboard word
// (recomputed from the held keys), Port104, else ZeroWord.
inline std::uint8_t* ReadRuleCell(Machine& m, std::uint16_t a) {
  if (IsRamAddress(m, a)) return &m.Memory[a];
  if (a <= kRomEnd && (a < kKeyboardAddress || a >= 0x0108)) return &m.Memory[a];
  if (a == kKeyboardAddress) {
    m.KeyPortValue = KeyboardWord(m.MouseKey, m.PcKey);
    return AsBytes(m.KeyPortValue);
  }
  if (a == kPort104Address) return AsBytes(m.Port104);
  return AsBytes(m.ZeroWord);
}
[[gnu::noinline]] inline std::uint8_t* MemReadPtrRules(Machine& m, std::uint16_t a) {
  std::uint8_t* p = ReadRuleCell(m, a);
  ReportAccess(m, a, p, false);
  return p;
}
ZIRNA_HOT std::uint8_t* MemReadPtrAt(Machine& m, std::uint16_t a) {
  // Every address up to RamEnd (which lies above the ROM) but the I/O words
  // 0x0100-0x0107 reads Memory: one test for nearly every read.
  if (a < m.DirectEnd && static_cast<std::uint16_t>(a - kKeyboardAddress) >= 8) [[likely]]
    return &m.Memory[a];
  return MemReadPtrRules(m, a);
}

// The storage that a write of address a changes: the RAM, the display
// registers, Port102, Port104, else WriteSink.
inline std::uint8_t* WriteRuleCell(Machine& m, std::uint16_t a) {
  if (IsRamAddress(m, a)) return &m.Memory[a];
  if (a >= kDisplayStart && a < kDisplayStart + kDisplaySize) return &m.DisplayMemory[a - kDisplayStart];
  if (a == kPort102Address) return AsBytes(m.Port102);
  if (a == kPort104Address) return AsBytes(m.Port104);
  return AsBytes(m.WriteSink);
}
[[gnu::noinline]] inline std::uint8_t* MemWritePtrRules(Machine& m, std::uint16_t a) {
  std::uint8_t* p = WriteRuleCell(m, a);
  ReportAccess(m, a, p, true);
  return p;
}
ZIRNA_HOT std::uint8_t* MemWritePtrAt(Machine& m, std::uint16_t a) {
  if (a >= kRamStart && a < m.DirectEnd) [[likely]]
    return &m.Memory[a];
  return MemWritePtrRules(m, a);
}

// The same for EffAddr, the address every access of the processor goes
// through.
inline std::uint8_t* MemReadPtr(Machine& m) { return MemReadPtrAt(m, m.EffAddr); }
inline std::uint8_t* MemWritePtr(Machine& m) { return MemWritePtrAt(m, m.EffAddr); }

ZIRNA_HOT std::uint16_t ReadWord(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
ZIRNA_HOT void WriteWord(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

// A word read of address through the processor's read path: EffAddr is left
// at address.
inline std::uint16_t ReadWordAt(Machine& m, std::uint16_t address) {
  m.EffAddr = address;
  return ReadWord(MemReadPtr(m));
}

// A word write of address through the processor's write path.
inline void WriteWordAt(Machine& m, std::uint16_t address, std::uint16_t value) {
  m.EffAddr = address;
  WriteWord(MemWritePtr(m), value);
}

}  // namespace zirna
