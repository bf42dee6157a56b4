// CpuRunToWatchHit (Cpu.h): the processor's loop while the debugger watches
// memory. A file of its own, linked after the handlers, so that its code
// (the whole handler switch inlined, twice) does not come between CpuRun
// and the handlers it calls.
#include "zirna/core/Cpu.h"
#include "zirna/core/RunHandler.h"
#include "zirna/core/Srcdst.h"

namespace zirna {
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
    detail::StepWith(m, pc, spent, usual, detail::RunHandler);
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

}  // namespace zirna
