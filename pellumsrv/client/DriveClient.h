// Whole-file operations over the drive's byte protocol, done as a program on
// the computer would: list the directory, read a file, write one, delete
// one, ask for free space, format. Each talks through a HostLink, so the
// same code works on an image in process (DriveLink) and on the disk of a
// running drive server (TcpHostLink). Qt-free.
//
// The drive's handles are shared with every other client of a server: each
// operation takes a handle the drive reports as closed (asking from 15
// down) and closes it again when done.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pellumsrv/client/Host.h"

namespace pellum {

struct ClientError {
  enum Kind {
    kNone,
    kNotFound,  // no file of that name
    kDrive,     // the drive answered with a failing status (in `status`)
    kLink,      // the link broke; the link's owner knows why
  };
  Kind kind = kNone;
  std::uint8_t status = 0;
  std::string text;  // what went wrong, with the status byte, for a person

  explicit operator bool() const { return kind != kNone; }
};

struct ClientEntry {
  std::uint8_t type = 0;
  DriveName name{};
  int cluster = 0;
  int sectors = 0;  // counted only when asked for
};

// The directory in its order; countSectors opens each file to count its
// sectors.
ClientError ClientList(const HostLink& link, std::vector<ClientEntry>& entries, bool countSectors);
ClientError ClientGet(const HostLink& link, const DriveName& name, std::vector<std::uint8_t>& data);
// Writes the file as the computer saves one (0x1A end mark, zero padding),
// replacing a file of the same name (*replaced says whether one was there).
// viaTemporaryName writes it under a scratch name first and renames it at
// the end, so a failure (disk full, a broken link) leaves the old file and
// no half-written one behind.
ClientError ClientPut(const HostLink& link, const DriveName& name, std::uint8_t type,
                      std::span<const std::uint8_t> data, bool viaTemporaryName, bool* replaced);
ClientError ClientRemove(const HostLink& link, const DriveName& name);
ClientError ClientFreeClusters(const HostLink& link, int& clusters);
ClientError ClientFormat(const HostLink& link);

// The names in the directory that equal `name` when upper and lower case
// letters count the same, `name` itself excepted.
std::vector<DriveName> ClientCaseVariants(const std::vector<ClientEntry>& entries, const DriveName& name);

// The scratch name ClientPut uses with viaTemporaryName.
inline constexpr char kTemporaryName[] = "PUT$$$  TMP";

}  // namespace pellum
