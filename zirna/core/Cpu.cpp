#include "zirna/core/Cpu.h"

#include <cstddef>
#include <cstring>

#include "zirna/core/Decoder.h"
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

enum class Next { Nothing, Halt, Fetch };

// Waiting, StepFlag, SlowNextStep, HaltRequest, MouseKey and PcKey are
// adjacent bytes of Machine: the step tests them with one load.
constexpr std::size_t kPendingFirst = offsetof(Machine, Waiting);
constexpr std::size_t kPendingBytes = offsetof(Machine, PcKey) + 1 - kPendingFirst;
static_assert(kPendingBytes == 6 && offsetof(Machine, StepFlag) == kPendingFirst + 1 &&
              offsetof(Machine, SlowNextStep) == kPendingFirst + 2 && offsetof(Machine, HaltRequest) == kPendingFirst + 3 &&
              offsetof(Machine, MouseKey) == kPendingFirst + 4);

// Anything that takes the step off its usual path: a slowed step, a held
// key, a stopped or waiting processor, a halt request, a "step" just run.
bool Unusual(const Machine& m) {
  const unsigned char* pending = reinterpret_cast<const unsigned char*>(&m) + kPendingFirst;
  std::uint32_t flags;
  std::uint16_t keys;
  std::memcpy(&flags, pending, 4);
  std::memcpy(&keys, pending + 4, 2);
  return (flags | keys) != 0 || !(m.Port104 & kPortRun);
}

struct Start {
  int cost;
  Next next;
};

// The start of an unusual step: the cost, and what the step goes on with.
[[gnu::noinline]] Start UnusualStart(Machine& m) {
  int cost = (m.Port104 & kPortFastClock) ? 1 : 8;
  if (m.SlowNextStep) {
    cost *= 8;
    m.SlowNextStep = false;
  }
  if (m.MouseKey != 0 || m.PcKey != 0) m.Port104 |= kPortRun;  // a held key wakes a stopped processor
  if (!(m.Port104 & kPortRun)) return {cost, Next::Nothing};  // stopped
  if (m.HaltRequest) m.Waiting = false;
  if (m.StepFlag || (m.PSW & kHaltModeBit)) m.HaltRequest = false;  // discarded after "step" and in halt mode
  m.StepFlag = false;
  if (m.Waiting) return {cost, Next::Nothing};
  if (!m.HaltRequest) return {cost, Next::Fetch};
  m.HaltRequest = false;
  return {cost, Next::Halt};
}

}  // namespace

int CpuStep(Machine& m) {
  // Running with nothing pending, the usual case, takes one test.
  Start start{(m.Port104 & kPortFastClock) ? 1 : 8, Next::Fetch};
  if (Unusual(m)) [[unlikely]] {
    start = UnusualStart(m);
    if (start.next == Next::Nothing) return start.cost;
  }
  const int cost = start.cost;
  const Next next = start.next;
  if (next == Next::Fetch) {
    m.AccessMask = kWordMask;
    AddressOf(m, kFieldFetch);
    m.Opcode = ReadWord(MemReadPtr(m));
  } else {
    m.Opcode = 0;  // HALT, with PC at the instruction not fetched
  }
  std::uint16_t vector = ExecuteOpcode(m);
  // PC is even after almost every instruction; not rewriting it then keeps
  // the next fetch from waiting on one more store.
  if (m.Regs[kPC] & 1) [[unlikely]] m.Regs[kPC] &= kWordMask;

  // T is tested after the instruction: an RTI that sets T is traced at once,
  // an RTT is not; an instruction that traps anyway is not traced as well.
  if ((vector != 0) | ((m.PSW & kFlagT) != 0)) [[unlikely]] {
    if (vector == 0 && !m.TraceInhibit) vector = kVectorBreakpoint;
    if (vector != 0) TakeTrap(m, vector);
  }
  m.TraceInhibit = false;
  return cost;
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
