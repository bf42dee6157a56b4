#include "kelvo/core/Watch.h"

#include "kelvo/core/Def.h"

namespace kelvo {

std::uint8_t* WatchedReadPtr(Machine& m, std::uint32_t linear) {
  // The I/O page's own path also reads any other page through its fields.
  std::uint8_t* cell = IoPageReadPtr(m, linear);
  if (m.mem.observer) m.mem.observer->Access(linear, cell, 1, false);
  return cell;
}

std::uint8_t* WatchedWritePtr(Machine& m, std::uint32_t linear) {
  std::uint8_t* cell = IoPageWritePtr(m, linear);
  if (m.mem.observer) m.mem.observer->Access(linear, cell, 1, true);
  return cell;
}

void WatchPages(Machine& m, common::AccessObserver* observer,
                const std::vector<std::pair<std::uint32_t, std::uint32_t>>& ranges) {
  Memory& mem = m.mem;
  for (const auto& [p, page] : mem.unwatchedPages) mem.pages[static_cast<std::size_t>(p)] = page;
  mem.unwatchedPages.clear();
  mem.observer = observer;
  if (!observer) return;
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
