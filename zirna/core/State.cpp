/*
 * Saves the machine as a list of tagged sections (a ROM fingerprint, then CPU, IO, MEM and RUN)
 * and loads such a list back. Each unit pairs a writer with a reader that must consume the same
 * fields in the same order. Loading takes several steps: it refuses a known section with a newer
 * version and checks the MEM section's RAM size against the machine. It then reads every unit into
 * a copy of the machine and checks the ROM fingerprints. m and the counters are assigned only
 * after every step has passed.
 */
#include "zirna/core/State.h"

#include <algorithm>
#include <array>
#include <climits>
#include <memory>

#include "zirna/core/Images.h"

namespace zirna {
namespace {

using common::StateReader;
using common::StateSection;
using common::StateTag;
using common::StateWriter;

constexpr std::uint32_t kMemTag = StateTag("MEM ");

// ---- the processor and its control flags

void WriteCpu(StateWriter& w, const Machine& m) {
  // The write order here must match ReadCpu field for field; a change on one side alone shifts
  // every later value.
  for (std::uint16_t r : m.Regs) w.U16(r);
  for (std::uint16_t v : {m.PSW, m.SavedPC, m.SavedPSW, m.Opcode, m.EffAddr, m.AccessMask, m.Port104}) w.U16(v);
  for (bool b : {m.Waiting, m.StepFlag, m.SlowNextStep, m.HaltRequest, m.TraceInhibit}) w.Bool(b);
}

void ReadCpu(StateReader& r, Machine& m) {
  for (std::uint16_t& reg : m.Regs) reg = r.U16();
  for (std::uint16_t* v : {&m.PSW, &m.SavedPC, &m.SavedPSW, &m.Opcode, &m.EffAddr}) *v = r.U16();
  // Only the two masks are accepted, because the addressing modes step R0-R5 by subtracting
  // AccessMask: 0xFFFE steps by 2 and 0xFFFF by 1.
  m.AccessMask = r.OneOf(r.U16(), {kWordMask, kByteMask});
  m.Port104 = r.U16();
  for (bool* b : {&m.Waiting, &m.StepFlag, &m.SlowNextStep, &m.HaltRequest, &m.TraceInhibit}) *b = r.Bool();
}

// ---- the machine registers and the held keys

void WriteIo(StateWriter& w, const Machine& m) {
  for (std::uint16_t v : {m.Port102, m.KeyPortValue, m.WriteSink, m.ZeroWord}) w.U16(v);
  w.U8(m.MouseKey);
  w.U8(m.PcKey);
}

void ReadIo(StateReader& r, Machine& m) {
  for (std::uint16_t* v : {&m.Port102, &m.KeyPortValue, &m.WriteSink, &m.ZeroWord}) *v = r.U16();
  // Both keys are range-checked: MouseKey runs from 0 to kPowerKey and PcKey from 0 to kKeyCount -
  // 1.
  m.MouseKey = r.U8(0, kPowerKey);
  m.PcKey = r.U8(0, kKeyCount - 1);
}

// ---- the RAM (with the byte after RamEnd, which a word at RamEnd reaches)
// and the display memory (with its guard byte)

void WriteMemory(StateWriter& w, const Machine& m) {
  w.U16(m.RamEnd);
  // For a RAM of N bytes the span is N + 1 bytes, from kRamStart through RamEnd + 1.
  w.Bytes(std::span(m.Memory).subspan(kRamStart, m.RamEnd - kRamStart + 2u));
  w.Bytes(m.DisplayMemory);
}

void ReadMemory(StateReader& r, Machine& m) {
  // The caller has checked that RamEnd is the machine's.
  if (r.U16() != m.RamEnd) r.Fail();
  r.Bytes(std::span(m.Memory).subspan(kRamStart, m.RamEnd - kRamStart + 2u));
  r.Bytes(m.DisplayMemory);
}

// A section tag with the writer and reader of its part of Machine; kUnits lists them in the order
// SaveState writes them.
struct Unit {
  std::uint32_t tag;
  void (*write)(StateWriter&, const Machine&);
  void (*read)(StateReader&, Machine&);
};
// Every section is written with this version, and LoadState refuses a known section whose version
// is higher.
constexpr std::uint16_t kUnitVersion = 1;
constexpr std::array<Unit, 3> kUnits{{
    {StateTag("CPU "), WriteCpu, ReadCpu},
    {StateTag("IO  "), WriteIo, ReadIo},
    {kMemTag, WriteMemory, ReadMemory},
}};

// ---- the run loop

constexpr std::uint32_t kRunTag = StateTag("RUN ");

StateSection RunSection(const RunCounters& run) {
  StateWriter w;
  w.I32(run.cycleBudget);
  w.U64(run.steps);
  w.U64(run.cost);
  return w.Finish(kRunTag, kUnitVersion);
}

bool ReadRun(const StateSection* s, RunCounters& run) {
  if (s == nullptr) return false;
  StateReader r(s->bytes);
  // The budget may be any int32, negative included.
  run.cycleBudget = r.I32(INT32_MIN, INT32_MAX);
  run.steps = r.U64();
  run.cost = r.U64();
  return r.Done();
}

common::StateImagePrint RomPrint(const Machine& m) { return common::ImagePrint(std::span(m.Memory).first(kRomSize)); }

// The RAM size in a sound MEM section, or nullopt.
std::optional<std::uint16_t> SavedRamEnd(const StateSection* s) {
  if (s == nullptr || s->bytes.size() < 2) return std::nullopt;
  // This is the little-endian RamEnd that WriteMemory puts first. It is taken from the raw bytes
  // so the size can be judged before any unit is read.
  const auto end = static_cast<std::uint16_t>(s->bytes[0] | (s->bytes[1] << 8));
  // A RamEnd is accepted only if it lies within the limits and the size it implies maps back to
  // the same RamEnd through AdjustRamSize and RamEndFor.
  if (end < kMinRamEnd || end > kMaxRamEnd || RamEndFor(AdjustRamSize(static_cast<std::uint16_t>(end - kRamStart + 1))) != end)
    return std::nullopt;
  return end;
}

}  // namespace

std::vector<std::uint8_t> SaveState(const Machine& m, const RunCounters& run) {
  std::vector<StateSection> sections;
  const common::StateImagePrint rom = RomPrint(m);
  sections.push_back(common::RomSection(std::span(&rom, 1)));
  for (const Unit& u : kUnits) {
    StateWriter w;
    u.write(w, m);
    sections.push_back(w.Finish(u.tag, kUnitVersion));
  }
  sections.push_back(RunSection(run));
  return common::BuildStateFile(kStateProgram, sections);
}

StateLoad LoadState(Machine& m, RunCounters& run, std::span<const std::uint8_t> file, bool acceptOtherRoms) {
  StateLoad out;
  common::StateFileParse parsed = common::ParseStateFile(file, kStateProgram);
  if (!parsed.ok()) {
    out.message = parsed.error;
    return out;
  }
  // Unknown tags are skipped whatever their version; only the program's own sections must not be
  // newer.
  for (const StateSection& s : parsed.sections) {
    const bool known = s.tag == kRunTag || s.tag == common::kStateRomTag ||
                       std::any_of(kUnits.begin(), kUnits.end(), [&](const Unit& u) { return u.tag == s.tag; });
    if (known && s.version > kUnitVersion) {
      out.message = common::StateNewerVersionMessage(kStateProgram);
      return out;
    }
  }
  const auto ramEnd = SavedRamEnd(parsed.Find(kMemTag));
  if (!ramEnd) {
    out.message = common::kStateDamaged;
    return out;
  }
  // The size is compared before the units are read, so the message can give both sizes instead of
  // a general damage report.
  if (*ramEnd != m.RamEnd) {
    out.message = "This state was saved with " + std::to_string(*ramEnd - kRamStart + 1) +
                  " bytes of RAM; the settings give " + std::to_string(m.RamEnd - kRamStart + 1);
    return out;
  }
  // All reads go into this copy, so a failure halfway through leaves m as it was.
  auto copy = std::make_unique<Machine>(m);
  RunCounters counters;
  // A missing RUN section makes ReadRun return false, and sound then stays false.
  bool sound = ReadRun(parsed.Find(kRunTag), counters);
  for (const Unit& u : kUnits) {
    const StateSection* s = parsed.Find(u.tag);
    StateReader r(s ? std::span<const std::uint8_t>(s->bytes) : std::span<const std::uint8_t>());
    // A missing unit section still runs its reader on an empty, failed reader, so that unit's Done
    // makes sound false.
    if (s == nullptr) r.Fail();
    u.read(r, *copy);
    sound = sound && r.Done();
  }
  const StateSection* roms = parsed.Find(common::kStateRomTag);
  const auto prints = roms ? common::ReadRomSection(*roms) : std::nullopt;
  if (!sound || !prints) {
    out.message = common::kStateDamaged;
    return out;
  }
  // The state must carry exactly one fingerprint, equal to the current ROM's, to count as the same
  // ROM.
  out.otherRoms = *prints != std::vector<common::StateImagePrint>{RomPrint(m)};
  if (out.otherRoms && !acceptOtherRoms) {
    out.message = common::kStateOtherRoms;
    return out;
  }
  // This is the only point where m and run change.
  m = *copy;
  run = counters;
  out.loaded = true;
  out.sections = std::move(parsed.sections);
  return out;
}

std::optional<std::string> SaveStateFile(const Machine& m, const RunCounters& run, const std::filesystem::path& path) {
  return common::WriteStateFile(path, SaveState(m, run));
}

StateLoad LoadStateFile(Machine& m, RunCounters& run, const std::filesystem::path& path, bool acceptOtherRoms) {
  // An unreadable file is reported with the read error, and the machine is not touched.
  common::StateFileRead read = common::ReadStateFile(path);
  if (!read.ok()) {
    StateLoad out;
    out.message = read.error;
    return out;
  }
  return LoadState(m, run, read.bytes, acceptOtherRoms);
}

}  // namespace zirna
