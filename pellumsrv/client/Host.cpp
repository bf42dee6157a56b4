/*
 * Builds each drive command's byte sequence and decodes the drive's answers, one function per
 * command, all sent through a HostLink. A Session per call wraps the link and fills one HostReply:
 * the command byte first, then for most commands a length-prefixed block, then zero clock bytes
 * whose replies carry the response. Each step runs only when the earlier ones succeeded, so the
 * first missing reply or refusal is what the reply holds. HostWriteFile and HostReadFile repeat
 * single writes and reads to move a whole file.
 */
#include "pellumsrv/client/Host.h"

#include <algorithm>

#include "pellumsrv/core/Drive.h"

namespace pellum {

namespace {

// The filler byte sent when only the drive's reply is wanted; the response steps ignore the byte
// they receive.
constexpr std::uint8_t kClock = 0x00;
// The largest length the two length bytes can carry; with 256-byte sectors the write chunk is
// (65535 - 2) / 256 * 256 = 65280, so header plus data, 65282 bytes, still fits.
constexpr int kMaxBlock = 0xFFFF;
// Data per write block: whole sectors, so that the end mark and padding of a
// block are overwritten by the next one.
constexpr int kWriteChunk = (kMaxBlock - 2) / kSectorBytes * kSectorBytes;

// One command's exchange: every step writes into the shared reply and returns false once the link
// has lost replies, so callers chain steps with && and return the reply as it stands.
struct Session {
  const HostLink& link;
  HostReply reply;

  // Sends the bytes; false (and linkFailed) when replies are missing.
  bool Send(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>* replies = nullptr) {
    std::vector<std::uint8_t> got = link.transfer(bytes);
    // A short reply vector is the link's only failure signal; the replies are handed over only
    // when every byte got one.
    if (got.size() != bytes.size()) {
      reply.linkFailed = true;
      return false;
    }
    if (replies) *replies = std::move(got);
    return true;
  }
  // Returns an empty vector when the link lost any reply; n of zero also yields an empty vector.
  std::vector<std::uint8_t> Clocks(int n) {
    std::vector<std::uint8_t> replies;
    std::vector<std::uint8_t> clocks(static_cast<std::size_t>(n), kClock);
    if (!Send(clocks, &replies)) replies.clear();
    return replies;
  }
  // The command byte; false when the drive refused it (it then waits for a
  // new command and the refusal is the status).
  bool Command(std::uint8_t command) {
    std::vector<std::uint8_t> r;
    const std::uint8_t b[] = {command};
    if (!Send(b, &r)) return false;
    // Kept even when accepted, so a command done at its command byte (format) reports its result
    // here.
    reply.status = r[0];
    reply.refused = r[0] != status::kOk;
    return !reply.refused;
  }
  // Length bytes and block; the reply to the block's last byte.
  bool Block(std::span<const std::uint8_t> block, std::uint8_t* last = nullptr) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(block.size() + 2);
    // Low byte first; the drive counts down from this length to know which byte ends the block,
    // then moves on to the step that runs the command.
    bytes.push_back(static_cast<std::uint8_t>(block.size() & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(block.size() >> 8));
    bytes.insert(bytes.end(), block.begin(), block.end());
    std::vector<std::uint8_t> r;
    if (!Send(bytes, &r)) return false;
    // Raw sector write answers its status to this last byte rather than in a response.
    if (last) *last = r.back();
    return true;
  }
  // Response: count low (which runs the command), count high, then count
  // bytes from the status on.
  void Response() {
    // Example: replies 0x01 and 0x01 give a count of 257, that is a status and 256 data bytes.
    const std::vector<std::uint8_t> c = Clocks(2);
    if (c.size() != 2) return;
    reply.count = c[0] | (c[1] << 8);
    const std::vector<std::uint8_t> body = Clocks(reply.count);
    // A zero count or a broken link leaves status and data untouched.
    if (body.empty()) return;
    reply.status = body[0];
    reply.data.assign(body.begin() + 1, body.end());
  }
};

// Each value keeps only its low 8 bits, which is why a record's high byte is passed as its own
// value.
std::vector<std::uint8_t> Header(std::initializer_list<int> bytes) {
  std::vector<std::uint8_t> v;
  for (int b : bytes) v.push_back(static_cast<std::uint8_t>(b));
  return v;
}

void AppendName(std::vector<std::uint8_t>& v, const DriveName& name) { v.insert(v.end(), name.begin(), name.end()); }

// The common shape: command byte, block, then a length-prefixed response, read only when both
// earlier steps succeeded.
HostReply BlockCommand(const HostLink& link, std::uint8_t command, std::span<const std::uint8_t> block) {
  Session s{link, {}};
  if (s.Command(command) && s.Block(block)) s.Response();
  return s.reply;
}

}  // namespace

HostLink DriveLink(Drive& drive) {
  // The lambda keeps a reference, so the drive must outlive the link; every byte goes through
  // BiosExchange, so the reply count always equals the byte count.
  return HostLink{[&drive](std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> replies;
    replies.reserve(bytes.size());
    for (std::uint8_t b : bytes) replies.push_back(BiosExchange(drive, b));
    return replies;
  }};
}

std::vector<std::uint8_t> HostSend(const HostLink& link, std::span<const std::uint8_t> bytes) {
  return link.transfer(bytes);
}

HostReply HostSearch(const HostLink& link, std::uint8_t command) {
  Session s{link, {}};
  // No block: the command byte moves the drive straight to the search step, which the first
  // response clock runs.
  if (s.Command(command)) s.Response();
  return s.reply;
}

HostReply HostOpen(const HostLink& link, std::uint8_t command, int handle, const DriveName& name, std::uint8_t type) {
  // Byte 0 is unused; the drive reads the handle from byte 1 (low four bits), the type from byte 2
  // and the name from byte 3.
  std::vector<std::uint8_t> block = Header({0, handle, type});
  AppendName(block, name);
  return BlockCommand(link, command, block);
}

HostReply HostRead(const HostLink& link, int handle, int record) {
  // Records count from 1; the drive moves to record - 1 and takes 0 as 1.
  if (record < 0) return BlockCommand(link, 0x20, Header({0, handle}));
  return BlockCommand(link, 0x21, Header({0, handle, record & 0xFF, record >> 8}));
}

HostReply HostWrite(const HostLink& link, int handle, std::span<const std::uint8_t> data, int record) {
  std::vector<std::uint8_t> block =
      record < 0 ? Header({0, handle}) : Header({0, handle, record & 0xFF, record >> 8});
  block.insert(block.end(), data.begin(), data.end());
  Session s{link, {}};
  if (!s.Command(record < 0 ? 0x10 : 0x11) || !s.Block(block)) return s.reply;
  // After the block the drive answers count low, count high and the status, so three clocks read a
  // status with no data.
  const std::vector<std::uint8_t> r = s.Clocks(3);
  if (r.size() == 3) {
    s.reply.count = r[0] | (r[1] << 8);
    s.reply.status = r[2];
  }
  return s.reply;
}

HostReply HostClose(const HostLink& link, int handle) {
  Session s{link, {}};
  if (s.Command(0x40)) {
    // Close takes a bare handle byte, no block; the drive answers kOk even for a handle that was
    // not open.
    const std::uint8_t b[] = {static_cast<std::uint8_t>(handle)};
    std::vector<std::uint8_t> r;
    if (s.Send(b, &r)) s.reply.status = r[0];
  }
  return s.reply;
}

HostReply HostDelete(const HostLink& link, const DriveName& name) {
  // Delete and rename send a zero handle byte; the name starts at offset 2.
  std::vector<std::uint8_t> block = Header({0, 0});
  AppendName(block, name);
  return BlockCommand(link, 0x50, block);
}

HostReply HostRename(const HostLink& link, const DriveName& oldName, const DriveName& newName) {
  std::vector<std::uint8_t> block = Header({0, 0});
  AppendName(block, oldName);
  // Zero padding up to offset 19, where the drive reads the new name.
  block.resize(19, 0);
  AppendName(block, newName);
  return BlockCommand(link, 0x60, block);
}

HostReply HostRawWrite(const HostLink& link, int track, int sector, std::span<const std::uint8_t, 256> data) {
  // Sectors count from 1; the drive writes on the block's last byte and answers that byte with the
  // status, so no response follows.
  std::vector<std::uint8_t> block = Header({0, track, sector});
  block.insert(block.end(), data.begin(), data.end());
  Session s{link, {}};
  std::uint8_t last = 0;
  if (s.Command(0x70) && s.Block(block, &last)) s.reply.status = last;
  return s.reply;
}

HostReply HostRawRead(const HostLink& link, int track, int sector) {
  Session s{link, {}};
  if (!s.Command(0x80)) return s.reply;
  // Track and sector go as bare bytes; the track's reply is the running status, the sector's is
  // the read's status.
  const std::uint8_t address[] = {static_cast<std::uint8_t>(track), static_cast<std::uint8_t>(sector)};
  std::vector<std::uint8_t> r;
  if (!s.Send(address, &r)) return s.reply;
  s.reply.status = r[1];
  if (r[1] == status::kOk) {
    // Only a successful read is clocked out: 256 sector bytes with no status byte in front.
    s.reply.data = s.Clocks(kSectorBytes);
    s.reply.count = static_cast<int>(s.reply.data.size());
  }
  return s.reply;
}

HostReply HostFileSize(const HostLink& link, int handle) {
  Session s{link, {}};
  if (!s.Command(0xC0)) return s.reply;
  // Replies: the running status, the size status, then the count's low and high bytes; the count
  // is in sectors, one fewer for a handle opened in a mode with bit 0 set.
  const std::uint8_t bytes[] = {static_cast<std::uint8_t>(handle), kClock, kClock, kClock};
  std::vector<std::uint8_t> r;
  if (!s.Send(bytes, &r)) return s.reply;
  s.reply.status = r[1];
  s.reply.count = r[2] | (r[3] << 8);
  return s.reply;
}

HostReply HostFreeSpace(const HostLink& link) {
  Session s{link, {}};
  if (!s.Command(0xD0)) return s.reply;
  // Status, then the free cluster count low and high; no block is sent.
  const std::vector<std::uint8_t> r = s.Clocks(3);
  if (r.size() != 3) return s.reply;
  s.reply.status = r[0];
  s.reply.count = r[1] | (r[2] << 8);
  return s.reply;
}

HostReply HostFormat(const HostLink& link) {
  Session s{link, {}};
  // Format runs entirely at the command byte; its reply is the result, and refused is set when it
  // failed.
  s.Command(0x90);
  return s.reply;
}

HostReply HostWriteFile(const HostLink& link, int handle, std::span<const std::uint8_t> data) {
  HostReply reply;
  std::size_t done = 0;
  // A do-while, so an empty file still sends one block that carries only the header, and the drive
  // writes nothing. Example: 70000 bytes go as 65280 and then 4720.
  do {
    const std::size_t n = std::min<std::size_t>(kWriteChunk, data.size() - done);
    reply = HostWrite(link, handle, data.subspan(done, n));
    done += n;
  } while (reply.status == status::kOk && !reply.linkFailed && done < data.size());
  return reply;
}

HostReply HostReadFile(const HostLink& link, int handle) {
  HostReply file;
  // One sector per read until the drive reports kLast; kMaxFsSectors + 1 reads bound the loop. On
  // a failing status or a broken link the data read so far is returned with count left at 0.
  for (int sectors = 0; sectors <= kMaxFsSectors; ++sectors) {
    HostReply r = HostRead(link, handle);
    file.status = r.status;
    file.linkFailed = r.linkFailed;
    if (r.linkFailed || (r.status != status::kOk && r.status != status::kLast)) return file;
    file.data.insert(file.data.end(), r.data.begin(), r.data.end());
    if (r.status == status::kLast) break;
  }
  file.count = static_cast<int>(file.data.size());
  return file;
}

}  // namespace pellum
