// The debugger's view of the processor's data accesses (its watchpoints):
// while an observer is set, the pages holding watched addresses go the
// slow way of MemReadPtr / MemWritePtr (no delta, the io flag), which
// notes every read and write there with its linear address and cell; the
// debugger takes the notes after each step (FlushWatchLog). The other
// pages, and every page while nothing is watched, keep their fast path; the
// instruction fetch reads pages directly or pauses the notes, so fetches
// are never reported.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "kelvo/core/Machine.h"

namespace kelvo {

// Notes the accesses of the pages holding the linear ranges (inclusive,
// taken modulo the 18-bit space) for observer; a null observer gives every
// page back as it was. Setting new ranges gives the old pages back first.
void WatchPages(Machine& m, common::AccessObserver* observer,
                const std::vector<std::pair<std::uint32_t, std::uint32_t>>& ranges);

// Reports the accesses noted since the last call to the observer, in their
// order, and forgets them (after every step while watching).
void FlushWatchLog(Machine& m);

// Marks a step that began at from and noted accesses of watched pages for
// the run control (watchHit, and stepFrom: the debugger shows the
// instruction that accessed).
inline void NoteWatchHit(Machine& m, std::uint16_t from) {
  m.run.watchHit = true;
  m.run.stepFrom = from;
}

// A step (step(m): CpuStep or CpuStepPlain) that marks itself when it noted
// accesses of watched pages.
template <class Step>
int StepKeepingPc(Machine& m, Step&& step) {
  const std::uint16_t from = m.cpu.PC;
  const int c = step(m);
  if (m.mem.watchLogCount != 0) NoteWatchHit(m, from);
  return c;
}

// No reports while it lives (the fetch, the debugger's own reads).
class WatchPause {
 public:
  explicit WatchPause(Machine& m) : m_(m), observer_(m.mem.observer) { m.mem.observer = nullptr; }
  ~WatchPause() { m_.mem.observer = observer_; }
  WatchPause(const WatchPause&) = delete;
  WatchPause& operator=(const WatchPause&) = delete;

 private:
  Machine& m_;
  common::AccessObserver* observer_;
};

}  // namespace kelvo
