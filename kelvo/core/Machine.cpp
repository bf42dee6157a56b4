#include "kelvo/core/Machine.h"

#include <algorithm>
#include <string_view>

#include "common/file_io.h"
#include "common/ini.h"
#include "kelvo/core/Cpu.h"
#include "kelvo/core/Def.h"
#include "kelvo/core/Lcd.h"
#include "kelvo/core/Port.h"

namespace kelvo {
namespace {

constexpr const char* kLoadFailed = "Failed to load the file ";
constexpr const char* kSaveFailed = "Failed to save the file ";
constexpr const char* kRegisterFile = "register.bin";
constexpr const char* kCharsetFile = "charset.bin";
constexpr const char* kIniFile = "kelvo.ini";
constexpr std::size_t kRegisterFileBytes = 36;
constexpr int kDefaultOscFreq = 910;
constexpr int kRunTimerIntervalMs = common::kTickMilliseconds;
constexpr const char* kShortTail = "; the rest reads as 0xFF";

// The warning box text: the message, then the reason on a line of its own.
std::string LoadWarning(const std::string& name, const std::string& reason) {
  return kLoadFailed + name + "\n" + name + ": " + reason;
}
std::string SaveWarning(const std::string& name, const std::string& reason) {
  return kSaveFailed + name + "\n" + name + ": " + reason;
}
std::string NotSaved(const std::string& name, const std::string& why) {
  return "The file " + name + " was not saved: " + why;
}

// Why a load did not give every byte needed.
std::string Shortfall(const common::FileLoad& f, std::size_t need) {
  return f.ok() ? common::SizeReason(f.size, need) : f.reason;
}

// The bytes a data file must hold: up to the end of the last region read
// from it.
std::size_t FileBytesNeeded(std::string_view name) {
  std::size_t need = 0;
  for (const MemoryRegion& r : kMemoryRegions)
    if (name == r.fileName) need = std::max<std::size_t>(need, static_cast<std::size_t>(r.fileOffset) + RegionSize(r));
  return need;
}

// Fills count bytes with 0xFF, then copies up to count bytes of the file
// from offset into the buffer.
common::FileLoad LoadBlock(const std::filesystem::path& path, std::uint8_t* buffer, std::size_t count,
                           std::size_t offset) {
  std::fill(buffer, buffer + count, 0xFF);
  common::FileLoad f = common::LoadFile(path, offset + count);
  if (f.bytes.size() > offset)
    std::copy_n(f.bytes.begin() + static_cast<std::ptrdiff_t>(offset), std::min(count, f.bytes.size() - offset),
                buffer);
  return f;
}
// All count bytes from offset were there.
bool Complete(const common::FileLoad& f, std::size_t count, std::size_t offset) {
  return f.ok() && f.bytes.size() >= offset + count;
}

// The messages of one start: warnings for the boxes, notices for standard
// error, each file's size notice given once.
struct LoadMessages {
  std::vector<std::string> warnings;
  std::vector<std::string> notices;
  std::vector<std::string> sized;

  // A file read whole or in part whose size is not the one needed.
  void SizeNotice(const std::string& name, const common::FileLoad& f, std::size_t need, const char* shortTail) {
    if (!f.ok() || f.size == need || std::find(sized.begin(), sized.end(), name) != sized.end()) return;
    sized.push_back(name);
    const std::string tail =
        f.size < need ? std::string(shortTail) : "; only the first " + std::to_string(need) + " are used";
    notices.push_back(name + ": " + common::SizeReason(f.size, need) + tail);
  }
};

// The files saved at close, in order: the registers, then the writable
// images, each as its whole file (zeros before the region's offset).
struct SavedFile {
  std::string name;
  std::vector<std::uint8_t> bytes;
};
std::vector<SavedFile> FilesToSave(Machine& m) {
  std::vector<SavedFile> files;
  const std::array<std::uint8_t, 36> block = RegisterBlock(m.cpu);
  files.push_back({kRegisterFile, {block.begin(), block.end()}});
  for (std::size_t i = 0; i < kMemoryRegions.size(); ++i) {
    const MemoryRegion& r = kMemoryRegions[i];
    if (!r.writable || r.fileName[0] == '\0') continue;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(r.fileOffset), 0);
    const std::uint8_t* image = RegionImage(m, static_cast<int>(i));
    bytes.insert(bytes.end(), image, image + RegionSize(r));
    files.push_back({r.fileName, std::move(bytes)});
  }
  return files;
}

}  // namespace

std::array<std::uint8_t, 36> RegisterBlock(const Cpu& cpu) {
  std::array<std::uint8_t, 36> block{};
  std::copy(cpu.R.begin(), cpu.R.end(), block.begin());
  block[32] = static_cast<std::uint8_t>(cpu.SS);
  block[33] = static_cast<std::uint8_t>(cpu.SS >> 8);
  block[34] = static_cast<std::uint8_t>(cpu.US);
  block[35] = static_cast<std::uint8_t>(cpu.US >> 8);
  return block;
}

void SetRegisterBlock(Cpu& cpu, const std::array<std::uint8_t, 36>& block) {
  std::copy_n(block.begin(), 32, cpu.R.begin());
  cpu.SS = static_cast<std::uint16_t>(block[32] | (block[33] << 8));
  cpu.US = static_cast<std::uint16_t>(block[34] | (block[35] << 8));
}

void MachineReset(Machine& m) {
  m.lcd.LcdControl = 0;
  LcdReset(m.lcd);
  m.cpu.PE = 0;
  PortReset(m);
  CpuReset(m);
}

std::vector<std::string> MachineLoadFiles(Machine& m, const std::filesystem::path& dir,
                                          std::vector<std::string>* notices) {
  LoadMessages out;
  m.unreadableFiles.clear();

  constexpr auto kCharsetBytes = static_cast<std::size_t>(kCharsetFileBytes);
  const common::FileLoad charset = common::LoadFile(dir / kCharsetFile, kCharsetBytes);
  LcdSetCharset(m.lcd, charset.bytes);
  if (!Complete(charset, kCharsetBytes, 0))
    out.warnings.push_back(LoadWarning(kCharsetFile, Shortfall(charset, kCharsetBytes)));
  else if (charset.size > kCharsetBytes)
    out.SizeNotice(kCharsetFile, charset, kCharsetBytes, "");

  // A missing or short register file is no warning: its registers read 0xFF.
  std::array<std::uint8_t, 36> block{};
  const common::FileLoad registers = LoadBlock(dir / kRegisterFile, block.data(), block.size(), 0);
  SetRegisterBlock(m.cpu, block);
  if (registers.existsButUnreadable()) {
    m.unreadableFiles.emplace_back(kRegisterFile);
    out.warnings.push_back(LoadWarning(kRegisterFile, registers.reason));
  }
  out.SizeNotice(kRegisterFile, registers, kRegisterFileBytes, kShortTail);

  for (std::size_t i = 0; i < kMemoryRegions.size(); ++i) {
    const MemoryRegion& r = kMemoryRegions[i];
    if (r.fileName[0] == '\0') continue;
    const std::size_t size = RegionSize(r), offset = static_cast<std::size_t>(r.fileOffset);
    const common::FileLoad f = LoadBlock(dir / r.fileName, RegionImage(m, static_cast<int>(i)), size, offset);
    const std::size_t need = FileBytesNeeded(r.fileName);
    if (r.writable && f.existsButUnreadable()) m.unreadableFiles.emplace_back(r.fileName);
    if (!Complete(f, size, offset) && (r.required || f.existsButUnreadable()))
      out.warnings.push_back(LoadWarning(r.fileName, Shortfall(f, need)));
    // A required file that is short has its warning; any other size that is
    // not the one needed gets a notice.
    if (!r.required || f.size > need) out.SizeNotice(r.fileName, f, need, kShortTail);
  }

  const common::IniFile ini = common::IniLoad(dir / kIniFile);
  if (auto notice = common::IniLoadNotice(ini)) out.notices.push_back(*notice);
  m.run.OscFreq = common::IniReadSetting(ini, {"Settings", "OscFreq", kDefaultOscFreq, 1, kMaxOscFreq, common::IniOutOfRange::ClampAbove}, &out.notices);
  PanelScaleSetting(ini, &out.notices);  // read again by the window; here for its notice
  m.run.TicksPerSecond = 1000 / kRunTimerIntervalMs;
  if (notices != nullptr) notices->insert(notices->end(), out.notices.begin(), out.notices.end());
  return out.warnings;
}

void MachineStart(Machine& m) {
  m.keys.MouseKey = 0;
  m.keys.PcKey = 0;
  common::StartRunControl(m.run);
  m.cpu.Halted = false;
  m.run.CyclesPerTick = kRunTimerIntervalMs * m.run.OscFreq;
  MachineReset(m);
  m.cpu.F = kFlagSwitch;
}

// "register.bin" and "ram0.bin" describe one machine: registers of one run
// beside the RAM of another make a machine that never was. So they are
// saved as one set (all new or all old), and when one of them could not be
// read at start, none is saved.
std::vector<std::string> MachineSaveFiles(Machine& m, const std::filesystem::path& dir) {
  const std::vector<SavedFile> files = FilesToSave(m);
  std::vector<std::string> messages;
  if (!m.unreadableFiles.empty()) {
    std::string unreadable;
    for (const std::string& n : m.unreadableFiles) unreadable += (unreadable.empty() ? "" : " and ") + n;
    for (const SavedFile& f : files) {
      const bool itself = std::find(m.unreadableFiles.begin(), m.unreadableFiles.end(), f.name) !=
                          m.unreadableFiles.end();
      const std::string why = itself ? "it could not be read at start"
                                     : "it belongs with " + unreadable + ", which could not be read at start";
      messages.push_back(NotSaved(f.name, why));
    }
    return messages;
  }
  std::vector<common::FileToSave> set;
  for (const SavedFile& f : files) set.push_back({dir / f.name, f.bytes});
  const std::vector<common::SaveResult> results = common::SaveFileSet(set);
  for (std::size_t i = 0; i < files.size(); ++i) {
    const common::SaveResult& r = results[i];
    if (r.ok()) continue;
    messages.push_back(r.heldBack ? NotSaved(files[i].name, r.reason) : SaveWarning(files[i].name, r.reason));
  }
  return messages;
}

int PanelScaleSetting(const common::IniFile& ini, std::vector<std::string>* notices) {
  return common::IniReadSetting(ini, {"Settings", "Scale", 1, 1, kMaxPanelScale, common::IniOutOfRange::Clamp},
                                notices);
}

}  // namespace kelvo
