/*
 * Reads the settings and loads the ROM and RAM images into the machine's memory, and writes the
 * RAM image back. LoadMachine runs this in order: it reads the settings, sets RamEnd from the
 * adjusted RamSize, then loads the images. The ImageLoad that loading returns must be handed to
 * SaveRamImage, which refuses to write over a RAM file that existed but could not be read. PowerOn
 * clears the held keys and the start of DisplayMemory, then resets the processor.
 */
#include "zirna/core/Images.h"

#include <algorithm>
#include <span>

#include "common/file_io.h"
#include "common/ini.h"
#include "zirna/core/Cpu.h"

namespace zirna {
namespace {

constexpr char kSection[] = "Settings";
constexpr std::size_t kDisplayClearedAtStart = 96;  // 0x0080-0x00DF

// The warning box text: the message, then the reason on a line of its own.
std::string LoadWarning(const std::string& name, const std::string& reason) {
  return kLoadFailed + name + "\n" + name + ": " + reason;
}

// "rom.bin: 100 bytes where 8192 are needed; ..." for a file read whole
// whose size is not the one needed.
void SizeNotice(const char* name, const common::FileLoad& f, std::uint32_t need, const char* shortTail,
                std::vector<std::string>& notices) {
  if (!f.ok() || f.size == need) return;
  // A short file gets the caller's tail, and a long one gets the truncation tail; for example, a
  // 100-byte rom.bin against 8192 ends with "; the rest of the ROM reads as 0".
  const std::string tail = f.size < need ? shortTail : "; only the first " + std::to_string(need) + " are used";
  notices.push_back(name + std::string(": ") + common::SizeReason(f.size, need) + tail);
}

}  // namespace

Settings ReadSettings(const std::filesystem::path& dir, std::vector<std::string>* notices) {
  const common::IniFile ini = common::IniLoad(dir / kIniFileName);
  if (auto notice = common::IniLoadNotice(ini); notice && notices) notices->push_back(*notice);
  Settings s;
  s.CpuSpeed = common::IniReadSetting(ini, {kSection, "CpuSpeed", kDefaultCpuSpeed, INT_MIN, kMaxCpuSpeed, common::IniOutOfRange::Clamp}, notices);
  const int ramSize = common::IniReadSetting(ini, {kSection, "RamSize", kDefaultRamSize}, notices);
  // The cast keeps the low 16 bits, so 0x10800 becomes 0x0800; 3000 adjusts to 3008.
  s.RamSize = AdjustRamSize(static_cast<std::uint16_t>(ramSize));
  // This compares against the uncut int, so a value changed by truncation alone also adds a
  // notice.
  if (s.RamSize != ramSize && notices)
    notices->push_back(common::IniAdjustedNotice(ini, kSection, "RamSize", s.RamSize));
  s.WatchMode = common::IniReadSetting(ini, {kSection, "WatchMode", 0}, notices);
  s.Scale = common::IniReadSetting(ini, {kSection, "Scale", 1, 1, kMaxScale, common::IniOutOfRange::Clamp}, notices);
  s.LatinMap = common::IniReadSetting(ini, {kSection, "LatinMap", 0, 0, 1}, notices) != 0;
  // The result is discarded; the call is made only so a bad Radix adds its notice.
  ReadDebugRadix(ini, notices);  // read by the debugger window; here for its notice
  return s;
}

ImageLoad LoadMemoryImages(Machine& m, std::uint16_t ramSize, const std::filesystem::path& dir) {
  ImageLoad result;
  const common::FileLoad rom = common::LoadFile(dir / kRomFileName, kRomSize);
  // Only the bytes actually read are copied, so the rest of the ROM keeps its earlier contents.
  std::copy(rom.bytes.begin(), rom.bytes.end(), m.Memory.begin());
  if (!rom.ok()) result.warnings.push_back(LoadWarning(kRomFileName, rom.reason));
  SizeNotice(kRomFileName, rom, kRomSize, "; the rest of the ROM reads as 0", result.notices);

  // This cap keeps the RAM image from running past the end of Memory, whatever ramSize is given.
  const std::uint32_t ramBytes = std::min<std::uint32_t>(ramSize, kMemorySize - kRamStart);
  const common::FileLoad ram = common::LoadFile(dir / kRamFileName, ramBytes);
  std::copy(ram.bytes.begin(), ram.bytes.end(), m.Memory.begin() + kRamStart);
  // A missing ram.bin is not an error; RAM simply stays as it was, and no warning is raised.
  if (ram.existsButUnreadable()) {
    result.warnings.push_back(LoadWarning(kRamFileName, ram.reason));
    result.ramFileUnreadable = true;
  }
  SizeNotice(kRamFileName, ram, ramBytes, "; the rest of the RAM reads as 0", result.notices);
  return result;
}

std::optional<std::string> SaveRamImage(const Machine& m, std::uint16_t ramSize, const std::filesystem::path& dir,
                                        const ImageLoad& load) {
  if (load.ramFileUnreadable)
    return std::string("The file ") + kRamFileName + " was not saved: it could not be read at start";
  // This uses the same cap as loading, so the saved size matches the loaded area.
  const std::uint32_t size = std::min<std::uint32_t>(ramSize, kMemorySize - kRamStart);
  const std::span<const std::uint8_t> ram(m.Memory.data() + kRamStart, size);
  const common::SaveResult saved = common::SaveFile(dir / kRamFileName, ram);
  if (saved.ok()) return std::nullopt;
  return std::string(kSaveFailed) + kRamFileName + "\n" + kRamFileName + ": " + saved.reason;
}

ImageLoad LoadMachine(Machine& m, Settings& settings, const std::filesystem::path& dir) {
  std::vector<std::string> notices;
  settings = ReadSettings(dir, &notices);
  // RamEnd is set before the images load, from the RamSize already adjusted.
  SetRamEnd(m, RamEndFor(settings.RamSize));
  ImageLoad load = LoadMemoryImages(m, settings.RamSize, dir);
  // Settings notices go first, ahead of the image notices, in the order the steps ran.
  load.notices.insert(load.notices.begin(), notices.begin(), notices.end());
  return load;
}

void PowerOn(Machine& m) {
  m.MouseKey = 0;
  m.PcKey = 0;
  std::fill_n(m.DisplayMemory.begin(), kDisplayClearedAtStart, 0);
  CpuReset(m);
}

int ReadDebugRadix(const common::IniFile& ini, std::vector<std::string>* notices) {
  return common::IniReadSetting(ini, {"Debugger", "Radix", kDefaultRadix, kMinRadix, kMaxRadix}, notices);
}

}  // namespace zirna
