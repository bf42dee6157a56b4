/*
 * Carries out whole-file operations on the drive as sequences of single Host requests over a
 * HostLink. A typical operation finds a free handle by asking file sizes, opens, reads or writes,
 * then closes. Unexpected replies become a ClientError through DriveFailure, which may ask for the
 * free space to tell causes apart. ClientPut can write under a scratch name and then delete and
 * rename, so the old file survives a failure. ClientList walks the directory with search commands,
 * optionally opening each file for its sector count.
 */
#include "pellumsrv/client/DriveClient.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "pellumsrv/core/Bios.h"
#include "pellumsrv/core/Fdd.h"

namespace pellum {

namespace {

// For example a status of 4 gives "0x04".
std::string Hex(std::uint8_t s) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", s);
  return text;
}

// Adds the drive's status to every message so the raw answer stays visible.
ClientError Fail(ClientError::Kind kind, std::uint8_t status, const std::string& what) {
  return {kind, status, what + " (drive status " + Hex(status) + ")"};
}

ClientError LinkFailed() { return {ClientError::kLink, 0, "the link to the drive broke"}; }

// What a reply that is not the expected one means. While reading, 0x04 is a
// file that ends before its last sector. While writing, a full disk and a
// damaged allocation table answer alike (0x04 while extending, 0x40 for a
// new file); the free space tells them apart.
ClientError DriveFailure(const HostLink& link, const HostReply& r, bool reading = false) {
  // A broken link is checked first, since the other fields of such a reply are not used.
  if (r.linkFailed) return LinkFailed();
  if (r.refused && r.status == status::kNoDisk) return Fail(ClientError::kDrive, r.status, "the drive has no disk");
  // -1 when the free-space question itself fails, so "the disk is full" is said only when the
  // drive answers exactly 0.
  const auto freeClusters = [&link] {
    const HostReply f = HostFreeSpace(link);
    return f.linkFailed || f.status != status::kOk ? -1 : f.count;
  };
  switch (r.status) {
    case status::kNoDisk:
      if (reading) return Fail(ClientError::kDrive, r.status, "the file's cluster chain is broken: the file ends early");
      return Fail(ClientError::kDrive, r.status,
                  freeClusters() == 0 ? "the disk is full"
                                      : "the file's cluster chain is broken or the allocation table cannot be written");
    case status::kFull:
      return Fail(ClientError::kDrive, r.status,
                  freeClusters() == 0 ? "the disk is full" : "the directory is full");
    case status::kIoError: return Fail(ClientError::kDrive, r.status, "a sector of the disk could not be read or written");
    case status::kNotOpen: return Fail(ClientError::kDrive, r.status, "the drive closed the file");
    default: return Fail(ClientError::kDrive, r.status, "the drive refused");
  }
}

// A handle the drive reports as closed: the file size of a closed handle
// is answered 0x80.
ClientError FreeHandle(const HostLink& link, int& handle) {
  // Tries the highest handle first and goes down. A link failure or refusal stops the search at
  // once rather than trying the next handle.
  for (int h = kHandleCount - 1; h >= 0; --h) {
    const HostReply r = HostFileSize(link, h);
    if (r.linkFailed || r.refused) return DriveFailure(link, r);
    if (r.status == status::kNotOpen) {
      handle = h;
      return {};
    }
  }
  return {ClientError::kDrive, status::kOk, "all 16 handles of the drive are open"};
}

// Opens an existing file for reading (0x32); the reply carries its entry.
ClientError OpenExisting(const HostLink& link, int h, const DriveName& name, HostReply* reply = nullptr) {
  // The reply must carry a whole directory entry, since ClusterOf reads bytes 13 and 14 of it.
  const HostReply r = HostOpen(link, 0x32, h, name);
  if (reply) *reply = r;
  if (!r.linkFailed && !r.refused && r.status == status::kRejected) return {ClientError::kNotFound, r.status, "no such file"};
  if (r.linkFailed || r.status != status::kData || r.data.size() < kDirEntryBytes) return DriveFailure(link, r);
  return {};
}

// Big-endian: bytes 0x01 and 0x02 give cluster 258.
int ClusterOf(std::span<const std::uint8_t> entry) { return (entry[13] << 8) | entry[14]; }

// An empty file still owns its first sector, with whatever the cluster held
// before: zeros make it read back empty.
ClientError ClearFirstSector(const HostLink& link, int h, const DriveName& name) {
  HostReply open;
  if (ClientError e = OpenExisting(link, h, name, &open)) return e;
  HostClose(link, h);
  // Sectors count from 0 across the disk, while sectors within a track count from 1. With, say, 16
  // sectors per track, sector 35 is track 2, sector 4.
  const int sector = ClusterOf(open.data) * kSectorsPerCluster;
  const std::array<std::uint8_t, kSectorBytes> zeros{};
  const HostReply r = HostRawWrite(link, sector / kSectorsPerTrack, sector % kSectorsPerTrack + 1, zeros);
  if (r.linkFailed || r.refused || r.status != status::kOk) return DriveFailure(link, r);
  return {};
}

ClientError WriteNew(const HostLink& link, int h, const DriveName& name, std::uint8_t type,
                     std::span<const std::uint8_t> data) {
  const HostReply created = HostOpen(link, 0x30, h, name, type);
  if (created.linkFailed || created.status != status::kOk) return DriveFailure(link, created);
  HostReply written;
  if (!data.empty()) written = HostWriteFile(link, h, data);
  // The close is sent even after a failed write, so the handle is not left open.
  const HostReply closed = HostClose(link, h);
  if (written.linkFailed || written.status != status::kOk) return DriveFailure(link, written);
  if (closed.linkFailed) return LinkFailed();
  // An empty file needs its inherited first sector cleared.
  if (data.empty()) return ClearFirstSector(link, h, name);
  return {};
}

char Upper(std::uint8_t c) { return static_cast<char>(std::toupper(c)); }

DriveName TemporaryName() {
  DriveName n;
  std::memcpy(n.data(), kTemporaryName, n.size());
  return n;
}

}  // namespace

ClientError ClientList(const HostLink& link, std::vector<ClientEntry>& entries, bool countSectors) {
  entries.clear();
  // Search command 0x00 returns the first entry and 0x01 each further one, until kLast. Byte 0 of
  // an entry is the type and bytes 1 to 11 the name.
  for (std::uint8_t command = 0x00;; command = 0x01) {
    const HostReply r = HostSearch(link, command);
    if (r.linkFailed || r.refused) return DriveFailure(link, r);
    if (r.status == status::kLast) break;
    if (r.status != status::kData || r.data.size() < kDirEntryBytes) return DriveFailure(link, r);
    ClientEntry e;
    e.type = r.data[0];
    std::copy_n(r.data.begin() + 1, kNameBytes, e.name.begin());
    e.cluster = ClusterOf(r.data);
    entries.push_back(e);
    if (entries.size() > kDirEntries) break;  // a drive that never ends the search
  }
  // Without counting, sectors keep their default value.
  if (!countSectors || entries.empty()) return {};
  int h = 0;
  if (ClientError e = FreeHandle(link, h)) return e;
  for (ClientEntry& e : entries) {
    if (ClientError error = OpenExisting(link, h, e.name)) {
      if (error.kind != ClientError::kNotFound) return error;
      continue;  // gone since the search
    }
    const HostReply size = HostFileSize(link, h);
    HostClose(link, h);
    if (size.linkFailed) return LinkFailed();
    e.sectors = size.count;
  }
  return {};
}

ClientError ClientGet(const HostLink& link, const DriveName& name, std::vector<std::uint8_t>& data) {
  int h = 0;
  if (ClientError e = FreeHandle(link, h)) return e;
  if (ClientError e = OpenExisting(link, h, name)) return e;
  HostReply file = HostReadFile(link, h);
  // The handle is closed before the result is judged, so it is freed on every path. Only kLast
  // marks a file read to its end.
  const HostReply closed = HostClose(link, h);
  if (file.linkFailed || closed.linkFailed) return LinkFailed();
  if (file.status != status::kLast) return DriveFailure(link, file, true);
  data = std::move(file.data);
  return {};
}

ClientError ClientPut(const HostLink& link, const DriveName& name, std::uint8_t type,
                      std::span<const std::uint8_t> data, bool viaTemporaryName, bool* replaced) {
  int h = 0;
  if (ClientError e = FreeHandle(link, h)) return e;
  // The probe uses the same handle as the write, so the handle is closed again when the file
  // exists.
  const ClientError probe = OpenExisting(link, h, name);
  if (probe && probe.kind != ClientError::kNotFound) return probe;
  const bool exists = !probe;
  if (exists) HostClose(link, h);
  if (replaced) *replaced = exists;
  if (!viaTemporaryName) return WriteNew(link, h, name, type, data);

  const DriveName scratch = TemporaryName();
  if (ClientError e = WriteNew(link, h, scratch, type, data)) {
    // After a broken link nothing more can be sent, so the scratch file is left.
    if (e.kind != ClientError::kLink) HostDelete(link, scratch);
    return e;
  }
  // The old file is deleted only once the new data is safely under the scratch name.
  if (exists) {
    const HostReply removed = HostDelete(link, name);
    if (removed.linkFailed || removed.status != status::kData) return DriveFailure(link, removed);
  }
  const HostReply renamed = HostRename(link, scratch, name);
  if (renamed.linkFailed || renamed.status != status::kData) return DriveFailure(link, renamed);
  return {};
}

ClientError ClientRemove(const HostLink& link, const DriveName& name) {
  const HostReply r = HostDelete(link, name);
  // Delete answers kOk when it found nothing and kData when it removed a file.
  if (!r.linkFailed && !r.refused && r.status == status::kOk) return {ClientError::kNotFound, r.status, "no such file"};
  if (r.linkFailed || r.status != status::kData) return DriveFailure(link, r);
  return {};
}

ClientError ClientFreeClusters(const HostLink& link, int& clusters) {
  const HostReply r = HostFreeSpace(link);
  if (r.linkFailed || r.refused || r.status != status::kOk) return DriveFailure(link, r);
  clusters = r.count;
  return {};
}

ClientError ClientFormat(const HostLink& link) {
  // The format command answers 0x04 both without a disk and when a sector
  // write fails; asking for the free space first tells them apart.
  int clusters = 0;
  if (ClientError e = ClientFreeClusters(link, clusters)) return e;
  const HostReply r = HostFormat(link);
  if (r.linkFailed) return LinkFailed();
  if (r.status != status::kOk) return Fail(ClientError::kDrive, r.status, "the format failed: a sector could not be written");
  return {};
}

// Exact matches are skipped, so only names differing in case are returned, e.g. "readme  txt" for
// "README  TXT". All 11 bytes are compared through toupper.
std::vector<DriveName> ClientCaseVariants(const std::vector<ClientEntry>& entries, const DriveName& name) {
  std::vector<DriveName> found;
  for (const ClientEntry& e : entries) {
    if (e.name == name) continue;
    if (std::equal(e.name.begin(), e.name.end(), name.begin(), [](auto a, auto b) { return Upper(a) == Upper(b); })) {
      found.push_back(e.name);
    }
  }
  return found;
}

}  // namespace pellum
