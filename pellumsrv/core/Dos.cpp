/*
 * Keeps a small file system inside the image. A four-sector allocation table chains each file's
 * clusters, a directory holds fixed 16-byte entries, and sixteen handles each remember an open
 * file's entry, a target sector position and a cursor. All table and directory access goes through
 * GetSector and PutSector, so each step reuses the one shared sector buffer, and a value taken
 * from it must be used before the next call. DosFindFile leaves the matching entry in dos.entry,
 * where DosOpen and DosRename read it. Transfers address the sector at the handle's position, and
 * writes grow the chain one sector at a time as they walk.
 */
#include "pellumsrv/core/Dos.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "pellumsrv/core/Drive.h"

namespace pellum {

namespace {

constexpr int kFatSectors = 4;
// 16 entries fit in a directory sector, so entry 37 lies in sector 4 + 2 = 6, at byte 37 * 16 %
// 256 = 80.
constexpr int kEntriesPerDirSector = kSectorBytes / kDirEntryBytes;

// A chain longer than the file system itself can only be a loop in a damaged
// allocation table; walks stop there instead of running forever.
constexpr int kMaxChainSteps = kMaxFsSectors;

// Finds the two-byte table entry of the cluster holding a sector. Sector 1000 is cluster 250 at
// byte 500, which is table sector 1, offset 244. Negative sectors and clusters from 512 up have no
// slot.
bool FatSlot(int sector, int& tableSector, int& offset) {
  if (sector < 0) return false;
  const int twice = 2 * (sector / kSectorsPerCluster);
  if (twice / kSectorBytes >= kFatSectors) return false;
  tableSector = twice / kSectorBytes;
  offset = twice % kSectorBytes;
  return true;
}

bool Valid(std::int32_t v) { return v != kFatError; }
bool InUse(std::int32_t v) { return Valid(v) && (v & fat::kInUse) != 0; }
// Bits 12-13 give the index of the file's last sector within its cluster, 0 to 3; 0xE000 gives 2.
int LastIndex(std::int32_t v) { return (v & fat::kLastSectorMask) >> 12; }
int ClusterOf(int sector) { return sector / kSectorsPerCluster; }
int FirstSectorOf(EntryIn entry) { return ((entry[13] << 8) | entry[14]) * kSectorsPerCluster; }

// Only dirIndex is reset; StartAt sets position and cursor again on the next open or create.
void CloseAll(Dos& dos) {
  for (auto& h : dos.handles) h.dirIndex = -1;
}

void StartAt(DosHandle& h, int dirIndex, int firstSector) {
  h.dirIndex = dirIndex;
  h.position = 0;
  h.firstSector = firstSector;
  h.cursorIndex = 0;
  h.cursorSector = firstSector;
}

// Allocates a free cluster as the last cluster of a file; 0 when none is
// free or the table cannot be written.
int AllocateCluster(Drive& d) {
  const int n = FindFreeCluster(d);
  if (n == 0) return 0;
  // The new cluster is marked in use and last, with last-sector index 0 and its own number, so the
  // file ends at its first sector.
  return SetFat(d, n, 0xC000 + ClusterOf(n)) ? n : 0;
}

// Moves the handle's cursor to its position: the sector that the next
// transfer addresses, or 0 with result 7. A file's sectors all lie in the
// data area; a damaged entry or table that leads into the allocation table
// or the directory ends the file there, so a write cannot overwrite them.
int SeekPosition(Drive& d, DosHandle& h, bool extend, int& index) {
  // The walk resumes from the cursor unless the cursor lies past the position, as after a seek
  // backwards. Cursor index 3 and position 5 take two NextSector steps.
  int s = h.cursorSector;
  index = h.cursorIndex;
  if (index > h.position) {
    s = h.firstSector;
    index = 0;
  }
  d.dos.result = kDosPositionFailed;
  if (s < kFirstDataSector) return 0;
  for (int steps = 0; index < h.position; ++steps) {
    if (steps >= kMaxChainSteps) return 0;
    s = NextSector(d, s, extend);
    ++index;
    if (s < kFirstDataSector) return 0;
  }
  return s;
}

// A read or write of the sector at handle h's position (extending the file
// for a write); the cursor moves there on success. 256, or 0 with the result
// saying why.
template <typename Move>
int SectorTransfer(Drive& d, int h, bool extend, Move move) {
  // The result moves from 6 or 3 (handle), to 7 (seek), to 8 (transfer), and only a completed
  // transfer leaves 0.
  d.dos.result = static_cast<std::uint8_t>(HandleStatus(d, h));
  if (d.dos.result != kDosDone) return 0;
  DosHandle& handle = d.dos.handles[h];
  int index = 0;
  const int s = SeekPosition(d, handle, extend, index);
  if (s == 0) return 0;
  d.dos.result = kDosIoError;
  if (!move(s)) return 0;
  // The cursor moves only after a successful transfer, so a failure leaves the next seek starting
  // from the old cursor.
  handle.cursorIndex = index;
  handle.cursorSector = s;
  d.dos.result = kDosDone;
  return kSectorBytes;
}

}  // namespace

int DosLimit(const Drive& d) { return std::min(d.fdd.sectorCount, kMaxFsSectors); }

std::int32_t GetFat(Drive& d, int sector) {
  int table = 0;
  int offset = 0;
  if (!FatSlot(sector, table, offset) || !GetSector(d.fdd, table)) return kFatError;
  const auto& b = d.fdd.sectorBuffer;
  // Entries are big-endian, 0 to 0xFFFF, read from the cached table sector.
  return (b[offset] << 8) | b[offset + 1];
}

bool SetFat(Drive& d, int sector, std::int32_t value) {
  int table = 0;
  int offset = 0;
  // This is a read-modify-write of the whole table sector, so the other 127 entries are written
  // back as they were read.
  if (!FatSlot(sector, table, offset) || !GetSector(d.fdd, table)) return false;
  d.fdd.sectorBuffer[offset] = static_cast<std::uint8_t>(value >> 8);
  d.fdd.sectorBuffer[offset + 1] = static_cast<std::uint8_t>(value);
  return PutSector(d.fdd, table);
}

int ReadDirEntry(Drive& d, EntryOut destination, int index) {
  // Indexes of 192 and up fail like a read error, and that failure is how directory scans end.
  if (index < 0 || index >= kDirEntries) return 0;
  if (!GetSector(d.fdd, kFirstDirSector + index / kEntriesPerDirSector)) return 0;
  const std::uint8_t* e = d.fdd.sectorBuffer.data() + (kDirEntryBytes * index) % kSectorBytes;
  std::memcpy(destination.data(), e, kDirEntryBytes);
  return (e[1] | e[13] | e[14]) != 0 ? 2 : 1;
}

bool WriteDirEntry(Drive& d, EntryIn source, int index) {
  if (index < 0 || index >= kDirEntries) return false;
  const int sector = kFirstDirSector + index / kEntriesPerDirSector;
  if (!GetSector(d.fdd, sector)) return false;
  std::memcpy(d.fdd.sectorBuffer.data() + (kDirEntryBytes * index) % kSectorBytes, source.data(), kDirEntryBytes);
  return PutSector(d.fdd, sector);
}

// Returns the first in-use entry with the same eleven name bytes. A read error ends the scan as if
// the name were missing.
int DosFindFile(Drive& d, Name name) {
  for (int i = 0;; ++i) {
    const int r = ReadDirEntry(d, d.dos.entry, i);
    if (r == 0) return -1;
    if (r == 2 && std::equal(name.begin(), name.end(), d.dos.entry.begin() + 1)) return i;
  }
}

int FindFreeCluster(Drive& d) {
  const int limit = DosLimit(d);
  int s = kFirstDataSector;
  do {
    const std::int32_t v = GetFat(d, s);
    // Unreadable entries are skipped, not taken as free. The search starts at cluster 4, since
    // clusters 0-3 cover the table and the directory.
    if (Valid(v) && !(v & fat::kInUse)) return s;
    s += kSectorsPerCluster;
  } while (s < limit);
  return 0;
}

int NextSector(Drive& d, int s, bool extend) {
  // A sector below the data area, 0 in particular, stands for an empty chain. With extend it
  // allocates a fresh cluster, which is how DosCreate gets its first one.
  if (s < kFirstDataSector) return extend ? AllocateCluster(d) : 0;
  const std::int32_t v = GetFat(d, s);
  if (!InUse(v)) return 0;
  const int inCluster = s % kSectorsPerCluster;
  if (v & fat::kLast) {
    // In the last cluster the file continues up to its last-sector index. With 0xD000 (index 1),
    // sector 4c goes on to 4c+1, and then stops unless extending.
    if (inCluster < LastIndex(v)) return s + 1;
    if (!extend) return 0;
    // Sector s + 1 shares the cluster's entry, so extending only raises the index, for example
    // from 0xC000 + c to 0xD000 + c.
    if (inCluster < kSectorsPerCluster - 1) return SetFat(d, s + 1, v + fat::kLastSectorStep) ? s + 1 : 0;
    // The last cluster is full: link a new one. With no free cluster left
    // nothing is changed (the old last cluster must not be pointed at
    // cluster 0, whose entry would then be overwritten).
    const int n = FindFreeCluster(d);
    if (n == 0) return 0;
    if (!SetFat(d, s, fat::kInUse + ClusterOf(n))) return 0;
    return SetFat(d, n, 0xC000 + ClusterOf(n)) ? n : 0;
  }
  // Inside a non-last cluster all four sectors belong to the file. After the fourth, the
  // next-cluster number is followed only if its entry is in use.
  if (inCluster < kSectorsPerCluster - 1) return s + 1;
  const int n = (v & fat::kClusterMask) * kSectorsPerCluster;
  return InUse(GetFat(d, n)) ? n : 0;
}

bool FreeChain(Drive& d, int s) {
  for (;;) {
    // The next cluster is taken from the value read before the entry is overwritten. A failure
    // midway leaves the chain partly freed.
    const std::int32_t v = GetFat(d, s);
    if (!Valid(v)) return false;
    if (!SetFat(d, s, v & 0xFF)) return false;
    s = (v & fat::kClusterMask) * kSectorsPerCluster;
    // Each freed entry loses bit 15, so even a looping chain ends here.
    if (!(v & fat::kInUse) || (v & fat::kLast)) return true;
  }
}

int HandleStatus(const Drive& d, int h) {
  if (h < 0 || h >= kHandleCount) return kDosBadHandle;
  return d.dos.handles[h].dirIndex < 0 ? kDosHandleNotOpen : kDosDone;
}

bool DosMount(Drive& d) {
  const bool open = FddOpenImage(d.fdd);
  // The cache is dropped even when the open fails, since the buffer belongs to the previous image.
  d.fdd.cachedSector = -1;
  CloseAll(d.dos);
  return open;
}

void DosUnmount(Drive& d) {
  FddCloseImage(d.fdd);
  // FddCloseImage leaves cachedSector alone; without this reset, GetSector would keep answering
  // for the cached sector with no file open.
  d.fdd.cachedSector = -1;
}

bool DosFormat(Drive& d) {
  d.fdd.cachedSector = -1;
  CloseAll(d.dos);
  const int limit = DosLimit(d);
  auto& buffer = d.fdd.sectorBuffer;
  buffer.fill(0);
  bool ok = true;
  // Zeroes every sector but 0, which clears table sectors 1-3 and the whole directory. Sector 0 is
  // written last, and a failed write stops the loop.
  for (int s = 1; ok && s < limit; ++s) ok = PutSector(d.fdd, s);
  if (ok) {
    std::fill_n(buffer.begin(), 8, 0xFF);  // clusters 0-3: table and directory
    ok = PutSector(d.fdd, 0);
  }
  // A format that did not reach the disk is a failure, and the buffer then
  // holds nothing that matches the image.
  d.fdd.cachedSector = ok ? 0 : -1;
  d.dos.result = ok ? kDosDone : kDosIoError;
  return ok;
}

void DosCloseHandle(Drive& d, int h) {
  // Handle numbers from 128 up close every handle. Other numbers take 6, 3 or 0 from HandleStatus.
  if (h >= 128) {
    CloseAll(d.dos);
    d.dos.result = kDosDone;
    return;
  }
  d.dos.result = static_cast<std::uint8_t>(HandleStatus(d, h));
  if (h >= 0 && h < kHandleCount) d.dos.handles[h].dirIndex = -1;
}

int DosOpen(Drive& d, int h, Name name) {
  if (h < 0 || h >= kHandleCount) {
    d.dos.result = kDosBadHandle;
    return -1;
  }
  if (d.dos.handles[h].dirIndex >= 0) {
    d.dos.result = kDosHandleOpen;
    return -1;
  }
  d.dos.result = kDosNotFound;
  const int index = DosFindFile(d, name);
  if (index < 0) return -1;
  // d.dos.entry still holds the entry DosFindFile matched. The handle's mode is left unchanged.
  StartAt(d.dos.handles[h], index, FirstSectorOf(d.dos.entry));
  d.dos.result = kDosDone;
  return index;
}

int DosCreate(Drive& d, int h, Name name, std::uint8_t type) {
  if (h < 0 || h >= kHandleCount) {
    d.dos.result = kDosBadHandle;
    return -1;
  }
  // Deleting any file of the same name frees its entry and clusters for this create; the result it
  // sets is overwritten below.
  DosDelete(d, name);
  int index = 0;
  for (;; ++index) {
    const int r = ReadDirEntry(d, d.dos.entry, index);
    if (r == 1) break;
    if (r == 0) {
      d.dos.result = kDosFull;
      return -1;
    }
  }
  // Passing sector 0 makes NextSector allocate a cluster. If none is free, the result is 5 and no
  // entry is written.
  const int s = NextSector(d, 0, true);
  if (s == 0) {
    d.dos.result = kDosFull;
    return -1;
  }
  d.dos.result = kDosIoError;
  if (!SetFat(d, s, 0xC000 + ClusterOf(s))) return -1;
  // dos.entry holds the free slot just read, so bytes 12 and 15 keep whatever that slot held.
  auto& e = d.dos.entry;
  e[0] = type;
  std::copy(name.begin(), name.end(), e.begin() + 1);
  e[13] = static_cast<std::uint8_t>(ClusterOf(s) >> 8);
  e[14] = static_cast<std::uint8_t>(ClusterOf(s));
  if (!WriteDirEntry(d, e, index)) return -1;
  StartAt(d.dos.handles[h], index, s);
  d.dos.result = kDosDone;
  return index;
}

int DosReadSector(Drive& d, int h, SectorOut destination) {
  return SectorTransfer(d, h, false, [&](int s) {
    if (!GetSector(d.fdd, s)) return false;
    std::memcpy(destination.data(), d.fdd.sectorBuffer.data(), kSectorBytes);
    return true;
  });
}

int DosWriteSector(Drive& d, int h, SectorIn source) {
  return SectorTransfer(d, h, true, [&](int s) {
    // The copy into the shared buffer must come after SeekPosition, whose table accesses use the
    // same buffer.
    std::memcpy(d.fdd.sectorBuffer.data(), source.data(), kSectorBytes);
    return PutSector(d.fdd, s);
  });
}

int DosFileSectors(Drive& d, int h) {
  if (HandleStatus(d, h) != kDosDone) return 0;
  const DosHandle& handle = d.dos.handles[h];
  // Counts from the cursor: if the cursor is at index 2 and two sectors follow, the count is 5.
  int count = handle.cursorIndex + 1;
  int s = handle.cursorSector;
  for (int steps = 0; steps < kMaxChainSteps; ++steps) {
    s = NextSector(d, s, false);
    if (s == 0) break;
    ++count;
  }
  return count;
}

bool DosAtLastSector(Drive& d, int h) {
  if (HandleStatus(d, h) != kDosDone) return false;
  const int s = d.dos.handles[h].cursorSector;
  const std::int32_t v = GetFat(d, s);
  // Sector 4c+2 under entry 0xE000 + c is last, because its place in the cluster equals index 2.
  return Valid(v) && (v & fat::kLast) && s % kSectorsPerCluster == LastIndex(v);
}

void DosSetPosition(Drive& d, int h, int value) {
  if (HandleStatus(d, h) == kDosDone) d.dos.handles[h].position = value;
}

void DosAdvance(Drive& d, int h, int delta) {
  if (HandleStatus(d, h) != kDosDone) return;
  // The sum is formed in long long so a result below 0 or above INT_MAX is caught, and then the
  // position stays unchanged.
  const long long sum = static_cast<long long>(d.dos.handles[h].position) + delta;
  if (sum >= 0 && sum <= INT_MAX) d.dos.handles[h].position = static_cast<int>(sum);
}

std::uint8_t DosHandleMode(const Drive& d, int h) {
  return (h >= 0 && h < kHandleCount) ? d.dos.handles[h].mode : 0;
}

void DosSetHandleMode(Drive& d, int h, std::uint8_t mode) {
  if (h >= 0 && h < kHandleCount) d.dos.handles[h].mode = mode;
}

void DosDelete(Drive& d, Name name) {
  d.dos.result = kDosNotFound;
  const int index = DosFindFile(d, name);
  if (index < 0) return;
  // Handles on the entry are closed before its clusters are freed, so none can reach freed
  // sectors.
  for (auto& h : d.dos.handles) {
    if (h.dirIndex == index) h.dirIndex = -1;
  }
  const int r = ReadDirEntry(d, d.dos.entry, index);
  if (r == 0) {
    d.dos.result = kDosIoError;
    return;
  }
  d.dos.result = kDosDone;
  if (r == 1) return;
  // A table or directory failure sets 8, but the remaining steps still run.
  if (!FreeChain(d, FirstSectorOf(d.dos.entry))) d.dos.result = kDosIoError;
  d.dos.entry.fill(0);
  if (!WriteDirEntry(d, d.dos.entry, index)) d.dos.result = kDosIoError;
}

void DosRename(Drive& d, Name oldName, Name newName) {
  // The new name is looked up first, so the later search leaves the old file's entry in dos.entry
  // for renaming in place. A missing old name gives 2 even when the new name exists.
  const int existing = DosFindFile(d, newName);
  d.dos.result = kDosNotFound;
  const int index = DosFindFile(d, oldName);
  if (index < 0) return;
  if (existing >= 0) {
    d.dos.result = kDosNewNameExists;
    return;
  }
  d.dos.result = kDosDone;
  std::copy(newName.begin(), newName.end(), d.dos.entry.begin() + 1);
  if (!WriteDirEntry(d, d.dos.entry, index)) d.dos.result = kDosIoError;
}

int DosReadRawSector(Drive& d, int n, SectorOut destination) {
  if (!GetSector(d.fdd, n)) return 0;
  std::memcpy(destination.data(), d.fdd.sectorBuffer.data(), kSectorBytes);
  return kSectorBytes;
}

int DosWriteRawSector(Drive& d, int n, SectorIn source) {
  std::memcpy(d.fdd.sectorBuffer.data(), source.data(), kSectorBytes);
  return PutSector(d.fdd, n) ? kSectorBytes : 0;
}

int DosFreeClusters(Drive& d) {
  const int limit = DosLimit(d);
  int count = 0;
  // With 2048 sectors, clusters 4 to 511 are counted, 508 at most.
  for (int s = kFirstDataSector; s < limit; s += kSectorsPerCluster) {
    const std::int32_t v = GetFat(d, s);
    if (Valid(v) && !(v & fat::kInUse)) ++count;
  }
  return count;
}

}  // namespace pellum
