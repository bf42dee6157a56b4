#include "zirna/core/Images.h"

#include <algorithm>
#include <span>
#include <system_error>

#include "common/file_io.h"
#include "common/ini.h"
#include "zirna/core/Cpu.h"

namespace zirna {
namespace {

constexpr char kSection[] = "Settings";
constexpr std::size_t kDisplayClearedAtStart = 96;  // 0x0080-0x00DF

bool Exists(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

// Reads up to size bytes of file into Memory at base. False when the file
// exists but cannot be read.
bool LoadImage(Machine& m, const std::filesystem::path& file, std::uint32_t base, std::uint32_t size) {
  const auto bytes = common::ReadFileBytes(file, size);
  if (!bytes) return false;
  std::copy(bytes->begin(), bytes->end(), m.Memory.begin() + base);
  return true;
}

}  // namespace

Settings ReadSettings(const std::filesystem::path& dir) {
  const common::IniFile ini = common::IniLoad(dir / kIniFileName);
  Settings s;
  s.CpuSpeed = common::IniReadInteger(ini, kSection, "CpuSpeed", kDefaultCpuSpeed);
  s.RamSize = AdjustRamSize(static_cast<std::uint16_t>(common::IniReadInteger(ini, kSection, "RamSize", kDefaultRamSize)));
  s.WatchMode = common::IniReadInteger(ini, kSection, "WatchMode", 0);
  s.Scale = std::clamp(common::IniReadInteger(ini, kSection, "Scale", 1), 1, kMaxScale);
  return s;
}

ImageLoad LoadMemoryImages(Machine& m, std::uint16_t ramSize, const std::filesystem::path& dir) {
  ImageLoad result;
  const std::filesystem::path rom = dir / kRomFileName;
  if (!Exists(rom) || !LoadImage(m, rom, 0, kRomSize)) result.warnings.push_back(std::string(kLoadFailed) + kRomFileName);
  const std::filesystem::path ram = dir / kRamFileName;
  if (Exists(ram) && !LoadImage(m, ram, kRamStart, std::min<std::uint32_t>(ramSize, kMemorySize - kRamStart))) {
    result.warnings.push_back(std::string(kLoadFailed) + kRamFileName);
    result.ramFileUnreadable = true;
  }
  return result;
}

std::optional<std::string> SaveRamImage(const Machine& m, std::uint16_t ramSize, const std::filesystem::path& dir,
                                        const ImageLoad& load) {
  const std::uint32_t size = std::min<std::uint32_t>(ramSize, kMemorySize - kRamStart);
  const std::span<const std::uint8_t> ram(m.Memory.data() + kRamStart, size);
  if (load.ramFileUnreadable || !common::SaveFileSafely(dir / kRamFileName, ram))
    return std::string(kSaveFailed) + kRamFileName;
  return std::nullopt;
}

ImageLoad LoadMachine(Machine& m, Settings& settings, const std::filesystem::path& dir) {
  settings = ReadSettings(dir);
  m.RamEnd = RamEndFor(settings.RamSize);
  ImageLoad load = LoadMemoryImages(m, settings.RamSize, dir);
  if (settings.CpuSpeed > kMaxCpuSpeed) {
    load.warnings.push_back("CpuSpeed " + std::to_string(settings.CpuSpeed) + " in " + kIniFileName +
                            " is above the highest speed; the machine runs at " + std::to_string(kMaxCpuSpeed));
    settings.CpuSpeed = kMaxCpuSpeed;
  }
  return load;
}

void PowerOn(Machine& m) {
  m.MouseKey = 0;
  m.PcKey = 0;
  std::fill_n(m.DisplayMemory.begin(), kDisplayClearedAtStart, 0);
  CpuReset(m);
}

}  // namespace zirna
