#include "kelvo/core/Machine.h"

#include <algorithm>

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
constexpr int kDefaultOscFreq = 910;
constexpr int kRunTimerIntervalMs = common::kTickMilliseconds;

// Fills count bytes with 0xFF, then reads up to count bytes of the file from
// offset. True when all count bytes were read.
bool LoadBlock(const std::filesystem::path& path, std::uint8_t* buffer, std::size_t count, std::size_t offset) {
  std::fill(buffer, buffer + count, 0xFF);
  const auto bytes = common::ReadFileBytes(path, offset + count);
  if (!bytes || bytes->size() <= offset) return false;
  const std::size_t got = std::min(count, bytes->size() - offset);
  std::copy_n(bytes->begin() + static_cast<std::ptrdiff_t>(offset), got, buffer);
  return got == count;
}

// The file is there (or something else stands in its place) but its bytes
// cannot be had.
bool ExistsButUnreadable(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec) && !common::ReadFileBytes(path, 1);
}

// The file's bytes from offset 0: zeros before the region's offset, then the
// region.
bool SaveBlock(const std::filesystem::path& path, const std::uint8_t* buffer, std::size_t count,
               std::size_t offset) {
  std::vector<std::uint8_t> bytes(offset, 0);
  bytes.insert(bytes.end(), buffer, buffer + count);
  return common::SaveFileSafely(path, bytes);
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

std::vector<std::string> MachineLoadFiles(Machine& m, const std::filesystem::path& dir) {
  std::vector<std::string> warnings;
  m.unreadableFiles.clear();
  const auto checkSavedFile = [&](const char* name) {
    if (!ExistsButUnreadable(dir / name)) return;
    m.unreadableFiles.emplace_back(name);
    warnings.push_back(std::string(kLoadFailed) + name);
  };
  if (!LcdLoadCharset(m.lcd, dir / kCharsetFile)) warnings.push_back(std::string(kLoadFailed) + kCharsetFile);

  // A missing or short register file is not reported: its registers read 0xFF.
  std::array<std::uint8_t, 36> block{};
  LoadBlock(dir / kRegisterFile, block.data(), block.size(), 0);
  SetRegisterBlock(m.cpu, block);
  checkSavedFile(kRegisterFile);

  for (std::size_t i = 0; i < kMemoryRegions.size(); ++i) {
    const MemoryRegion& r = kMemoryRegions[i];
    if (r.fileName[0] == '\0') continue;
    const bool ok = LoadBlock(dir / r.fileName, RegionImage(m, static_cast<int>(i)), RegionSize(r),
                              static_cast<std::size_t>(r.fileOffset));
    if (!ok && r.required) warnings.push_back(std::string(kLoadFailed) + r.fileName);
    else if (r.writable) checkSavedFile(r.fileName);
  }

  const common::IniFile ini = common::IniLoad(dir / kIniFile);
  int osc = common::IniReadInteger(ini, "Settings", "OscFreq", kDefaultOscFreq);
  if (osc < 1) osc = kDefaultOscFreq;
  if (osc > kMaxOscFreq) {
    warnings.push_back("OscFreq " + std::to_string(osc) + " in " + kIniFile + " is above the highest clock; the machine runs at " +
                       std::to_string(kMaxOscFreq) + " kHz");
    osc = kMaxOscFreq;
  }
  m.run.OscFreq = osc;
  m.run.TicksPerSecond = 1000 / kRunTimerIntervalMs;
  return warnings;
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

std::vector<std::string> MachineSaveFiles(Machine& m, const std::filesystem::path& dir) {
  std::vector<std::string> warnings;
  const auto save = [&](const char* name, const std::uint8_t* buffer, std::size_t count, std::size_t offset) {
    const bool unreadable = std::find(m.unreadableFiles.begin(), m.unreadableFiles.end(), name) !=
                            m.unreadableFiles.end();
    if (unreadable || !SaveBlock(dir / name, buffer, count, offset))
      warnings.push_back(std::string(kSaveFailed) + name);
  };
  const std::array<std::uint8_t, 36> block = RegisterBlock(m.cpu);
  save(kRegisterFile, block.data(), block.size(), 0);
  for (std::size_t i = 0; i < kMemoryRegions.size(); ++i) {
    const MemoryRegion& r = kMemoryRegions[i];
    if (!r.writable || r.fileName[0] == '\0') continue;
    save(r.fileName, RegionImage(m, static_cast<int>(i)), RegionSize(r), static_cast<std::size_t>(r.fileOffset));
  }
  return warnings;
}

}  // namespace kelvo
