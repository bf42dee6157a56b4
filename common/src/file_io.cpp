#include "common/file_io.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace common {
namespace {

namespace fs = std::filesystem;

struct ErrnoText {
  int error;
  const char* text;
};

// Our own words rather than strerror's: the same in every locale.
constexpr ErrnoText kErrnoTexts[] = {
    {ENOSPC, "no space left on the disk"},
    {EDQUOT, "disk quota exceeded"},
    {EFBIG, "file too large"},
    {EROFS, "read-only file system"},
    {EACCES, "permission denied"},
    {EPERM, "permission denied"},
    {ENOENT, "no such file or folder"},
    {ENOTDIR, "a part of the path is not a folder"},
    {EISDIR, "a folder is in the way"},
    {EIO, "input/output error"},
    {ELOOP, "too many symbolic links"},
    {ENAMETOOLONG, "name too long"},
    {EMFILE, "too many open files"},
    {ENFILE, "too many open files"},
    {EBUSY, "device or resource busy"},
    {ETXTBSY, "file busy"},
    {EXDEV, "not on the same file system"},
    {ENXIO, "no such device"},
};

constexpr int kMaxLinkHops = 40;
constexpr mode_t kNewFileMode = 0644;
constexpr const char* kNotRegular = "not a regular file";

// What a path names once the symbolic links at its end are followed: the
// file to read or replace, which need not exist.
fs::path ResolveLinks(const fs::path& path) {
  fs::path p = path;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    std::error_code ec;
    const fs::path target = fs::read_symlink(p, ec);
    if (ec) return p;
    p = target.is_absolute() ? target : p.parent_path() / target;
  }
  return p;  // a loop: still a link
}

enum class TargetKind { Absent, Regular, WriteThrough, Refused };

struct Target {
  fs::path path;  // links followed
  TargetKind kind = TargetKind::Absent;
  struct stat st {};
  SaveResult refusal;  // for Refused
};

Target Inspect(const fs::path& path) {
  Target t;
  t.path = ResolveLinks(path);
  if (::lstat(t.path.c_str(), &t.st) != 0) {
    const int error = errno;
    if (error == ENOENT) return t;
    t.kind = TargetKind::Refused;
    t.refusal = {error, ErrnoReason(error)};
    return t;
  }
  if (S_ISREG(t.st.st_mode)) {
    t.kind = TargetKind::Regular;
  } else if (S_ISCHR(t.st.st_mode) || S_ISBLK(t.st.st_mode) || S_ISFIFO(t.st.st_mode)) {
    t.kind = TargetKind::WriteThrough;
  } else if (S_ISDIR(t.st.st_mode)) {
    t.kind = TargetKind::Refused;
    t.refusal = {EISDIR, ErrnoReason(EISDIR)};
  } else if (S_ISLNK(t.st.st_mode)) {  // still a link after all the hops: a loop
    t.kind = TargetKind::Refused;
    t.refusal = {ELOOP, ErrnoReason(ELOOP)};
  } else {
    t.kind = TargetKind::Refused;
    t.refusal = {0, kNotRegular};
  }
  return t;
}

fs::path FolderOf(const fs::path& path) {
  const fs::path dir = path.parent_path();
  return dir.empty() ? fs::path(".") : dir;
}

bool WriteAll(int fd, std::span<const std::uint8_t> data, const SaveCalls& calls, int& error) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = calls.write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : ENOSPC;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Writes data into a new temporary file beside the target, with the
// target's permission bits, and flushes it to the disk. Sets temp to its
// name, or returns the reason it could not be written (nothing is left
// behind then).
SaveResult WriteTemporary(const Target& t, std::span<const std::uint8_t> data, const SaveCalls& calls,
                          std::string& temp) {
  std::string pattern = (FolderOf(t.path) / ("." + t.path.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return {errno, ErrnoReason(errno)};
  int error = 0;
  // Each step runs only while the ones before succeeded; the first failure
  // keeps its errno.
  const auto step = [&](bool done) {
    if (!done && error == 0) error = errno;
    return done;
  };
  bool ok = WriteAll(fd, data, calls, error);
  if (ok && t.kind == TargetKind::Regular && (t.st.st_uid != ::geteuid() || t.st.st_gid != ::getegid())) {
    // The owner first: a change of owner may clear the set-id bits that the
    // mode then puts back. Only root may give a file away; others keep it.
    (void)::fchown(fd, t.st.st_uid, t.st.st_gid);
  }
  const mode_t mode = t.kind == TargetKind::Regular ? (t.st.st_mode & 07777) : kNewFileMode;
  ok = ok && step(::fchmod(fd, mode) == 0);
  ok = ok && step(::fsync(fd) == 0);
  ok = step(::close(fd) == 0) && ok;
  if (!ok) {
    ::unlink(pattern.c_str());
    return {error, ErrnoReason(error)};
  }
  temp = pattern;
  return {};
}

// Writes into a device or a pipe as it is: nothing to replace, nothing to
// flush. A pipe that nobody reads would block the program, so it is refused.
SaveResult WriteThrough(const Target& t, std::span<const std::uint8_t> data, const SaveCalls& calls) {
  const int fd = ::open(t.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    const int error = errno;
    if (error == ENXIO && S_ISFIFO(t.st.st_mode)) return {error, "a pipe that no program reads"};
    return {error, ErrnoReason(error)};
  }
  int error = 0;
  const int flags = ::fcntl(fd, F_GETFL);
  bool ok = flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
  if (!ok) error = errno;
  ok = ok && WriteAll(fd, data, calls, error);
  if (::close(fd) != 0 && ok) {
    error = errno;
    ok = false;
  }
  if (!ok) return {error, ErrnoReason(error)};
  return {};
}

void SyncFolder(const fs::path& path) {
  const int dfd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return;
  ::fsync(dfd);
  ::close(dfd);
}

std::string BareName(const fs::path& path) { return path.filename().string(); }

// Marks every file but the failed one as held back because of it.
void HoldBackOthers(std::vector<SaveResult>& results, std::span<const FileToSave> files, std::size_t failed) {
  for (std::size_t i = 0; i < results.size(); ++i) {
    if (i == failed || !results[i].ok()) continue;
    results[i] = {0, "it belongs with " + BareName(files[failed].path) + ", which could not be saved", true};
  }
}

// One file of a set on its way: its temporary file and, once made, the hard
// link that keeps the old file while the new one is renamed over it.
struct Pending {
  Target target;
  std::string temp;
  std::string backup;
  bool renamed = false;
  bool stuck = false;  // renamed, and could not be put back
};

// Removes what is left of the temporary files and the hard links, except
// the link that still holds the old contents of a stuck file.
void RemoveTemporaries(const std::vector<Pending>& pending) {
  for (const Pending& p : pending) {
    if (!p.temp.empty() && !p.renamed) ::unlink(p.temp.c_str());
    if (!p.backup.empty() && !p.stuck) ::unlink(p.backup.c_str());
  }
}

// After the rename of one file failed: puts the files renamed before it
// back as they were (the old file from its hard link, a file that did not
// exist removed again). Those that cannot be put back are marked stuck.
// Returns the words for them, or nothing when every file is old again.
std::string PutBack(std::vector<Pending>& pending, const SaveCalls& calls) {
  std::string stuck;
  for (Pending& p : pending) {
    if (!p.renamed) continue;
    if (p.target.kind == TargetKind::Absent) {
      p.stuck = ::unlink(p.target.path.c_str()) != 0;
    } else {
      p.stuck = p.backup.empty() || calls.rename(p.backup.c_str(), p.target.path.c_str()) != 0;
      if (!p.stuck) p.backup.clear();
    }
    SyncFolder(p.target.path);
    if (!p.stuck) continue;
    stuck += "; " + BareName(p.target.path) + " was saved already and could not be put back, so the files no "
             "longer match";
    if (!p.backup.empty()) stuck += " (its old contents are in " + p.backup + ")";
  }
  return stuck;
}

}  // namespace

std::string ErrnoReason(int error) {
  for (const ErrnoText& e : kErrnoTexts)
    if (e.error == error) return e.text;
  return "system error " + std::to_string(error) + " (" + std::strerror(error) + ")";
}

std::string SizeReason(std::uintmax_t have, std::uintmax_t need) {
  return std::to_string(have) + (have == 1 ? " byte where " : " bytes where ") + std::to_string(need) +
         (need == 1 ? " is needed" : " are needed");
}

FileLoad LoadFile(const fs::path& path, std::size_t maxBytes) {
  FileLoad load;
  const auto refuse = [&](LoadStatus status, std::string reason) {
    load.status = status;
    load.reason = std::move(reason);
    return load;
  };
  // Look before opening: opening a pipe waits for a writer, and opening a
  // device may do something to it.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    const int error = errno;
    return error == ENOENT ? refuse(LoadStatus::Missing, "missing")
                           : refuse(LoadStatus::Unreadable, "unreadable (" + ErrnoReason(error) + ")");
  }
  if (!S_ISREG(st.st_mode)) return refuse(LoadStatus::NotRegular, kNotRegular);
  // O_NONBLOCK in case something else took the file's place meanwhile.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return refuse(LoadStatus::Unreadable, "unreadable (" + ErrnoReason(errno) + ")");
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return refuse(LoadStatus::NotRegular, kNotRegular);
  }
  int error = 0;
  std::uint8_t chunk[65536];
  while (load.bytes.size() < maxBytes) {
    const std::size_t want = std::min(sizeof chunk, maxBytes - load.bytes.size());
    const ssize_t got = ::read(fd, chunk, want);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = errno;
      break;
    }
    if (got == 0) break;
    load.bytes.insert(load.bytes.end(), chunk, chunk + got);
  }
  ::close(fd);
  if (error != 0) {
    load.bytes.clear();
    return refuse(LoadStatus::Unreadable, "unreadable (" + ErrnoReason(error) + ")");
  }
  load.status = LoadStatus::Read;
  load.size = std::max<std::uintmax_t>(static_cast<std::uintmax_t>(st.st_size), load.bytes.size());
  return load;
}

std::optional<std::vector<std::uint8_t>> ReadFileBytes(const fs::path& path, std::size_t maxBytes) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) return std::nullopt;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[65536];
  bool ok = true;
  while (bytes.size() < maxBytes) {
    const std::size_t want = std::min(sizeof chunk, maxBytes - bytes.size());
    const std::size_t got = std::fread(chunk, 1, want, f);
    bytes.insert(bytes.end(), chunk, chunk + got);
    if (got < want) {
      ok = !std::ferror(f);
      break;
    }
  }
  std::fclose(f);
  if (!ok) return std::nullopt;
  return bytes;
}

SaveCalls SystemSaveCalls() {
  return {[](int fd, const void* data, std::size_t size) { return ::write(fd, data, size); },
          [](const char* from, const char* to) { return std::rename(from, to); }};
}

SaveResult SaveFile(const fs::path& path, std::span<const std::uint8_t> data, const SaveCalls& calls) {
  const Target t = Inspect(path);
  if (t.kind == TargetKind::WriteThrough) return WriteThrough(t, data, calls);
  const FileToSave file{path, data};
  return SaveFileSet(std::span(&file, 1), calls).front();
}

bool SaveFileSafely(const fs::path& path, std::span<const std::uint8_t> data) { return SaveFile(path, data).ok(); }

// Why hard links: rename replaces one file atomically, never two. Once the
// first file of a set is renamed, a failing second rename would leave a new
// file beside an old one. The hard link made just before keeps the old
// file's contents under a temporary name at no cost in space, so the first
// rename can be undone. A crash of the machine between the renames can still
// leave the set mixed; that window is two system calls wide.
std::vector<SaveResult> SaveFileSet(std::span<const FileToSave> files, const SaveCalls& calls) {
  std::vector<SaveResult> results(files.size());
  std::vector<Pending> pending(files.size());
  const auto fail = [&](std::size_t i, SaveResult r) {
    RemoveTemporaries(pending);
    results[i] = std::move(r);
    HoldBackOthers(results, files, i);
    return results;
  };
  for (std::size_t i = 0; i < files.size(); ++i) {
    pending[i].target = Inspect(files[i].path);
    const Target& t = pending[i].target;
    if (t.kind == TargetKind::Refused) return fail(i, t.refusal);
    if (t.kind == TargetKind::WriteThrough) return fail(i, {0, kNotRegular});
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    SaveResult r = WriteTemporary(pending[i].target, files[i].data, calls, pending[i].temp);
    if (!r.ok()) return fail(i, std::move(r));
  }
  // The last file is renamed after all others: nothing needs its old
  // contents back.
  for (std::size_t i = 0; i + 1 < pending.size(); ++i) {
    Pending& p = pending[i];
    if (p.target.kind != TargetKind::Regular) continue;
    const std::string backup = p.temp + ".old";
    if (::link(p.target.path.c_str(), backup.c_str()) == 0) p.backup = backup;
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    Pending& p = pending[i];
    if (calls.rename(p.temp.c_str(), p.target.path.c_str()) == 0) {
      p.renamed = true;
      continue;
    }
    const int error = errno;
    SaveResult r{error, ErrnoReason(error) + PutBack(pending, calls)};
    RemoveTemporaries(pending);
    results[i] = std::move(r);
    HoldBackOthers(results, files, i);
    // The files that stayed new are saved: nothing more to say about them.
    for (std::size_t j = 0; j < i; ++j)
      if (pending[j].stuck) results[j] = {};
    return results;
  }
  RemoveTemporaries(pending);
  for (const Pending& p : pending) SyncFolder(p.target.path);
  return results;
}

}  // namespace common
