// The floppy disk as the drive sees it: one image file on the PC holding a
// plain run of 256-byte sectors (no header), read and written one sector at a
// time through a single shared sector buffer with a one-sector write-through
// cache in front of it.
//
// Geometry used by the raw sector commands: 16 sectors per track, sectors
// numbered from 1 within a track, so track t, sector s is sector 16t + s - 1.
// The image file is never created, grown or shrunk here: a trailing partial
// sector is simply never used.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

namespace pellum {

inline constexpr int kSectorBytes = 256;
inline constexpr int kSectorsPerTrack = 16;

struct Fdd {
  std::string imageName;  // path of the image; empty when none is chosen
  // Open the image read-only (tools that only look at a disk). Writes then
  // fail like any other write error.
  bool readOnly = false;
  int sectorCount = -1;  // -1: no image open
  std::FILE* file = nullptr;
  std::array<std::uint8_t, kSectorBytes> sectorBuffer{};
  int cachedSector = -1;  // sector held by sectorBuffer, -1 for none
  // Why the last FddOpenImage found a file but could not open it (for
  // example a write-protected image); empty otherwise.
  std::string openError;
};

// Opens the image named by fdd.imageName when such a file exists. True when
// an image is open (sector count 0 or more). A file that exists but cannot
// be opened leaves the reason in fdd.openError.
bool FddOpenImage(Fdd& fdd);
// Closes the image if one is open; always true.
bool FddCloseImage(Fdd& fdd);
// Sector n of the image into / from the sector buffer. False for a sector
// outside 0 .. sector count - 1, a failed seek, a short read or a write error.
bool FddReadSector(Fdd& fdd, int n);
bool FddWriteSector(Fdd& fdd, int n);

// The cache in front of the two above. GetSector reads only when the buffer
// does not already hold sector n; PutSector writes the buffer as sector n.
bool GetSector(Fdd& fdd, int n);
bool PutSector(Fdd& fdd, int n);

}  // namespace pellum
