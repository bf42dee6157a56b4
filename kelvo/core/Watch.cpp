#include "kelvo/core/Watch.h"

#include "kelvo/core/Def.h"

namespace kelvo {
namespace {

// Notes kept per step: a block move over a watched page may touch more
// bytes than this in one instruction; the rest of its accesses go unseen.
constexpr std::size_t kWatchLogSize = 4096;

}  // namespace

void FlushWatchLog(Machine& m) {
  Memory& mem = m.mem;
  common::AccessObserver* observer = mem.observer;
  const std::size_t n = mem.watchLogCount;
  mem.watchLogCount = 0;
  if (!observer) return;
  for (std::size_t i = 0; i < n; ++i) {
    const Memory::WatchedAccess& a = mem.watchLog[i];
    // A read reports the byte it saw; a write its cell, read after the step.
    observer->Access(a.linear, a.write ? a.cell : &a.value, 1, a.write);
  }
}

void WatchPages(Machine& m, common::AccessObserver* observer,
                const std::vector<std::pair<std::uint32_t, std::uint32_t>>& ranges) {
  Memory& mem = m.mem;
  for (const auto& [p, page] : mem.unwatchedPages) mem.pages[static_cast<std::size_t>(p)] = page;
  mem.unwatchedPages.clear();
  mem.observer = observer;
  mem.watchLogCount = 0;
  if (!observer) {
    mem.watchLog.clear();
    mem.watchLog.shrink_to_fit();
    return;
  }
  mem.watchLog.assign(kWatchLogSize, {});
  for (const auto& [first, last] : ranges) {
    for (std::uint64_t a = first; a <= last; a = (a | kPageMask) + 1) {
      const int p = static_cast<int>((a & kLinearMask) >> kPageShift);
      MemoryPage& page = mem.pages[static_cast<std::size_t>(p)];
      if (page.watched) continue;
      mem.unwatchedPages.emplace_back(p, page);
      page.watched = true;
      page.io = true;
      page.readDelta = kNoDelta;
      page.writeDelta = kNoDelta;
    }
  }
}

}  // namespace kelvo
