// The computer's side of the drive's byte protocol, one function per
// command: builds the command's bytes and reads the drive's answers. It
// talks through a HostLink, which sends bytes and returns one reply per
// byte, so the same code drives an in-process Drive (through BiosExchange)
// or a drive server over TCP (TcpLink.h). DriveClient.h builds whole file
// operations on top.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "pellumsrv/core/Dos.h"

namespace pellum {

struct Drive;

using DriveName = std::array<std::uint8_t, kNameBytes>;

struct HostLink {
  // Sends the bytes in order and returns the drive's replies, one per byte.
  // A link that failed returns fewer replies.
  std::function<std::vector<std::uint8_t>(std::span<const std::uint8_t>)> transfer;
};

// A link straight into BiosExchange.
HostLink DriveLink(Drive& drive);

// The answer to one command: the status byte (for a command refused at its
// command byte, the reply to that byte), the response bytes after the status,
// and the count the drive announced (file size, free space).
struct HostReply {
  std::uint8_t status = 0;
  std::vector<std::uint8_t> data;
  int count = 0;
  bool linkFailed = false;
  // The command byte itself was refused (no disk: 0x04; unknown: 0x20); the
  // drive waits for a new command.
  bool refused = false;
};

std::vector<std::uint8_t> HostSend(const HostLink& link, std::span<const std::uint8_t> bytes);

HostReply HostSearch(const HostLink& link, std::uint8_t command);  // 0x00, 0x01, 0x02
HostReply HostOpen(const HostLink& link, std::uint8_t command, int handle, const DriveName& name,
                   std::uint8_t type = 0);
HostReply HostRead(const HostLink& link, int handle, int record = -1);  // record -1: read next
HostReply HostWrite(const HostLink& link, int handle, std::span<const std::uint8_t> data, int record = -1);
HostReply HostClose(const HostLink& link, int handle);
HostReply HostDelete(const HostLink& link, const DriveName& name);
HostReply HostRename(const HostLink& link, const DriveName& oldName, const DriveName& newName);
HostReply HostRawWrite(const HostLink& link, int track, int sector, std::span<const std::uint8_t, 256> data);
HostReply HostRawRead(const HostLink& link, int track, int sector);
HostReply HostFileSize(const HostLink& link, int handle);
HostReply HostFreeSpace(const HostLink& link);
HostReply HostFormat(const HostLink& link);

// Writes a whole file through handle h in blocks the drive accepts (whole
// sectors, the rest in the last block), as a computer saving a file would.
HostReply HostWriteFile(const HostLink& link, int handle, std::span<const std::uint8_t> data);
// Reads handle h from its position to the end of the file.
HostReply HostReadFile(const HostLink& link, int handle);

}  // namespace pellum
