// File helpers shared by the programs: bounded reads that never block on
// something that is not a file, and saves that never destroy the previous
// file when the write fails.
//
// Every failure carries its reason in words for the user ("missing", "not a
// regular file", "no space left on the disk", ...), the same in every
// locale, so that the programs can say why next to their own message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <sys/types.h>

namespace common {

// The reason for a failed system call, from its errno value.
std::string ErrnoReason(int error);

// "100 bytes where 6144 are needed" (have may be larger than need).
std::string SizeReason(std::uintmax_t have, std::uintmax_t need);

// ---------------------------------------------------------------------------
// Loading.

enum class LoadStatus {
  Read,        // bytes holds the start of the file
  Missing,     // nothing of that name
  NotRegular,  // a folder, pipe, device or socket: refused without opening it for long
  Unreadable,  // a file that could not be opened or read
};

struct FileLoad {
  LoadStatus status = LoadStatus::Missing;
  std::vector<std::uint8_t> bytes;  // at most maxBytes from the start of the file
  std::uintmax_t size = 0;          // the file's whole size, when read
  std::string reason;               // empty when read: "missing", "not a regular file", "unreadable (...)"

  bool ok() const { return status == LoadStatus::Read; }
  // There is something of that name, but its bytes cannot be had: a program
  // must not save over it.
  bool existsButUnreadable() const { return status == LoadStatus::NotRegular || status == LoadStatus::Unreadable; }
};

// Reads at most maxBytes from the start of the file. Only a regular file (or
// a symbolic link to one) is read; anything else is refused at once, so a
// pipe or a device of that name never blocks the program.
FileLoad LoadFile(const std::filesystem::path& path, std::size_t maxBytes);

// For files a user names on the command line (sources, files to put on a
// disk), where a pipe is a deliberate input: reads at most maxBytes from the
// start of anything but a folder. nullopt when it cannot be opened or read;
// a shorter file gives fewer bytes. The programs' data files use LoadFile.
std::optional<std::vector<std::uint8_t>> ReadFileBytes(const std::filesystem::path& path, std::size_t maxBytes);

// ---------------------------------------------------------------------------
// Saving.

struct SaveResult {
  int error = 0;        // errno of the step that failed, 0 when none did
  std::string reason;   // empty when the file was saved
  // Not written on purpose: another file of the same set could not be saved
  // (reason then names it).
  bool heldBack = false;

  bool ok() const { return reason.empty(); }
};

// The system calls a save makes that can fail half way; tests put their own
// in place to play a full disk or a failing rename.
struct SaveCalls {
  std::function<ssize_t(int fd, const void* data, std::size_t size)> write;
  std::function<int(const char* from, const char* to)> rename;
};
SaveCalls SystemSaveCalls();

// Saves data as the file path:
// - path absent or a regular file: the bytes go to a temporary file in the
//   same folder, which is flushed to the disk and then renamed over path; a
//   failure removes the temporary file and leaves the old file as it was. An
//   existing file keeps its permission bits (and its owner, where allowed);
//   a new one gets rw-r--r--.
// - path a symbolic link: the link stays; its target is saved as above.
// - path a device or a pipe (FIFO): written directly, never replaced; a pipe
//   that no program reads is refused at once.
// - path a folder or a socket: refused.
SaveResult SaveFile(const std::filesystem::path& path, std::span<const std::uint8_t> data,
                    const SaveCalls& calls = SystemSaveCalls());

// SaveFile(...).ok().
bool SaveFileSafely(const std::filesystem::path& path, std::span<const std::uint8_t> data);

struct FileToSave {
  std::filesystem::path path;
  std::span<const std::uint8_t> data;
};

// Saves files that belong together so that afterwards either every one is
// new or every one is as it was. Each target must be absent or a regular
// file (or a link to one); anything else fails the whole set. All temporary
// files are written and flushed first; only when every one of them is
// complete are they renamed over their targets. Should a rename fail after
// others succeeded, those are put back from hard links made to the old
// files just before; only if that is impossible too (a file system without
// hard links, a second failure) does the set end up mixed, and the failed
// file's reason says so and names the files that are new. Returns one
// result per file, in order: the file that failed has the reason, the
// others are heldBack with a reason naming it.
std::vector<SaveResult> SaveFileSet(std::span<const FileToSave> files, const SaveCalls& calls = SystemSaveCalls());

}  // namespace common
