// The drive's own file system inside the disk image.
//
// Layout (256-byte sectors):
//   sectors 0-3   allocation table, one 16-bit big-endian entry per cluster
//                 (128 per sector, clusters 0-511)
//   sectors 4-15  directory, 192 entries of 16 bytes
//   sectors 16-   data, clusters of 4 sectors (cluster c = sectors 4c..4c+3)
// Only the first min(sector count, 2048) sectors take part.
//
// Allocation table entry: bit 15 in use, bit 14 last cluster of its file,
// bits 12-13 (last cluster only) index of the file's last sector in the
// cluster, bits 0-8 the next cluster (or, in a last cluster, its own number).
//
// Directory entry: byte 0 file type, 1-11 name, 12 kept, 13-14 first cluster
// big-endian, 15 kept. In use when byte 1, 13 or 14 is not zero.
//
// Every protocol operation leaves a result code (DosResult) in dos.result.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace pellum {

struct Drive;

inline constexpr int kHandleCount = 16;
inline constexpr int kDirEntries = 192;
inline constexpr int kDirEntryBytes = 16;
inline constexpr int kNameBytes = 11;
inline constexpr int kFirstDirSector = 4;
inline constexpr int kFirstDataSector = 16;
inline constexpr int kSectorsPerCluster = 4;
inline constexpr int kMaxFsSectors = 2048;
inline constexpr std::int32_t kFatError = -1;

namespace fat {
inline constexpr std::int32_t kInUse = 0x8000;
inline constexpr std::int32_t kLast = 0x4000;
inline constexpr std::int32_t kLastSectorStep = 0x1000;
inline constexpr std::int32_t kLastSectorMask = 0x3000;
inline constexpr std::int32_t kClusterMask = 0x1FF;
}  // namespace fat

enum DosResult : std::uint8_t {
  kDosDone = 0,
  kDosNewNameExists = 1,
  kDosNotFound = 2,
  kDosHandleNotOpen = 3,
  kDosHandleOpen = 4,
  kDosFull = 5,
  kDosBadHandle = 6,
  kDosPositionFailed = 7,
  kDosIoError = 8,
};

struct DosHandle {
  int dirIndex = -1;     // -1: closed
  int position = 0;      // index of the file sector the next transfer uses
  int firstSector = 0;
  int cursorIndex = 0;   // cursor: a file sector index and its sector, so
  int cursorSector = 0;  // sequential access does not walk from the start
  std::uint8_t mode = 0; // the open command byte (0x30-0x34)
};

struct Dos {
  std::array<DosHandle, kHandleCount> handles{};
  std::array<std::uint8_t, kDirEntryBytes> entry{};  // last entry read or written
  std::uint8_t result = kDosDone;
};

using Name = std::span<const std::uint8_t, kNameBytes>;
using SectorOut = std::span<std::uint8_t, 256>;
using SectorIn = std::span<const std::uint8_t, 256>;
using EntryOut = std::span<std::uint8_t, kDirEntryBytes>;
using EntryIn = std::span<const std::uint8_t, kDirEntryBytes>;

// Low level.
int DosLimit(const Drive& d);  // min(sector count, 2048)
std::int32_t GetFat(Drive& d, int sector);  // entry of the sector's cluster, or kFatError
bool SetFat(Drive& d, int sector, std::int32_t value);
int ReadDirEntry(Drive& d, EntryOut destination, int index);  // 0 failed, 1 free, 2 in use
bool WriteDirEntry(Drive& d, EntryIn source, int index);
int DosFindFile(Drive& d, Name name);  // directory index, or -1
int FindFreeCluster(Drive& d);         // first sector of a free cluster, or 0
int NextSector(Drive& d, int sector, bool extend);  // next file sector, or 0
bool FreeChain(Drive& d, int firstSector);
int HandleStatus(const Drive& d, int h);  // 6 not below 16, 3 closed, 0 open

// Operations of the protocol.
bool DosMount(Drive& d);
void DosUnmount(Drive& d);
bool DosFormat(Drive& d);
void DosCloseHandle(Drive& d, int h);
int DosOpen(Drive& d, int h, Name name);
int DosCreate(Drive& d, int h, Name name, std::uint8_t type);
int DosReadSector(Drive& d, int h, SectorOut destination);
int DosWriteSector(Drive& d, int h, SectorIn source);
int DosFileSectors(Drive& d, int h);
bool DosAtLastSector(Drive& d, int h);
void DosSetPosition(Drive& d, int h, int value);
void DosAdvance(Drive& d, int h, int delta);
std::uint8_t DosHandleMode(const Drive& d, int h);
void DosSetHandleMode(Drive& d, int h, std::uint8_t mode);
void DosDelete(Drive& d, Name name);
void DosRename(Drive& d, Name oldName, Name newName);
int DosReadRawSector(Drive& d, int n, SectorOut destination);
int DosWriteRawSector(Drive& d, int n, SectorIn source);
int DosFreeClusters(Drive& d);

}  // namespace pellum
