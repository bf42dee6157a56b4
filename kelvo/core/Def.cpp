#include "kelvo/core/Def.h"

#include <algorithm>

#include "kelvo/core/Watch.h"

namespace kelvo {
namespace {

// Storage layout: the four regions in table order, then the special cells.
constexpr std::array<std::uint32_t, 4> RegionOffsets() {
  std::array<std::uint32_t, 4> off{};
  std::uint32_t at = 0;
  for (std::size_t i = 0; i < kMemoryRegions.size(); ++i) {
    off[i] = at;
    at += RegionSize(kMemoryRegions[i]);
  }
  return off;
}
constexpr std::array<std::uint32_t, 4> kRegionOffset = RegionOffsets();
constexpr std::uint32_t kUnmappedOffset = kRegionOffset[3] + RegionSize(kMemoryRegions[3]);
constexpr std::uint32_t kDiscardOffset = kUnmappedOffset + 2;  // UnmappedByte is a word
constexpr std::uint32_t kStrobeOffset = kDiscardOffset + 1;
constexpr std::uint32_t kStorageSize = kStrobeOffset + 5;  // a little slack after the last cell

constexpr std::uint32_t kStrobeSpace = 0x38000;

constexpr bool RegionsArePageAligned() {
  for (const MemoryRegion& r : kMemoryRegions) {
    if ((r.first & kPageMask) != 0 || (r.end & kPageMask) != 0) return false;
    // The I/O page reads no image (readMask 0), which the fetch relies on.
    if (r.first <= static_cast<std::int32_t>(kIoBlock) && static_cast<std::int32_t>(kIoBlock) < r.end)
      return false;
  }
  return (kIoBlock & kPageMask) == 0 && (kStrobeSpace & kPageMask) == 0;
}
static_assert(RegionsArePageAligned(), "every region must cover whole pages, none the I/O page");
// The step's fast table has a half for each width shift, 0 and 1.
static_assert(std::all_of(kMemoryRegions.begin(), kMemoryRegions.end(),
                          [](const MemoryRegion& r) { return r.widthShift <= 1; }));
// The fetch takes a page as lying within one 16 KB step of the common area.
static_assert(kPageShift <= 14);

}  // namespace

int RegionIndexOf(std::uint32_t linear) {
  for (std::size_t i = 0; i < kMemoryRegions.size(); ++i) {
    const MemoryRegion& r = kMemoryRegions[i];
    if (static_cast<std::int64_t>(linear) >= r.first && static_cast<std::int64_t>(linear) < r.end)
      return static_cast<int>(i);
  }
  return -1;
}

Memory::Memory() : storage(kStorageSize, 0xFF) {
  storage[kDiscardOffset] = 0;
  storage[kStrobeOffset] = 0;
  for (int p = 0; p < kPageCount; ++p) {
    const std::uint32_t base = static_cast<std::uint32_t>(p) << kPageShift;
    MemoryPage& page = pages[p];
    page.io = (base >> kPageShift) == (kIoBlock >> kPageShift);
    const int region = RegionIndexOf(base);
    if (region >= 0) {
      const MemoryRegion& r = kMemoryRegions[region];
      page.width = static_cast<std::uint8_t>(r.widthShift);
      page.read = kRegionOffset[region] + ((base - r.first) << r.widthShift);
      page.readMask = kPageMask;
    } else {
      page.read = kUnmappedOffset;
      page.readMask = 0;
    }
    if ((base & kStrobeSpace) == kStrobeSpace) {
      page.write = kStrobeOffset;
      page.writeMask = 0;
    } else if (region >= 0 && kMemoryRegions[region].writable) {
      page.write = page.read;
      page.writeMask = kPageMask;
    } else {
      page.write = kDiscardOffset;
      page.writeMask = 0;
    }
    const auto base32 = static_cast<std::int32_t>(base);
    if (!page.io && page.width == 0 && page.readMask == kPageMask)
      page.readDelta = static_cast<std::int32_t>(page.read) - base32;
    if (!page.io && page.width == 0 && page.writeMask == kPageMask)
      page.writeDelta = static_cast<std::int32_t>(page.write) - base32;
  }
  // The fetch's map: each 1 KB page of PC lies wholly on one side of the
  // common-area boundary (16 KB steps). Storage offsets of pages are
  // multiples of the page size, which leaves the low bits of an entry free
  // for kFetchWide and kFetchOneCell.
  for (std::uint32_t bank = 0; bank < 4; ++bank) {
    for (std::uint32_t common = 0; common < 4; ++common) {
      for (std::uint32_t pcPage = 0; pcPage < (1u << (16 - kPageShift)); ++pcPage) {
        const std::uint32_t offset = pcPage << kPageShift;
        const std::uint32_t linear = offset < (common << 14) ? offset : ((bank << 16) | offset);
        const MemoryPage& page = pages[linear >> kPageShift];
        std::int32_t& entry = fetchMap[FetchMapIndex(bank, common << 6, offset)];
        entry = page.readMask == kPageMask ? static_cast<std::int32_t>(page.read - (offset << page.width)) | page.width
                                           : kFetchOneCell;
      }
    }
  }
}

std::uint8_t* RegionImage(Machine& m, int region) { return m.mem.storage.data() + kRegionOffset[region]; }
const std::uint8_t* RegionImage(const Machine& m, int region) {
  return m.mem.storage.data() + kRegionOffset[region];
}

std::uint8_t& UnmappedByte(Machine& m) { return m.mem.storage[kUnmappedOffset]; }
std::uint8_t& DiscardByte(Machine& m) { return m.mem.storage[kDiscardOffset]; }
std::uint8_t& StrobeLatch(Machine& m) { return m.mem.storage[kStrobeOffset]; }
std::uint8_t StrobeLatch(const Machine& m) { return m.mem.storage[kStrobeOffset]; }

void FetchSlow(Machine& m, std::uint8_t bank) {
  const WatchPause fetch(m);  // a fetch is no data read
  Cpu& c = m.cpu;
  const std::uint16_t pc = c.PC;
  const std::uint8_t* first = MemReadPtr(m, MakeAddress(m, bank, pc));
  c.WideFetch = m.mem.LastReadWidth != 0;
  if (!c.WideFetch) {
    c.FetchBuffer[0] = *first;
    for (int k = 1; k < 4; ++k)
      c.FetchBuffer[k] = *MemReadPtr(m, MakeAddress(m, bank, static_cast<std::uint16_t>(pc + k)));
    return;
  }
  // A wide cell lies in region 0, so PC + 1 is still bank-0 storage (region 0
  // or the first byte of region 1) and both bytes there exist.
  c.FetchBuffer[0] = first[0];
  c.FetchBuffer[1] = first[1];
  const std::uint8_t* second = MemReadPtr(m, MakeAddress(m, bank, static_cast<std::uint16_t>(pc + 1)));
  c.FetchBuffer[2] = second[0];
  c.FetchBuffer[3] = second[1];
}

}  // namespace kelvo
