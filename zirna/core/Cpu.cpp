#include "zirna/core/Cpu.h"

#include <cstddef>
#include <cstring>

#include "zirna/core/Srcdst.h"

namespace zirna {

void TakeTrap(Machine& m, std::uint16_t vector) {
  m.AccessMask = kWordMask;
  AddressOf(m, kFieldPush);
  m.EffAddr &= kWordMask;
  WriteWord(MemWritePtr(m), m.PSW);
  AddressOf(m, kFieldPush);
  WriteWord(MemWritePtr(m), m.Regs[kPC]);
  const std::uint16_t pair = vector & kWordMask;
  m.Regs[kPC] = ReadWordAt(m, pair) & kWordMask;
  m.PSW = ReadWordAt(m, static_cast<std::uint16_t>(pair + 2));  // all 16 bits, the halt-mode bit included
}

namespace {

// The end of a step whose handler left PC (already stored) and the vector:
// clears bit 0 of PC, tests the trace trap, runs the trap sequence, clears
// TraceInhibit.
void FinishStep(Machine& m, std::uint16_t vector) {
  m.Regs[kPC] &= kWordMask;
  vector &= static_cast<std::uint16_t>(~kCheckTrace);
  // T is tested after the instruction: an RTI that sets T is traced at once,
  // an RTT is not; an instruction that traps anyway is not traced as well.
  if (vector == 0 && (m.PSW & kFlagT) && !m.TraceInhibit) vector = kVectorBreakpoint;
  if (vector != 0) TakeTrap(m, vector);
  m.TraceInhibit = false;
}

// Waiting, StepFlag, SlowNextStep, HaltRequest, Port104 and RamEnd: eight
// adjacent bytes of Machine, loaded at once by the step.
constexpr std::size_t kStepBlock = offsetof(Machine, Waiting);
static_assert(offsetof(Machine, StepFlag) == kStepBlock + 1 && offsetof(Machine, SlowNextStep) == kStepBlock + 2 &&
              offsetof(Machine, HaltRequest) == kStepBlock + 3 && offsetof(Machine, Port104) == kStepBlock + 4 &&
              offsetof(Machine, RamEnd) == kStepBlock + 6);
constexpr std::uint64_t kBlockFlags = 0xFFFFFFFFu;
constexpr std::uint64_t kBlockRun = std::uint64_t{kPortRun} << 32;
constexpr std::uint64_t kBlockFastClock = std::uint64_t{kPortFastClock} << 32;

// The handler of opcode from the step's own main table, inlined: a switch
// on the high byte.
#define ZIRNA_ENTRY(h) \
  case h: return MainEntry<ByMode, h>(m, opcode, pc);
#define ZIRNA_ROW(r)                                                                                       \
  ZIRNA_ENTRY(r + 0x0) ZIRNA_ENTRY(r + 0x1) ZIRNA_ENTRY(r + 0x2) ZIRNA_ENTRY(r + 0x3) ZIRNA_ENTRY(r + 0x4) \
  ZIRNA_ENTRY(r + 0x5) ZIRNA_ENTRY(r + 0x6) ZIRNA_ENTRY(r + 0x7) ZIRNA_ENTRY(r + 0x8) ZIRNA_ENTRY(r + 0x9) \
  ZIRNA_ENTRY(r + 0xA) ZIRNA_ENTRY(r + 0xB) ZIRNA_ENTRY(r + 0xC) ZIRNA_ENTRY(r + 0xD) ZIRNA_ENTRY(r + 0xE) \
  ZIRNA_ENTRY(r + 0xF)
ZIRNA_HOT Next RunHandler(Machine& m, unsigned opcode, std::uint16_t pc) {
  switch (opcode >> 8) {
    ZIRNA_ROW(0x00) ZIRNA_ROW(0x10) ZIRNA_ROW(0x20) ZIRNA_ROW(0x30)
    ZIRNA_ROW(0x40) ZIRNA_ROW(0x50) ZIRNA_ROW(0x60) ZIRNA_ROW(0x70)
    ZIRNA_ROW(0x80) ZIRNA_ROW(0x90) ZIRNA_ROW(0xA0) ZIRNA_ROW(0xB0)
    ZIRNA_ROW(0xC0) ZIRNA_ROW(0xD0) ZIRNA_ROW(0xE0) ZIRNA_ROW(0xF0)
    default: return Dispatch(kDecodeTables, m, opcode, pc);  // not reached: every high byte has its case
  }
}
#undef ZIRNA_ROW
#undef ZIRNA_ENTRY

}  // namespace

int StepInOrder(Machine& m, const DecodeTables& t) {
  int cost = (m.Port104 & kPortFastClock) ? 1 : 8;
  if (m.SlowNextStep) {
    cost *= 8;
    m.SlowNextStep = false;
  }
  if (m.MouseKey != 0 || m.PcKey != 0) m.Port104 |= kPortRun;  // a held key wakes a stopped processor
  if (!(m.Port104 & kPortRun)) return cost;                     // stopped
  if (m.HaltRequest) m.Waiting = false;
  if (m.StepFlag || (m.PSW & kHaltModeBit)) m.HaltRequest = false;  // discarded after "step" and in halt mode
  m.StepFlag = false;
  if (m.Waiting) return cost;
  if (m.HaltRequest) {
    m.Opcode = 0;  // HALT, with PC at the instruction not fetched
    m.HaltRequest = false;
  } else {
    m.AccessMask = kWordMask;
    AddressOf(m, kFieldFetch);
    m.Opcode = ReadWord(MemReadPtr(m));
  }
  const Next next = Dispatch(t, m, m.Opcode, m.Regs[kPC]);
  m.Regs[kPC] = next.pc;
  FinishStep(m, next.vector | kCheckTrace);
  return cost;
}

int CpuStepPlain(Machine& m) { return StepInOrder(m, kPlainDecodeTables); }

int CpuRun(Machine& m, int budget) {
  std::uint16_t pc = m.Regs[kPC];  // PC, kept in a host register
  int spent = 0;
  // The step block of the usual step and its cost: running, with the clock
  // of the latest block read.
  std::uint64_t usual = kBlockRun;
  int cost = 8;
  while (spent < budget) {
    std::uint64_t block;
    std::memcpy(&block, reinterpret_cast<const unsigned char*>(&m) + kStepBlock, sizeof block);
    if (((block & (kBlockFlags | kBlockRun | kBlockFastClock)) != usual) | ((m.PSW & kFlagT) != 0)) [[unlikely]] {
      if (((block & (kBlockFlags | kBlockRun)) != kBlockRun) | ((m.PSW & kFlagT) != 0)) {
        spent += StepInOrder(m, kDecodeTables);
        pc = m.Regs[kPC];
        continue;
      }
      usual = block & (kBlockRun | kBlockFastClock);  // only the clock is new
      cost = (block & kBlockFastClock) ? 1 : 8;
    }
    spent += cost;
    m.AccessMask = kWordMask;
    m.EffAddr = pc;
    const unsigned opcode = ReadWord(MemReadPtrAt(m, pc));
    m.Opcode = static_cast<std::uint16_t>(opcode);
    const Next next = RunHandler(m, opcode, static_cast<std::uint16_t>(pc + 2));
    pc = next.pc;
    m.Regs[kPC] = pc;
    // T was clear, and only the handlers that return kCheckTrace can set it.
    if ((next.vector | (pc & 1)) != 0) [[unlikely]] {
      FinishStep(m, next.vector);
      pc = m.Regs[kPC];
    } else {
      m.TraceInhibit = false;
    }
  }
  return spent;
}

void CpuReset(Machine& m) {
  m.Port104 = kPort104AtReset;
  m.TraceInhibit = false;
  m.Waiting = false;
  m.StepFlag = false;
  m.HaltRequest = false;
  m.SlowNextStep = true;
  m.SavedPC &= kWordMask;
  m.Regs[kPC] = ReadWordAt(m, 0x0000) & kWordMask;
  m.PSW = ReadWordAt(m, 0x0002);
}

}  // namespace zirna
