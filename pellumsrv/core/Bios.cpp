/*
 * Runs the drive side of the byte protocol one byte at a time: BiosExchange looks up the current
 * step in kSteps, calls that step's handler with the byte and returns its reply. A command byte
 * selects, through kCommandStep, the start of a run of steps; handlers mostly advance by one, and
 * landing on End sends the next byte back to the command step. All handlers share the Bios state:
 * the buffer and its index, the count being received or sent, the status, the command, the last
 * search hit and the size handle. BiosInit must mount the disk before any exchange.
 */
#include "pellumsrv/core/Bios.h"

#include <algorithm>

#include "pellumsrv/core/Drive.h"

namespace pellum {

namespace {

// A step's value is its index into kHandlers, so both lists must keep the same order; the
// assertion below checks only their lengths.
enum class Step : std::uint8_t {
  Command, LengthLow, LengthHigh, Receive, CountLow, CountHigh, Send,
  Search, WriteData, Read, Open, Close, Delete, Rename, RawWrite, RawRead,
  FileSizeHandle, FileSize, FreeSpace,
  End,  // marks the end of a command's run: back to the command step
  Count_
};

// Every command is a run of consecutive steps; the command byte is taken at
// step 0 and the run's first step follows.
constexpr Step kSteps[] = {
    Step::Command,
    // 1: search first / next / previous
    Step::Search, Step::CountHigh, Step::Send, Step::End,
    // 5: write, write at record
    Step::LengthLow, Step::LengthHigh, Step::WriteData, Step::CountLow, Step::CountHigh, Step::Send, Step::End,
    // 12: read next, read record
    Step::LengthLow, Step::LengthHigh, Step::Receive, Step::Read, Step::CountHigh, Step::Send, Step::End,
    // 19: open
    Step::LengthLow, Step::LengthHigh, Step::Receive, Step::Open, Step::CountHigh, Step::Send, Step::End,
    // 26: close
    Step::Close, Step::End,
    // 28: delete
    Step::LengthLow, Step::LengthHigh, Step::Receive, Step::Delete, Step::CountHigh, Step::Send, Step::End,
    // 35: rename
    Step::LengthLow, Step::LengthHigh, Step::Receive, Step::Rename, Step::CountHigh, Step::Send, Step::End,
    // 42: raw sector write
    Step::LengthLow, Step::LengthHigh, Step::RawWrite, Step::End,
    // 46: raw sector read
    Step::LengthLow, Step::RawRead, Step::Send, Step::End,
    // 50: file size
    Step::FileSizeHandle, Step::FileSize, Step::CountLow, Step::CountHigh, Step::End,
    // 55: free space
    Step::FreeSpace, Step::CountLow, Step::CountHigh, Step::End,
};

// Command bytes first to last, inclusive, all start at kSteps[step].
struct CommandRun {
  std::uint8_t first;
  std::uint8_t last;
  std::uint8_t step;
};

constexpr CommandRun kCommandRuns[] = {
    {0x00, 0x02, 1}, {0x10, 0x11, 5}, {0x20, 0x21, 12}, {0x30, 0x34, 19}, {0x40, 0x40, 26},
    {0x50, 0x50, 28}, {0x60, 0x60, 35}, {0x70, 0x70, 42}, {0x80, 0x80, 46}, {0xC0, 0xC0, 50},
    {0xD0, 0xD0, 55},
};

constexpr std::uint8_t kFormatCommand = 0x90;

// First step of each command byte's run; 0 for the format command (done at
// once) and unknown commands.
constexpr std::array<std::uint8_t, 256> kCommandStep = [] {
  // Example: 0x32 lies in 0x30..0x34, so its entry is 19, the open run; 0x90 and every unlisted
  // byte keep 0.
  std::array<std::uint8_t, 256> table{};
  for (const auto& run : kCommandRuns) {
    for (int b = run.first; b <= run.last; ++b) table[b] = run.step;
  }
  return table;
}();

// Status for each Dos result, taken with bit 7 cleared; StatusFromResult maps any larger value to
// kRejected.
constexpr std::uint8_t kResultStatus[] = {status::kOk,     status::kNameExists, status::kRejected,
                                          status::kNotOpen, status::kRejected,   status::kFull,
                                          status::kRejected, status::kNoDisk,    status::kIoError};

constexpr int kEndMark = 0x1A;
constexpr int kDataStart = 2;                        // write block: data after the header
constexpr int kSectorEnd = kDataStart + kSectorBytes;  // a full sector is in bytes 2-257
constexpr int kEntryEnd = 1 + kDirEntryBytes;        // response: status and a directory entry

std::uint8_t Low(int v) { return static_cast<std::uint8_t>(v & 0xFF); }
std::uint8_t High(int v) { return static_cast<std::uint8_t>((v >> 8) & 0xFF); }
// Only the low four bits of block byte 1 count, so handles are 0 to 15.
int Handle(const Bios& b) { return b.buffer[1] & 0x0F; }
// Example: bytes 0x05 and 0x01 give record 261, position 260; a record of 0 is taken as 1.
int Record(const Bios& b) { return std::max(1, b.buffer[2] | (b.buffer[3] << 8)); }
Name NameAt(const Bios& b, int offset) { return Name(b.buffer.data() + offset, kNameBytes); }
SectorOut SectorAt(Bios& b, int offset) { return SectorOut(b.buffer.data() + offset, kSectorBytes); }

// Stores a block byte; bytes beyond the buffer are counted but dropped.
// True on the block's last byte.
bool Store(Bios& b, std::uint8_t byte) {
  if (b.bufferIndex < kExchangeBufferBytes) b.buffer[b.bufferIndex++] = byte;
  return --b.count <= 0;
}

// The response: the status at byte 0, count bytes sent from byte 0.
std::uint8_t Respond(Bios& b, int count) {
  // The status goes into buffer[0] so Send streams it first; the step moves to CountHigh and this
  // reply is the count's low byte.
  b.buffer[0] = b.status;
  b.count = count;
  b.bufferIndex = 0;
  ++b.step;
  return Low(count);
}

std::uint8_t OnCommand(Drive& d, std::uint8_t byte) {
  Bios& b = d.bios;
  b.command = byte;
  // Set before the disk check so that, with no disk, the reply is kNoDisk and step 0 takes the
  // next byte as a new command.
  b.status = status::kNoDisk;
  b.step = 0;
  if (!b.diskPresent) return status::kNoDisk;
  b.status = status::kOk;
  // Format finishes here: the reply is its result and the step stays 0.
  if (byte == kFormatCommand) {
    if (!DosFormat(d)) b.status = status::kNoDisk;
  } else if (kCommandStep[byte] != 0) {
    b.step = kCommandStep[byte];
  } else {
    b.status = status::kRejected;
  }
  return b.status;
}

std::uint8_t OnLengthLow(Drive& d, std::uint8_t byte) {
  Bios& b = d.bios;
  // For raw read this byte is the track, which OnRawRead takes from count.
  b.count = byte;
  b.bufferIndex = 0;
  ++b.step;
  return b.status;
}

std::uint8_t OnLengthHigh(Drive& d, std::uint8_t byte) {
  Bios& b = d.bios;
  b.count += 256 * byte;
  // A zero length would never reach a last byte, so it is refused and the next byte is read as a
  // command.
  if (b.count == 0) {
    b.status = status::kRejected;
    b.step = 0;
    return status::kRejected;
  }
  ++b.step;
  return b.status;
}

std::uint8_t OnReceive(Drive& d, std::uint8_t byte) {
  Bios& b = d.bios;
  if (Store(b, byte)) ++b.step;
  return b.status;
}

std::uint8_t OnCountLow(Drive& d, std::uint8_t) {
  Bios& b = d.bios;
  b.bufferIndex = 0;
  ++b.step;
  return Low(b.count);
}

std::uint8_t OnCountHigh(Drive& d, std::uint8_t) {
  ++d.bios.step;
  return High(d.bios.count);
}

std::uint8_t OnSend(Drive& d, std::uint8_t) {
  Bios& b = d.bios;
  const std::uint8_t reply = b.buffer[b.bufferIndex];
  // The index stops at the buffer's last byte, so a count larger than the buffer repeats that byte
  // instead of reading past the end.
  if (b.bufferIndex < kExchangeBufferBytes - 1) ++b.bufferIndex;
  if (--b.count <= 0) ++b.step;
  return reply;
}

std::uint8_t OnSearch(Drive& d, std::uint8_t) {
  Bios& b = d.bios;
  b.bufferIndex = 0;
  // 0x00 starts before entry 0; 0x01 goes forward from the last hit, 0x02 back from it.
  const int direction = b.command == 0x02 ? -1 : 1;
  int candidate = b.command == 0x00 ? -1 : b.lastFound;
  const EntryOut entry(b.buffer.data() + 1, kDirEntryBytes);
  int r = 1;
  // A result of 1 passes over that slot, 2 means an entry was copied in from byte 1, anything else
  // ends the search.
  while (r == 1) {
    candidate += direction;
    r = ReadDirEntry(d, entry, candidate);
  }
  if (r == 2) {
    // Only a hit moves lastFound, so after the end a 0x01 resumes from the last entry found.
    b.lastFound = candidate;
    b.buffer[0] = status::kData;
    b.count = kEntryEnd;
  } else {
    b.buffer[0] = status::kLast;
    b.count = 1;
  }
  ++b.step;
  return Low(b.count);
}

// Writes bytes 2 .. index - 1 of the buffer as file sectors; the last one is
// zero padded. The position advances past every complete sector.
void WriteTail(Drive& d, int h) {
  Bios& b = d.bios;
  // The end mark goes in only at the file's last sector and only while it fits; zeroing the rest
  // pads the last sector.
  if (DosAtLastSector(d, h) && b.bufferIndex < kExchangeBufferBytes - 1) b.buffer[b.bufferIndex++] = kEndMark;
  std::fill(b.buffer.begin() + b.bufferIndex, b.buffer.end(), 0);
  for (int at = kDataStart; at < b.bufferIndex && at + kSectorBytes <= kExchangeBufferBytes; at += kSectorBytes) {
    if (DosWriteSector(d, h, SectorAt(b, at)) == 0) break;
    // Only complete sectors advance, so a part sector is rewritten in place later. Example: 100
    // bytes plus end mark leave index 103; one sector is written and, as 258 > 103, the position
    // stays.
    if (at + kSectorBytes <= b.bufferIndex) DosAdvance(d, h, 1);
  }
  // A failure already in status is kept; otherwise the last Dos result decides.
  if (b.status == status::kOk) b.status = StatusFromResult(d.dos.result);
}

std::uint8_t OnWriteData(Drive& d, std::uint8_t byte) {
  Bios& b = d.bios;
  const bool last = Store(b, byte);
  // Command 0x00 means the header is done; it is checked before this byte can switch the command.
  const bool dataPhase = b.command == 0x00;
  if (!last) {
    // Each full sector in bytes 2..257 is written at once and the index returns to 2, so a long
    // block needs only one sector of buffer; the first failure is kept and the position still
    // advances.
    if (dataPhase && b.bufferIndex == kSectorEnd) {
      b.bufferIndex = kDataStart;
      const int h = Handle(b);
      if (DosWriteSector(d, h, SectorAt(b, kDataStart)) == 0 && b.status == status::kOk) {
        b.status = StatusFromResult(d.dos.result);
      }
      DosAdvance(d, h, 1);
    } else if ((b.command == 0x10 && b.bufferIndex == 2) || (b.command == 0x11 && b.bufferIndex == 4)) {
      if (b.command == 0x11) {
        b.bufferIndex = kDataStart;
        DosSetPosition(d, Handle(b), Record(b) - 1);
      }
      b.command = 0x00;
    }
    return 0x00;
  }
  ++b.step;
  // A block that ended inside its header never entered the data phase and writes nothing.
  if (dataPhase) WriteTail(d, Handle(b));
  b.buffer[0] = b.status;
  // The response is the status alone: the next three clocks answer 1, 0 and the status.
  b.count = 1;
  return 0x00;
}

std::uint8_t OnRead(Drive& d, std::uint8_t) {
  Bios& b = d.bios;
  const int h = Handle(b);
  // Both forms then read at the position and advance by one.
  if (b.command == 0x21) DosSetPosition(d, h, Record(b) - 1);
  int count = DosReadSector(d, h, SectorAt(b, 1));
  DosAdvance(d, h, 1);
  if (count == 0) {
    b.status = StatusFromResult(d.dos.result);
  } else if (DosAtLastSector(d, h)) {
    count = TrimLastSector(std::span(b.buffer).subspan(1, count));
    b.status = status::kLast;
  }
  return Respond(b, count + 1);
}

std::uint8_t OnOpen(Drive& d, std::uint8_t) {
  Bios& b = d.bios;
  const int h = Handle(b);
  const std::uint8_t cmd = b.command;
  const Name name = NameAt(b, 3);
  // Set before opening; the size query later reads this mode.
  DosSetHandleMode(d, h, cmd);
  int index = -1;
  if (cmd == 0x30) {
    index = DosCreate(d, h, name, b.buffer[2]);
  } else {
    index = DosOpen(d, h, name);
    // 0x31 creates only when the open failed because the name was not found.
    if (cmd == 0x31 && index < 0 && d.dos.result == kDosNotFound) index = DosCreate(d, h, name, b.buffer[2]);
  }
  int count = 1;
  // A create with 0x30 answers the status alone; any other successful open also returns the
  // directory entry.
  if (index >= 0 && cmd != 0x30) {
    ReadDirEntry(d, EntryOut(b.buffer.data() + 1, kDirEntryBytes), index);
    count = kEntryEnd;
    if (cmd == 0x34) {
      // Append mode: the response carries the file's last sector without its
      // end mark, and the handle stays there so a write continues the file.
      const int n = DosFileSectors(d, h);
      if (n > 0) {
        DosSetPosition(d, h, n - 1);
        const int got = DosReadSector(d, h, SectorAt(b, kEntryEnd));
        count += TrimLastSector(std::span(b.buffer).subspan(kEntryEnd, got));
      }
    }
  }
  b.status = StatusFromResult(d.dos.result);
  if (count > 1) b.status = static_cast<std::uint8_t>(b.status + status::kData);
  return Respond(b, count);
}

std::uint8_t OnClose(Drive& d, std::uint8_t byte) {
  Bios& b = d.bios;
  DosCloseHandle(d, byte);
  const std::uint8_t r = d.dos.result;
  // Closing a handle that was not open still answers kOk.
  b.status = (r == kDosDone || r == kDosHandleNotOpen) ? status::kOk : StatusFromResult(r);
  ++b.step;
  return b.status;
}

// For delete and rename: kData when the change was made, kOk when no file had the name, otherwise
// the mapped failure.
std::uint8_t ChangeStatus(std::uint8_t result) {
  if (result == kDosDone) return status::kData;
  if (result == kDosNotFound) return status::kOk;
  return StatusFromResult(result);
}

std::uint8_t OnDelete(Drive& d, std::uint8_t) {
  Bios& b = d.bios;
  DosDelete(d, NameAt(b, 2));
  b.status = ChangeStatus(d.dos.result);
  return Respond(b, 1);
}

std::uint8_t OnRename(Drive& d, std::uint8_t) {
  Bios& b = d.bios;
  DosRename(d, NameAt(b, 2), NameAt(b, 19));
  b.status = ChangeStatus(d.dos.result);
  return Respond(b, 1);
}

std::uint8_t OnRawWrite(Drive& d, std::uint8_t byte) {
  Bios& b = d.bios;
  if (!Store(b, byte)) return b.status;
  ++b.step;
  // Tracks count from 0 and sectors from 1, so track 0 sector 1 is raw sector 0; data starts at
  // byte 3.
  const int n = kSectorsPerTrack * b.buffer[1] + b.buffer[2] - 1;
  if (DosWriteRawSector(d, n, SectorAt(b, 3)) == 0) b.status = status::kIoError;
  b.bufferIndex = 0;
  b.count = 0;
  return b.status;
}

std::uint8_t OnRawRead(Drive& d, std::uint8_t sector) {
  Bios& b = d.bios;
  const int n = kSectorsPerTrack * b.count + sector - 1;
  // Read to buffer[0], so Send streams the sector with no status byte in front; count becomes the
  // bytes read.
  b.count = DosReadRawSector(d, n, SectorAt(b, 0));
  ++b.step;
  // After a failed read no sector bytes follow and the next byte is a command.
  if (b.count == 0) {
    b.status = status::kRejected;
    b.step = 0;
  }
  b.bufferIndex = 0;
  return b.status;
}

std::uint8_t OnFileSizeHandle(Drive& d, std::uint8_t byte) {
  // The whole byte is kept, not masked to four bits as Handle() does.
  d.bios.sizeHandle = byte;
  ++d.bios.step;
  return d.bios.status;
}

std::uint8_t OnFileSize(Drive& d, std::uint8_t) {
  Bios& b = d.bios;
  b.count = DosFileSectors(d, b.sizeHandle);
  if (b.count == 0) {
    b.status = status::kNotOpen;
  } else if (DosHandleMode(d, b.sizeHandle) & 1) {
    --b.count;  // opened with 0x31 or 0x33
  }
  ++b.step;
  return b.status;
}

std::uint8_t OnFreeSpace(Drive& d, std::uint8_t) {
  // The next two clocks send this count low byte first.
  d.bios.count = DosFreeClusters(d);
  ++d.bios.step;
  return d.bios.status;
}

// Runs only when a byte arrives with the step still on End, since BiosExchange resets End to 0
// after each handler.
std::uint8_t OnEnd(Drive& d, std::uint8_t byte) { return OnCommand(d, byte); }

using Handler = std::uint8_t (*)(Drive&, std::uint8_t);

constexpr Handler kHandlers[] = {
    OnCommand, OnLengthLow, OnLengthHigh, OnReceive, OnCountLow, OnCountHigh, OnSend,
    OnSearch, OnWriteData, OnRead, OnOpen, OnClose, OnDelete, OnRename, OnRawWrite, OnRawRead,
    OnFileSizeHandle, OnFileSize, OnFreeSpace, OnEnd,
};
static_assert(std::size(kHandlers) == static_cast<std::size_t>(Step::Count_));
static_assert(std::size(kSteps) < 256);

}  // namespace

std::uint8_t StatusFromResult(std::uint8_t result) {
  const int r = result & 0x7F;
  return r < static_cast<int>(std::size(kResultStatus)) ? kResultStatus[r] : status::kRejected;
}

int TrimLastSector(std::span<const std::uint8_t> data) {
  int n = static_cast<int>(data.size());
  while (n > 0 && data[n - 1] == 0) --n;
  if (n > 0 && data[n - 1] == kEndMark) --n;
  return n;
}

void BiosInit(Drive& d) {
  Bios& b = d.bios;
  b.step = 0;
  b.command = 0;
  b.status = 0;
  b.count = 1;
  b.bufferIndex = 0;
  b.lastFound = 0;
  // When mounting fails, every command answers kNoDisk.
  b.diskPresent = DosMount(d);
}

void BiosDone(Drive& d) {
  DosUnmount(d);
  d.bios.diskPresent = false;
}

std::uint8_t BiosExchange(Drive& d, std::uint8_t byte) {
  Bios& b = d.bios;
  // A step out of range starts over at the command step.
  if (b.step < 0 || b.step >= static_cast<int>(std::size(kSteps))) b.step = 0;
  const std::uint8_t reply = kHandlers[static_cast<int>(kSteps[b.step])](d, byte);
  // Landing on End resets to 0 at once, so the byte after a command's run is taken as the next
  // command.
  if (b.step < static_cast<int>(std::size(kSteps)) && kSteps[b.step] == Step::End) b.step = 0;
  return reply;
}

}  // namespace pellum
