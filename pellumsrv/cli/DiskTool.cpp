#include "pellumsrv/cli/DiskTool.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <system_error>

#include <unistd.h>

#include "common/file_io.h"
#include "common/ini.h"
#include "common/platform/Platform.h"
#include "pellumsrv/core/Drive.h"

namespace pellum {

namespace fs = std::filesystem;

namespace {

constexpr std::uintmax_t kMaxImageBytes = std::uintmax_t{64} << 20;
constexpr std::uintmax_t kMaxFileBytes = std::uintmax_t{kMaxFsSectors} * kSectorBytes;
constexpr int kMinImageSectors = kFirstDataSector + kSectorsPerCluster;
constexpr int kMaxImageSectors = 65536;
constexpr int kToolHandle = 0;

constexpr char kUsage[] =
    "usage: pellum-disk COMMAND IMAGE ...\n"
    "  format IMAGE [--sectors N]             create the image if missing (2048 sectors) and format it\n"
    "  ls IMAGE                               list files: type, name, sectors, first cluster\n"
    "  get IMAGE NAME OUT                     copy file NAME out of the image into OUT\n"
    "  put IMAGE FILE [--name NAME] [--type T] copy FILE into the image (default name: FILE's)\n"
    "  rm IMAGE NAME                          delete file NAME\n"
    "  free IMAGE                             free space\n"
    "NAME is NAME.EXT (8+3, padded with blanks) or the drive's 11 bytes.\n";

struct Io {
  std::ostream& out;
  std::ostream& err;
  int Fail(const std::string& message) const {
    err << "pellum-disk: " << message << "\n";
    return 1;
  }
};

struct Args {
  std::vector<std::string> positional;
  std::map<std::string, std::string> options;
};

// Splits positional arguments from "--option value" pairs; false on an
// unknown option or one without its value.
bool SplitArgs(const std::vector<std::string>& args, const std::vector<std::string>& allowed, Args& parsed) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.size() > 2 && a.starts_with("--")) {
      const std::string key = a.substr(2);
      if (std::find(allowed.begin(), allowed.end(), key) == allowed.end() || i + 1 >= args.size()) return false;
      parsed.options[key] = args[++i];
    } else {
      parsed.positional.push_back(a);
    }
  }
  return true;
}

bool Printable(std::uint8_t c) { return c > 0x20 && c < 0x7F; }

std::string Trimmed(const DriveName& name, int from, int length) {
  std::string s(name.begin() + from, name.begin() + from + length);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Why an image cannot serve as a drive's disk, or empty.
std::string CheckImage(const fs::path& image, const Drive& d) {
  if (!d.bios.diskPresent) {
    if (!d.fdd.openError.empty()) return image.string() + ": cannot open (" + d.fdd.openError + ")";
    return image.string() + ": no such disk image";
  }
  if (d.fdd.sectorCount < kMinImageSectors) {
    return image.string() + ": too small for a disk (" + std::to_string(d.fdd.sectorCount) + " sectors)";
  }
  return {};
}

// Mounts the image itself, read-only, for commands that only look.
std::string MountForReading(Drive& d, const fs::path& image) {
  d.fdd.imageName = image.string();
  d.fdd.readOnly = true;
  BiosInit(d);
  return CheckImage(image, d);
}

// A copy of the image beside it that a changing command works on; Commit
// replaces the image with it, otherwise the image is never touched.
class WorkingCopy {
 public:
  explicit WorkingCopy(fs::path image) : image_(std::move(image)) {}
  WorkingCopy(const WorkingCopy&) = delete;
  WorkingCopy& operator=(const WorkingCopy&) = delete;
  ~WorkingCopy() {
    BiosDone(drive);
    if (!temp_.empty()) ::unlink(temp_.c_str());
  }

  Drive drive;

  std::string Mount() {
    std::error_code ec;
    if (!fs::exists(image_, ec)) return image_.string() + ": no such disk image";
    if (::access(image_.c_str(), W_OK) != 0) return image_.string() + ": the image is read-only";
    // A drive server that has the image inserted holds a shared lock on it.
    if (lock_.TryAcquire(image_, common::platform::LockMode::kExclusive) == common::platform::LockResult::kBusy) {
      return image_.string() + ": the image is in use by a running drive server (eject it there first)";
    }
    const auto size = fs::file_size(image_, ec);
    if (ec) return image_.string() + ": " + ec.message();
    if (size > kMaxImageBytes) return image_.string() + ": too large for a disk image";
    fs::path dir = image_.parent_path();
    if (dir.empty()) dir = ".";
    std::string pattern = (dir / ("." + image_.filename().string() + ".pellum-disk.XXXXXX")).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return dir.string() + ": cannot create a working copy there";
    ::close(fd);
    temp_ = pattern;
    if (!fs::copy_file(image_, temp_, fs::copy_options::overwrite_existing, ec)) {
      return image_.string() + ": cannot copy (" + ec.message() + ")";
    }
    drive.fdd.imageName = temp_;
    BiosInit(drive);
    return CheckImage(image_, drive);
  }

  std::string Commit() {
    BiosDone(drive);
    std::error_code ec;
    const auto size = fs::file_size(temp_, ec);
    const auto bytes = ec ? std::nullopt : common::ReadFileBytes(temp_, size);
    if (!bytes || !common::SaveFileSafely(image_, *bytes)) return image_.string() + ": cannot save the changed image";
    return {};
  }

 private:
  fs::path image_;
  std::string temp_;
  common::platform::FileLock lock_;  // the image, locked while the copy is worked on
};

std::string StatusText(std::uint8_t s) {
  switch (s) {
    case status::kNoDisk: return "the disk is full";
    case status::kFull: return "the directory or the disk is full";
    case status::kIoError: return "a sector could not be read or written";
    case status::kNotOpen: return "the handle is not open";
    default: {
      char text[40];
      std::snprintf(text, sizeof text, "the drive answered status 0x%02X", s);
      return text;
    }
  }
}

std::optional<DriveName> NameArg(const Io& io, const std::string& text) {
  auto name = ParseDriveName(text);
  if (!name) io.Fail("bad file name '" + text + "': use NAME.EXT (8+3 characters) or the 11 bytes");
  return name;
}

int FormatCommand(const Io& io, const Args& a) {
  if (a.positional.size() != 1) return 2;
  const fs::path image = a.positional[0];
  int sectors = kDefaultImageSectors;
  if (auto it = a.options.find("sectors"); it != a.options.end()) {
    const auto n = common::IniParseInteger(it->second);
    if (!n || *n < kMinImageSectors || *n > kMaxImageSectors) {
      return io.Fail("--sectors must be a number from " + std::to_string(kMinImageSectors) + " to " +
                     std::to_string(kMaxImageSectors));
    }
    sectors = *n;
  }
  std::error_code ec;
  if (!fs::exists(image, ec)) {
    const std::vector<std::uint8_t> blank(static_cast<std::size_t>(sectors) * kSectorBytes, 0);
    if (!common::SaveFileSafely(image, blank)) return io.Fail(image.string() + ": cannot create the image");
  } else if (a.options.count("sectors") && fs::file_size(image, ec) / kSectorBytes != std::uintmax_t(sectors)) {
    return io.Fail(image.string() + ": the image has another size; remove it first to make one of " +
                   std::to_string(sectors) + " sectors");
  }
  WorkingCopy copy(image);
  if (auto e = copy.Mount(); !e.empty()) return io.Fail(e);
  const HostReply r = HostFormat(DriveLink(copy.drive));
  if (r.status != status::kOk) return io.Fail(image.string() + ": format failed: " + StatusText(r.status));
  const int free = DosFreeClusters(copy.drive);  // counted while the copy is still mounted
  if (auto e = copy.Commit(); !e.empty()) return io.Fail(e);
  io.out << image.string() << ": formatted, " << free << " clusters free\n";
  return 0;
}

int ListCommand(const Io& io, const Args& a) {
  if (a.positional.size() != 1) return 2;
  Drive d;
  if (auto e = MountForReading(d, a.positional[0]); !e.empty()) return io.Fail(e);
  io.out << "type  name            sectors  cluster\n";
  std::array<std::uint8_t, kDirEntryBytes> e{};
  for (int i = 0; i < kDirEntries; ++i) {
    if (ReadDirEntry(d, e, i) != 2) continue;
    DriveName name;
    std::copy_n(e.begin() + 1, kNameBytes, name.begin());
    const int cluster = (e[13] << 8) | e[14];
    // A handle over the entry, as an open would make, counts its sectors.
    DosHandle& h = d.dos.handles[kToolHandle];
    h = DosHandle{i, 0, cluster * kSectorsPerCluster, 0, cluster * kSectorsPerCluster, 0};
    const int sectors = DosFileSectors(d, kToolHandle);
    char line[96];
    std::snprintf(line, sizeof line, "%02X    %-14s  %7d  %7d\n", e[0], FormatDriveName(name).c_str(), sectors,
                  cluster);
    io.out << line;
  }
  return 0;
}

int GetCommand(const Io& io, const Args& a) {
  if (a.positional.size() != 3) return 2;
  const auto name = NameArg(io, a.positional[1]);
  if (!name) return 1;
  Drive d;
  if (auto e = MountForReading(d, a.positional[0]); !e.empty()) return io.Fail(e);
  const HostLink link = DriveLink(d);
  const HostReply open = HostOpen(link, 0x32, kToolHandle, *name);
  if (open.status == status::kRejected) return io.Fail("no file " + a.positional[1] + " on " + a.positional[0]);
  if (open.status != status::kData) return io.Fail(a.positional[1] + ": " + StatusText(open.status));
  const HostReply file = HostReadFile(link, kToolHandle);
  HostClose(link, kToolHandle);
  if (file.status != status::kLast) return io.Fail(a.positional[1] + ": read failed: " + StatusText(file.status));
  if (!common::SaveFileSafely(a.positional[2], file.data)) return io.Fail(a.positional[2] + ": cannot write");
  return 0;
}

int PutCommand(const Io& io, const Args& a) {
  if (a.positional.size() != 2) return 2;
  const fs::path source = a.positional[1];
  const auto it = a.options.find("name");
  const auto name = NameArg(io, it != a.options.end() ? it->second : source.filename().string());
  if (!name) return 1;
  std::uint8_t type = 0;
  if (auto t = a.options.find("type"); t != a.options.end()) {
    const auto v = common::IniParseInteger(t->second);
    if (!v || *v < 0 || *v > 255) return io.Fail("--type must be a number from 0 to 255 (or 0x00 to 0xFF)");
    type = static_cast<std::uint8_t>(*v);
  }
  std::error_code ec;
  if (!fs::is_regular_file(source, ec)) return io.Fail(source.string() + ": no such file");
  if (fs::file_size(source, ec) >= kMaxFileBytes) return io.Fail(source.string() + ": too large for the disk");
  const auto data = common::ReadFileBytes(source, kMaxFileBytes);
  if (!data) return io.Fail(source.string() + ": cannot read");

  WorkingCopy copy(a.positional[0]);
  if (auto e = copy.Mount(); !e.empty()) return io.Fail(e);
  const HostLink link = DriveLink(copy.drive);
  const HostReply open = HostOpen(link, 0x30, kToolHandle, *name, type);
  if (open.status != status::kOk) return io.Fail("cannot create " + FormatDriveName(*name) + ": " + StatusText(open.status));
  HostReply written;
  if (data->empty()) {
    // An empty file still owns one sector; zero it so that it reads back
    // empty instead of showing what the cluster held before.
    const std::array<std::uint8_t, kSectorBytes> zeros{};
    written.status = DosWriteSector(copy.drive, kToolHandle, zeros) ? status::kOk : status::kIoError;
  } else {
    written = HostWriteFile(link, kToolHandle, *data);
  }
  HostClose(link, kToolHandle);
  if (written.status != status::kOk) {
    return io.Fail("cannot write " + FormatDriveName(*name) + ": " + StatusText(written.status));
  }
  if (auto e = copy.Commit(); !e.empty()) return io.Fail(e);
  return 0;
}

int RemoveCommand(const Io& io, const Args& a) {
  if (a.positional.size() != 2) return 2;
  const auto name = NameArg(io, a.positional[1]);
  if (!name) return 1;
  WorkingCopy copy(a.positional[0]);
  if (auto e = copy.Mount(); !e.empty()) return io.Fail(e);
  const HostReply r = HostDelete(DriveLink(copy.drive), *name);
  if (r.status == status::kOk) return io.Fail("no file " + a.positional[1] + " on " + a.positional[0]);
  if (r.status != status::kData) return io.Fail(a.positional[1] + ": " + StatusText(r.status));
  if (auto e = copy.Commit(); !e.empty()) return io.Fail(e);
  return 0;
}

int FreeCommand(const Io& io, const Args& a) {
  if (a.positional.size() != 1) return 2;
  Drive d;
  if (auto e = MountForReading(d, a.positional[0]); !e.empty()) return io.Fail(e);
  const HostReply r = HostFreeSpace(DriveLink(d));
  io.out << r.count << " clusters free (" << r.count * kSectorsPerCluster * kSectorBytes << " bytes)\n";
  return 0;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The quoted form FormatDriveName prints: 11 bytes, \xNN for any byte.
std::optional<DriveName> ParseQuotedName(std::string_view text) {
  DriveName name;
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (n == name.size()) return std::nullopt;
    int value = static_cast<std::uint8_t>(text[i]);
    if (text[i] == '\\') {
      if (i + 3 >= text.size() || text[i + 1] != 'x') return std::nullopt;
      const int hi = HexDigit(text[i + 2]);
      const int lo = HexDigit(text[i + 3]);
      if (hi < 0 || lo < 0) return std::nullopt;
      value = hi * 16 + lo;
      i += 3;
    }
    name[n++] = static_cast<std::uint8_t>(value);
  }
  if (n != name.size()) return std::nullopt;
  return name;
}

struct Command {
  const char* name;
  std::vector<std::string> options;
  int (*run)(const Io&, const Args&);
};

const Command kCommands[] = {
    {"format", {"sectors"}, FormatCommand}, {"ls", {}, ListCommand},  {"get", {}, GetCommand},
    {"put", {"name", "type"}, PutCommand},  {"rm", {}, RemoveCommand}, {"free", {}, FreeCommand},
};

}  // namespace

std::optional<DriveName> ParseDriveName(std::string_view text) {
  DriveName name;
  name.fill(' ');
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return ParseQuotedName(text.substr(1, text.size() - 2));
  const auto dot = text.rfind('.');
  if (dot == std::string_view::npos && text.size() == kNameBytes) {
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || Printable(c); })) return std::nullopt;
    std::copy(text.begin(), text.end(), name.begin());
    return name;
  }
  const std::string_view base = text.substr(0, dot);
  const std::string_view ext = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
  const auto good = [](std::string_view s) { return std::all_of(s.begin(), s.end(), [](char c) { return Printable(c); }); };
  if (base.empty() || base.size() > 8 || ext.size() > 3 || !good(base) || !good(ext)) return std::nullopt;
  std::copy(base.begin(), base.end(), name.begin());
  std::copy(ext.begin(), ext.end(), name.begin() + 8);
  return name;
}

std::string FormatDriveName(const DriveName& name) {
  const std::string base = Trimmed(name, 0, 8);
  const std::string ext = Trimmed(name, 8, 3);
  const auto plain = [](const std::string& s) { return std::all_of(s.begin(), s.end(), [](char c) { return Printable(c); }); };
  std::string text = ext.empty() ? base : base + "." + ext;
  if (!base.empty() && plain(base) && plain(ext) && ParseDriveName(text) == name) return text;
  text = "\"";
  for (std::uint8_t c : name) {
    char esc[8];
    std::snprintf(esc, sizeof esc, "\\x%02X", c);
    text += (c == ' ' || Printable(c)) && c != '"' && c != '\\' ? std::string(1, static_cast<char>(c)) : esc;
  }
  return text + "\"";
}

int DiskToolMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const Io io{out, err};
  if (args.empty() || args[0] == "-h" || args[0] == "--help") {
    (args.empty() ? err : out) << kUsage;
    return args.empty() ? 2 : 0;
  }
  for (const Command& c : kCommands) {
    if (args[0] != c.name) continue;
    Args parsed;
    const int code = SplitArgs(args, c.options, parsed) ? c.run(io, parsed) : 2;
    if (code == 2) err << kUsage;
    return code;
  }
  err << "pellum-disk: unknown command '" << args[0] << "'\n" << kUsage;
  return 2;
}

}  // namespace pellum
