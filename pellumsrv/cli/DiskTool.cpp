/*
 * Runs the pellum-disk commands. DiskToolMain picks a Command from kCommands by the first
 * argument. SplitArgs sorts the remaining arguments into positional ones and that command's
 * options, and the command's function then runs with an Io that holds both streams and turns
 * messages into exit codes. Every command opens a Disk: a Drive over the image file (read in
 * place, or through a WorkingCopy for commands that change it) or a running server over TCP,
 * always reached through a HostLink and the Client functions. Changing commands call Disk::Commit
 * only after their last client call succeeded. ParseDriveName and FormatDriveName convert between
 * typed names and the drive's 11 bytes.
 */
#include "pellumsrv/cli/DiskTool.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <system_error>

#include "common/file_io.h"
#include "common/ini.h"
#include "common/platform/Platform.h"
#include "pellumsrv/client/DriveClient.h"
#include "pellumsrv/client/TcpLink.h"
#include "pellumsrv/core/Drive.h"

namespace pellum {

namespace fs = std::filesystem;
namespace platform = common::platform;

namespace {

// 64 << 20 is 67108864 bytes; Mount refuses a larger file before it copies anything.
constexpr std::uintmax_t kMaxImageBytes = std::uintmax_t{64} << 20;
// The largest file the file system can hold; ReadSource refuses a source of this size or more.
constexpr std::uintmax_t kMaxFileBytes = std::uintmax_t{kMaxFsSectors} * kSectorBytes;
// The sectors before the first data sector plus one cluster, so a formatted image has room for at
// least one cluster of data.
constexpr int kMinImageSectors = kFirstDataSector + kSectorsPerCluster;
constexpr int kMaxImageSectors = 65536;

constexpr char kUsage[] =
    "usage: pellum-disk COMMAND IMAGE ...\n"
    "       pellum-disk COMMAND --server HOST:PORT ...\n"
    "  format IMAGE [--sectors N]             create the image if missing (2048 sectors) and format it\n"
    "  ls IMAGE                               list files: type, name, sectors, first cluster\n"
    "  get IMAGE NAME OUT [--ignore-case]     copy file NAME out of the image into OUT\n"
    "  put IMAGE FILE [--name NAME] [--type T] copy FILE into the image (default name: FILE's);\n"
    "                                         a file of the same name is replaced\n"
    "  rm IMAGE NAME [--ignore-case]          delete file NAME\n"
    "  free IMAGE                             free space\n"
    "Options:\n"
    "  --server HOST:PORT  work on the disk in a running drive server (pellumsrv) through the\n"
    "                      drive's byte protocol, in place of IMAGE; the emulated computer\n"
    "                      can go on using the disk\n"
    "  --name NAME         the name on the disk\n"
    "  --type T            the type byte of the directory entry, 0 to 255 (or 0x00 to 0xFF),\n"
    "                      default 0; the drive stores it and never looks at it, the\n"
    "                      computer's programs tell their kinds of file apart by it\n"
    "  --ignore-case       a NAME that is on the disk only in other upper and lower case\n"
    "                      letters is taken as that file\n"
    "  --sectors N         size of a new image, 20 to 65536 sectors of 256 bytes\n"
    "  -h, --help          this text\n"
    "NAME is NAME.EXT (8+3, padded with blanks), or the drive's 11 bytes (in quotes, with\n"
    "\\xNN for any byte, as ls prints them). Names are compared byte for byte, so upper and\n"
    "lower case differ; the computer writes its names in upper case.\n"
    "Exit status: 0 done, 1 failed (the reason on standard error), 2 bad usage.\n";

// Commands return io.Fail(...) or io.Usage(...) directly, so each message and its exit code (1 or
// 2) always go out together.
struct Io {
  std::ostream& out;
  std::ostream& err;
  int Fail(const std::string& message) const {
    err << "pellum-disk: " << message << "\n";
    return 1;
  }
  int Usage(const std::string& message) const {
    err << "pellum-disk: " << message << "\n" << kUsage;
    return 2;
  }
};

// Options are keyed without the leading "--". An option without a value maps to an empty string,
// so only Has tells whether it was given.
struct Args {
  std::vector<std::string> positional;
  std::map<std::string, std::string> options;
  bool Has(const std::string& key) const { return options.count(key) != 0; }
  std::string Get(const std::string& key) const {
    const auto it = options.find(key);
    return it == options.end() ? std::string() : it->second;
  }
};

struct Option {
  const char* name;
  bool takesValue;
};

// Splits positional arguments from options; the usage message on an unknown
// option or one without its value.
std::string SplitArgs(const std::vector<std::string>& args, const std::vector<Option>& allowed, Args& parsed) {
  // Starts at 1 because args[0] is the command name, which DiskToolMain has already matched.
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A lone "-" or any word not starting with '-' is positional, so "-" can be a file name.
    if (a.size() < 2 || a[0] != '-') {
      parsed.positional.push_back(a);
      continue;
    }
    // Only the exact "--name" spelling matches; "--name=X" or a single-dash form is reported as an
    // unknown option.
    const auto o = std::find_if(allowed.begin(), allowed.end(), [&a](const Option& o) { return a == std::string("--") + o.name; });
    if (o == allowed.end()) return "unknown option " + a;
    if (!o->takesValue) {
      // A repeated option keeps its last value. A value is taken as it stands even if it starts
      // with '-', e.g. "--name -X".
      parsed.options[o->name] = "";
    } else if (i + 1 < args.size()) {
      parsed.options[o->name] = args[++i];
    } else {
      return "option " + a + " needs a value";
    }
  }
  return {};
}

// Space, control bytes, DEL and every byte from 0x7F up count as not printable.
bool Printable(std::uint8_t c) { return c > 0x20 && c < 0x7F; }

// Only trailing blanks are cut, so "AB      " gives "AB" while inner blanks stay.
std::string Trimmed(const DriveName& name, int from, int length) {
  std::string s(name.begin() + from, name.begin() + from + length);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Why an image cannot serve as a drive's disk, or empty.
std::string CheckImage(const fs::path& image, const Drive& d) {
  // BiosInit leaves diskPresent false when the file could not be used; openError, when set, says
  // why.
  if (!d.bios.diskPresent) {
    if (!d.fdd.openError.empty()) return image.string() + ": cannot open (" + d.fdd.openError + ")";
    return image.string() + ": no such disk image";
  }
  if (d.fdd.sectorCount < kMinImageSectors) {
    return image.string() + ": too small for a disk (" + std::to_string(d.fdd.sectorCount) + " sectors)";
  }
  return {};
}

// A copy of the image beside it that a changing command works on; Commit
// replaces the image with it, otherwise the image is never touched.
class WorkingCopy {
 public:
  // Only stores the path; Mount does the work. temp_ stays empty until Mount creates the copy, so
  // the destructor removes nothing before then.
  explicit WorkingCopy(fs::path image) : image_(std::move(image)) {}
  WorkingCopy(const WorkingCopy&) = delete;
  WorkingCopy& operator=(const WorkingCopy&) = delete;
  // BiosDone comes first so the drive has let go of the temporary file before it is removed; a
  // failed removal is ignored through ec.
  ~WorkingCopy() {
    BiosDone(drive);
    std::error_code ec;
    if (!temp_.empty()) fs::remove(temp_, ec);
  }

  Drive drive;

  // The checks run from cheap to costly: existence, write permission, the lock, the size, then the
  // copy. The exclusive lock stays in lock_ until this object is destroyed, which keeps a server
  // from inserting the image between copy and Commit.
  std::string Mount() {
    std::error_code ec;
    if (!fs::exists(image_, ec)) return image_.string() + ": no such disk image";
    if (!platform::CanWrite(image_)) return image_.string() + ": the image is read-only";
    // A drive server that has the image inserted holds a shared lock on it.
    if (lock_.TryAcquire(image_, platform::LockMode::kExclusive) == platform::LockResult::kBusy) {
      return image_.string() +
             ": the image is in use by a running drive server (eject it there first, or use --server HOST:PORT)";
    }
    const auto size = fs::file_size(image_, ec);
    if (ec) return image_.string() + ": " + ec.message();
    if (size > kMaxImageBytes) return image_.string() + ": too large for a disk image";
    // The copy goes in the image's own folder under a name starting with '.'; a bare file name has
    // an empty parent path, hence ".".
    fs::path dir = image_.parent_path();
    if (dir.empty()) dir = ".";
    temp_ = platform::CreateUniqueFile(dir, "." + image_.filename().string() + ".pellum-disk.");
    if (temp_.empty()) return dir.string() + ": cannot create a working copy there";
    if (!fs::copy_file(image_, temp_, fs::copy_options::overwrite_existing, ec)) {
      return image_.string() + ": cannot copy (" + ec.message() + ")";
    }
    // The drive only ever sees the copy; image_ is read here and written only by Commit.
    drive.fdd.imageName = temp_.string();
    BiosInit(drive);
    // Checked against image_ so that messages name the user's file rather than the temporary one.
    return CheckImage(image_, drive);
  }

  // BiosDone first so that every write of the drive is in the copy before it is read back. The
  // whole copy is then written over the image with SaveFileSafely.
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
  fs::path temp_;
  platform::FileLock lock_;  // the image, locked while the copy is worked on
};

// The disk a command works on: an image file (read in place, or changed
// through a working copy) or the disk in a running drive server.
class Disk {
 public:
  // Opens the disk named by the first positional argument or --server;
  // the message when it cannot be used.
  std::string Open(const Args& a, bool changes) {
    // With --server nothing local is opened; connection_ must outlive link, which refers to it.
    if (a.Has("server")) {
      where = a.Get("server");
      std::string host;
      int port = 0;
      if (!ParseHostPort(where, host, port)) return "--server needs HOST:PORT, not '" + where + "'";
      if (!TcpConnect(connection_, host, port)) return connection_.error;
      link = TcpHostLink(connection_);
      server = true;
      return {};
    }
    where = a.positional.at(0);
    if (changes) {
      // link is set even when Mount failed; callers stop on the returned message and never use it.
      copy_.emplace(where);
      const std::string e = copy_->Mount();
      link = DriveLink(copy_->drive);
      return e;
    }
    // Reading commands use the image in place, read-only, without a copy or a lock.
    drive_.fdd.imageName = where;
    drive_.fdd.readOnly = true;
    BiosInit(drive_);
    link = DriveLink(drive_);
    return CheckImage(where, drive_);
  }
  // Puts a changed image in place (nothing to do on a server's disk).
  std::string Commit() { return copy_ ? copy_->Commit() : std::string(); }
  // The client's failure in words; a broken link says what broke.
  std::string Explain(const ClientError& e) const {
    // connection_.error is only filled by the TCP side, so for an image the client's own text is
    // used.
    if (e.kind == ClientError::kLink && !connection_.error.empty()) return connection_.error;
    if (e.kind == ClientError::kLink && server) return "the connection to the drive server broke";
    return e.text;
  }

  // Set by Open in both branches before any message uses it.
  std::string where;  // the image's path or HOST:PORT, for messages
  bool server = false;
  HostLink link;

 private:
  Drive drive_;
  std::optional<WorkingCopy> copy_;
  TcpConnection connection_;
};

// The positional arguments a command takes after IMAGE; with --server there
// is no IMAGE.
bool Arity(const Args& a, std::size_t afterImage) {
  // For example get takes 2 after IMAGE: 3 positional arguments with an image, 2 with --server.
  return a.positional.size() == afterImage + (a.Has("server") ? 0 : 1);
}
// The positional argument i after IMAGE.
const std::string& After(const Args& a, std::size_t i) { return a.positional.at(i + (a.Has("server") ? 0 : 1)); }

// Prints its own message, so callers just return 1 when it gives nothing.
std::optional<DriveName> NameArg(const Io& io, const std::string& text) {
  auto name = ParseDriveName(text);
  if (!name) io.Fail("bad file name '" + text + "': use NAME.EXT (8+3 characters) or the 11 bytes");
  return name;
}

// Only ASCII a to z counts, matching the note PutCommand prints.
bool HasLowerCase(const DriveName& name) {
  return std::any_of(name.begin(), name.end(), [](std::uint8_t c) { return c >= 'a' && c <= 'z'; });
}

std::string Upper(const std::string& s) {
  std::string u = s;
  for (char& c : u) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  return u;
}

// A name that is not on the disk: with --ignore-case the one file that
// differs from it only in case takes its place; otherwise the message says
// which names differ only in case.
std::optional<DriveName> OtherCase(const Io& io, Disk& disk, const Args& a, const DriveName& name, std::string& message) {
  std::vector<ClientEntry> entries;
  message = "no file " + FormatDriveName(name) + " on " + disk.where;
  if (ClientList(disk.link, entries, false)) return std::nullopt;
  const std::vector<DriveName> variants = ClientCaseVariants(entries, name);
  if (variants.empty()) return std::nullopt;
  // Only a single match is taken: with two variants, e.g. "Readme" and "readme" for "README", the
  // message lists both instead.
  if (a.Has("ignore-case") && variants.size() == 1) return variants[0];
  std::string list;
  for (const DriveName& v : variants) list += (list.empty() ? "" : ", ") + FormatDriveName(v);
  message += a.Has("ignore-case") ? " (several names differ from it only in case: " + list + ")"
                                  : " (names differ in upper and lower case; the disk has " + list +
                                        ": type it so, or add --ignore-case)";
  return std::nullopt;
}

// On a server the disk keeps its size and is formatted in place. For an image, a missing file is
// first created as a blank one of the requested size.
int FormatCommand(const Io& io, const Args& a) {
  if (!Arity(a, 0)) return io.Usage("format takes IMAGE (or --server HOST:PORT)");
  if (a.Has("server")) {
    if (a.Has("sectors")) return io.Usage("--sectors is for image files: a server's disk keeps its size");
    Disk disk;
    if (auto e = disk.Open(a, true); !e.empty()) return io.Fail(e);
    int free = 0;
    ClientError e = ClientFormat(disk.link);
    if (!e) e = ClientFreeClusters(disk.link, free);
    if (e) return io.Fail(disk.where + ": format failed: " + disk.Explain(e));
    io.out << disk.where << ": formatted, " << free << " clusters free\n";
    return 0;
  }
  const fs::path image = a.positional[0];
  int sectors = kDefaultImageSectors;
  if (a.Has("sectors")) {
    const auto n = common::IniParseInteger(a.Get("sectors"));
    if (!n || *n < kMinImageSectors || *n > kMaxImageSectors) {
      return io.Fail("--sectors must be a number from " + std::to_string(kMinImageSectors) + " to " +
                     std::to_string(kMaxImageSectors));
    }
    sectors = *n;
  }
  std::error_code ec;
  if (!fs::exists(image, ec)) {
    // For example --sectors 4096 writes 4096 * kSectorBytes zero bytes.
    const std::vector<std::uint8_t> blank(static_cast<std::size_t>(sectors) * kSectorBytes, 0);
    if (!common::SaveFileSafely(image, blank)) return io.Fail(image.string() + ": cannot create the image");
  } else if (a.Has("sectors") && fs::file_size(image, ec) / kSectorBytes != std::uintmax_t(sectors)) {
    return io.Fail(image.string() + ": the image has another size; remove it first to make one of " +
                   std::to_string(sectors) + " sectors");
  }
  Disk disk;
  if (auto e = disk.Open(a, true); !e.empty()) return io.Fail(e);
  int free = 0;
  ClientError e = ClientFormat(disk.link);
  if (!e) e = ClientFreeClusters(disk.link, free);
  if (e) return io.Fail(image.string() + ": format failed: " + disk.Explain(e));
  // The image is replaced only after both the format and the free count succeeded.
  if (auto c = disk.Commit(); !c.empty()) return io.Fail(c);
  io.out << image.string() << ": formatted, " << free << " clusters free\n";
  return 0;
}

int ListCommand(const Io& io, const Args& a) {
  if (!Arity(a, 0)) return io.Usage("ls takes IMAGE (or --server HOST:PORT)");
  Disk disk;
  if (auto e = disk.Open(a, false); !e.empty()) return io.Fail(e);
  std::vector<ClientEntry> entries;
  // true makes ClientList open each file for its sector count.
  if (const ClientError e = ClientList(disk.link, entries, true)) return io.Fail("cannot list " + disk.where + ": " + disk.Explain(e));
  io.out << "type  name            sectors  cluster\n";
  for (const ClientEntry& e : entries) {
    // A quoted name is at most 46 characters, so a line stays well under 96; longer names widen
    // their column past 14.
    char line[96];
    std::snprintf(line, sizeof line, "%02X    %-14s  %7d  %7d\n", e.type, FormatDriveName(e.name).c_str(), e.sectors,
                  e.cluster);
    io.out << line;
  }
  return 0;
}

int GetCommand(const Io& io, const Args& a) {
  if (!Arity(a, 2)) return io.Usage("get takes IMAGE (or --server HOST:PORT), NAME and OUT");
  const std::string& text = After(a, 0);
  const std::string& outPath = After(a, 1);
  // The name is checked before any disk is opened, so a bad name never reaches a server.
  auto name = NameArg(io, text);
  if (!name) return 1;
  Disk disk;
  if (auto e = disk.Open(a, false); !e.empty()) return io.Fail(e);
  std::vector<std::uint8_t> data;
  ClientError e = ClientGet(disk.link, *name, data);
  // Only "not found" triggers the case search and a single retry; any other failure is reported as
  // it is.
  if (e.kind == ClientError::kNotFound) {
    std::string message;
    name = OtherCase(io, disk, a, *name, message);
    if (!name) return io.Fail(message);
    e = ClientGet(disk.link, *name, data);
  }
  if (e) return io.Fail("cannot read " + FormatDriveName(*name) + ": " + disk.Explain(e));
  // Written only once the whole file has arrived, through a temporary file.
  if (!common::SaveFileSafely(outPath, data)) return io.Fail(outPath + ": cannot write");
  return 0;
}

// The file to put: its bytes, or why it cannot be read.
std::string ReadSource(const fs::path& source, std::vector<std::uint8_t>& data) {
  std::error_code ec;
  const fs::file_status st = fs::status(source, ec);
  if (!fs::exists(st)) return source.string() + ": no such file";
  if (fs::is_directory(st)) return source.string() + ": is a folder, not a file";
  if (!fs::is_regular_file(st)) return source.string() + ": not a regular file (a device or a pipe has no size to put)";
  const auto size = fs::file_size(source, ec);
  if (ec) return source.string() + ": " + ec.message();
  if (size >= kMaxFileBytes) return source.string() + ": too large for the disk";
  auto bytes = common::ReadFileBytes(source, kMaxFileBytes);
  if (!bytes) return source.string() + ": cannot read (permission?)";
  data = std::move(*bytes);
  return {};
}

int PutCommand(const Io& io, const Args& a) {
  if (!Arity(a, 1)) return io.Usage("put takes IMAGE (or --server HOST:PORT) and FILE");
  const fs::path source = After(a, 0);
  // Without --name the source's file name is used as typed, e.g. "notes.txt" stays lower case and
  // brings the note below.
  const std::string nameText = a.Has("name") ? a.Get("name") : source.filename().string();
  const auto name = NameArg(io, nameText);
  if (!name) return 1;
  std::uint8_t type = 0;
  if (a.Has("type")) {
    const auto v = common::IniParseInteger(a.Get("type"));
    if (!v || *v < 0 || *v > 255) return io.Fail("--type must be a number from 0 to 255 (or 0x00 to 0xFF)");
    type = static_cast<std::uint8_t>(*v);
  }
  std::vector<std::uint8_t> data;
  // The source is read before the disk is opened, so an unreadable file never creates a working
  // copy or touches a server.
  if (auto e = ReadSource(source, data); !e.empty()) return io.Fail(e);

  Disk disk;
  if (auto e = disk.Open(a, true); !e.empty()) return io.Fail(e);
  bool replaced = false;
  // On a server's disk the file is written under a scratch name first: a
  // failure half-way leaves the old file as it was.
  if (const ClientError e = ClientPut(disk.link, *name, type, data, disk.server, &replaced)) {
    return io.Fail("cannot write " + FormatDriveName(*name) + ": " + disk.Explain(e));
  }
  if (auto e = disk.Commit(); !e.empty()) return io.Fail(e);
  if (replaced) io.out << FormatDriveName(*name) << ": replaced the file of that name\n";
  // For example "notes.txt" suggests --name NOTES.TXT.
  if (HasLowerCase(*name)) {
    io.err << "pellum-disk: note: " << FormatDriveName(*name)
           << " has lower-case letters; the computer writes and looks for names in upper case (--name "
           << Upper(nameText) << ")\n";
  }
  return 0;
}

int RemoveCommand(const Io& io, const Args& a) {
  // Mirrors GetCommand: the name is checked first, and the case search runs only on "not found".
  // The image is replaced only after the removal succeeded.
  if (!Arity(a, 1)) return io.Usage("rm takes IMAGE (or --server HOST:PORT) and NAME");
  auto name = NameArg(io, After(a, 0));
  if (!name) return 1;
  Disk disk;
  if (auto e = disk.Open(a, true); !e.empty()) return io.Fail(e);
  ClientError e = ClientRemove(disk.link, *name);
  if (e.kind == ClientError::kNotFound) {
    std::string message;
    name = OtherCase(io, disk, a, *name, message);
    if (!name) return io.Fail(message);
    e = ClientRemove(disk.link, *name);
  }
  if (e) return io.Fail("cannot remove " + FormatDriveName(*name) + ": " + disk.Explain(e));
  if (auto c = disk.Commit(); !c.empty()) return io.Fail(c);
  return 0;
}

int FreeCommand(const Io& io, const Args& a) {
  if (!Arity(a, 0)) return io.Usage("free takes IMAGE (or --server HOST:PORT)");
  Disk disk;
  if (auto e = disk.Open(a, false); !e.empty()) return io.Fail(e);
  int free = 0;
  if (const ClientError e = ClientFreeClusters(disk.link, free)) return io.Fail(disk.where + ": " + disk.Explain(e));
  // For example 10 clusters show as 10 * kSectorsPerCluster * kSectorBytes bytes.
  io.out << free << " clusters free (" << free * kSectorsPerCluster * kSectorBytes << " bytes)\n";
  return 0;
}

// -1 marks a character that is not a hex digit, for either case.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The quoted form FormatDriveName prints: 11 bytes, \xNN for any byte.
std::optional<DriveName> ParseQuotedName(std::string_view text) {
  // Each "\xNN" is four characters for one byte, e.g. "\x41" gives 0x41. Any other use of a
  // backslash, or a total other than 11 bytes, is refused.
  DriveName name;
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A twelfth byte is refused before it would be stored past the array.
    if (n == name.size()) return std::nullopt;
    int value = static_cast<std::uint8_t>(text[i]);
    if (text[i] == '\\') {
      // All four characters of the escape must be present.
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
  std::vector<Option> options;
  int (*run)(const Io&, const Args&);
};

// An option missing from a command's list is "unknown" for it, e.g. --sectors with put.
const Command kCommands[] = {
    {"format", {{"server", true}, {"sectors", true}}, FormatCommand},
    {"ls", {{"server", true}}, ListCommand},
    {"get", {{"server", true}, {"ignore-case", false}}, GetCommand},
    {"put", {{"server", true}, {"name", true}, {"type", true}}, PutCommand},
    {"rm", {{"server", true}, {"ignore-case", false}}, RemoveCommand},
    {"free", {{"server", true}}, FreeCommand},
};

bool IsHelp(const std::string& a) { return a == "-h" || a == "--help"; }

}  // namespace

// Unused bytes stay blank through the fill. The quoted form is tried first, then exactly 11
// characters without a dot taken as they stand (blanks allowed), then NAME.EXT split at the last
// dot.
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
  // Splitting at the last dot lets the base hold dots: "A.B.C" gives base "A.B" and extension "C".
  // "README" and "README." both give an empty extension.
  const std::string_view base = text.substr(0, dot);
  const std::string_view ext = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
  const auto good = [](std::string_view s) { return std::all_of(s.begin(), s.end(), [](char c) { return Printable(c); }); };
  // The base needs 1 to 8 printable characters and the extension 0 to 3.
  if (base.empty() || base.size() > 8 || ext.size() > 3 || !good(base) || !good(ext)) return std::nullopt;
  std::copy(base.begin(), base.end(), name.begin());
  std::copy(ext.begin(), ext.end(), name.begin() + 8);
  return name;
}

// The short form is used only if it parses back to the same 11 bytes. A name with an inner blank
// such as "MY FILE TXT", or an all-blank name, is printed quoted.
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
    // Blanks and printable bytes stay as they are, except '"' and '\', which are escaped so that
    // ParseQuotedName reads them back; a byte such as 0 becomes \x00.
    text += (c == ' ' || Printable(c)) && c != '"' && c != '\\' ? std::string(1, static_cast<char>(c)) : esc;
  }
  return text + "\"";
}

int DiskToolMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const Io io{out, err};
  // Help anywhere wins, even as an option's value, before the command is looked at.
  if (std::any_of(args.begin(), args.end(), IsHelp)) {
    out << kUsage;
    return 0;
  }
  if (args.empty()) {
    err << kUsage;
    return 2;
  }
  for (const Command& c : kCommands) {
    if (args[0] != c.name) continue;
    Args parsed;
    if (const std::string e = SplitArgs(args, c.options, parsed); !e.empty()) return io.Usage(e);
    return c.run(io, parsed);
  }
  // An option given before any command is reported as an option rather than as a command.
  if (args[0].starts_with("-")) return io.Usage("unknown option " + args[0]);
  return io.Usage("unknown command '" + args[0] + "'");
}

}  // namespace pellum
