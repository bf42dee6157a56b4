// pellum-disk: looks into and changes disk images from the PC's side, over
// the same drive core the server runs, or the disk in a running drive server
// over TCP (--server HOST:PORT in place of IMAGE). Both go through the
// drive's byte protocol (DriveClient.h), as the computer would.
//
//   format IMAGE [--sectors N]            create if missing (2048 sectors), format
//   ls IMAGE                              type, name, sectors, first cluster
//   get IMAGE NAME OUT [--ignore-case]    copy a file out of the image
//   put IMAGE FILE [--name N] [--type T]  copy a file into the image
//   rm IMAGE NAME [--ignore-case]         delete a file
//   free IMAGE                            free clusters
//
// Commands that change an image work on a copy beside it and replace the
// image only when everything succeeded, so a failure (full disk, bad name,
// write error) leaves the image exactly as it was. An image that a running
// drive server has inserted is not changed at all (--server reaches it).
// Names are checked before anything is sent to a server.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "pellumsrv/client/Host.h"

namespace pellum {

inline constexpr int kDefaultImageSectors = 2048;

// A name as the drive stores it: 11 bytes. Accepts NAME.EXT (up to 8 and 3
// characters, padded with blanks), NAME alone (up to 8), or exactly 11
// characters without a dot taken as they stand.
std::optional<DriveName> ParseDriveName(std::string_view text);
// The name as ParseDriveName reads it back: NAME.EXT when that is
// unambiguous, else the 11 bytes in quotes with \xNN for unusual bytes.
std::string FormatDriveName(const DriveName& name);

// Runs one command (args without the program name). Returns the exit code:
// 0 done, 1 failed (message on err), 2 bad usage ("unknown option X" and the
// usage on err); --help prints the usage on out.
int DiskToolMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace pellum
