// The drive's side of the byte protocol: every byte the pocket computer
// sends is answered with exactly one byte. A state machine walks through the
// steps of each command (parameter block, clocking bytes, response bytes)
// and calls the file system.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace pellum {

struct Drive;

inline constexpr int kExchangeBufferBytes = 1024;

// Drive status bytes.
namespace status {
inline constexpr std::uint8_t kOk = 0x00;
inline constexpr std::uint8_t kLast = 0x01;       // search: no entry; read: last sector
inline constexpr std::uint8_t kIoError = 0x02;
inline constexpr std::uint8_t kNoDisk = 0x04;     // also failed format, end of file / disk full
inline constexpr std::uint8_t kData = 0x10;       // response data follows; delete/rename done
inline constexpr std::uint8_t kNameExists = 0x18;
inline constexpr std::uint8_t kRejected = 0x20;   // unknown command, bad block, not found, bad handle
inline constexpr std::uint8_t kFull = 0x40;
inline constexpr std::uint8_t kNotOpen = 0x80;
}  // namespace status

struct Bios {
  int step = 0;                 // index into the step table; 0 waits for a command
  std::uint8_t command = 0;     // last command byte; 0x00 marks a write's data phase
  std::uint8_t status = 0;
  int count = 1;                // block bytes still expected, or response length
  int bufferIndex = 0;
  // Parameter blocks arrive here from byte 0 and responses leave from byte 0.
  // Never cleared: a short block leaves the old bytes behind it.
  std::array<std::uint8_t, kExchangeBufferBytes> buffer{};
  bool diskPresent = false;
  int lastFound = 0;            // directory index of the last search hit
  std::uint8_t sizeHandle = 0;  // handle named by the file size command
};

// Status byte for a file-system result code.
std::uint8_t StatusFromResult(std::uint8_t result);

// Length of a file's last sector once the end mark is taken off: trailing
// zero bytes, then one 0x1A.
int TrimLastSector(std::span<const std::uint8_t> data);

// Resets the protocol and mounts the image named in drive.fdd.imageName.
void BiosInit(Drive& d);
// Unmounts the image; a command in progress runs on with failing operations.
void BiosDone(Drive& d);
// Takes one byte from the computer and returns the drive's answer.
std::uint8_t BiosExchange(Drive& d, std::uint8_t byte);

}  // namespace pellum
