#include "zirna/core/Cpu.h"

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

void FinishStep(Machine& m, std::uint16_t vector) {
  m.Regs[kPC] &= kWordMask;
  vector &= static_cast<std::uint16_t>(~kCheckTrace);
  // T is tested after the instruction: an RTI that sets T is traced at once,
  // an RTT is not; an instruction that traps anyway is not traced as well.
  if (vector == 0 && (m.PSW & kFlagT) && !m.TraceInhibit) vector = kVectorBreakpoint;
  if (vector != 0) TakeTrap(m, vector);
  m.TraceInhibit = false;
}

namespace {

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

namespace {

// CpuRun's loop; with kCount also the number of steps, kept in a host
// register and added to steps at the end.
template <bool kCount>
ZIRNA_HOT int RunLoop(Machine& m, int budget, std::uint64_t* steps) {
  std::uint16_t pc = m.Regs[kPC];  // PC, kept in a host register
  int spent = 0;
  std::uint64_t count = 0;
  detail::UsualStep usual(m);
  while (spent < budget) {
    detail::StepWith(m, pc, spent, usual, RunHandler);
    if constexpr (kCount) ++count;
  }
  if constexpr (kCount) *steps += count;
  return spent;
}

}  // namespace

int CpuRun(Machine& m, int budget) { return RunLoop<false>(m, budget, nullptr); }

int CpuRun(Machine& m, int budget, std::uint64_t& steps) { return RunLoop<true>(m, budget, &steps); }

int CpuRunToBreak(Machine& m, int budget, const std::uint64_t* breakMap, std::uint64_t* steps) {
  std::uint16_t pc = m.Regs[kPC];
  int spent = 0;
  std::uint64_t count = 0;
  detail::UsualStep usual(m);
  while (spent < budget) {
    detail::StepWith(m, pc, spent, usual, RunHandler);
    ++count;
    if (((breakMap[pc >> 6] >> (pc & 63)) & 1) != 0) break;
  }
  if (steps) *steps += count;
  return spent;
}

namespace {

// CpuRunToWatchHit's loop, with or without the breakpoints' map.
template <bool kBreak>
ZIRNA_HOT int RunToWatchHit(Machine& m, int budget, const std::uint64_t* breakMap, const bool* watchHit,
                            std::uint32_t* from, std::uint64_t* steps) {
  std::uint16_t pc = m.Regs[kPC];
  std::uint16_t before = pc;
  int spent = 0;
  std::uint64_t count = 0;
  detail::UsualStep usual(m);
  while (spent < budget) {
    before = pc;
    detail::StepWith(m, pc, spent, usual, RunHandler);
    ++count;
    // Only the out-of-line access paths set the flag.
    if (*watchHit) [[unlikely]] break;
    if constexpr (kBreak)
      if (((breakMap[pc >> 6] >> (pc & 63)) & 1) != 0) break;
  }
  *from = before;
  if (steps) *steps += count;
  return spent;
}

}  // namespace

int CpuRunToWatchHit(Machine& m, int budget, const std::uint64_t* breakMap, const bool* watchHit,
                     std::uint32_t* from, std::uint64_t* steps) {
  return breakMap ? RunToWatchHit<true>(m, budget, breakMap, watchHit, from, steps)
                  : RunToWatchHit<false>(m, budget, nullptr, watchHit, from, steps);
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
