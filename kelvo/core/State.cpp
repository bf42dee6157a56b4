/*
 * Turns a Machine into a state file and back. Seven units each have a write and a read function
 * over one part of the machine, listed in kUnits. SaveState emits a ROM fingerprint section, then
 * one tagged, versioned section per unit, then the caller's extra sections. LoadState reads every
 * unit into a heap copy of the machine, rejects the whole load on any missing, newer, damaged or
 * short unit or a ROM mismatch not accepted, and only then redraws the LCD and moves the copy into
 * m. Each reader must consume its fields in exactly the order and width its writer produced them.
 */
#include "kelvo/core/State.h"

#include <array>
#include <climits>
#include <memory>

#include "kelvo/core/Def.h"
#include "kelvo/core/Lcd.h"
#include "kelvo/core/Port.h"

namespace kelvo {
namespace {

using common::StateReader;
using common::StateSection;
using common::StateTag;
using common::StateWriter;

constexpr int kRamRegion = 2;
constexpr int kFirstUserGlyph = 0xFC;
// Nibbles of the glyphs from kFirstUserGlyph to the end: these are saved and restored, while the
// glyphs below are only fingerprinted in RomPrints.
constexpr std::size_t kUserGlyphNibbles = (kLcdGlyphCount - kFirstUserGlyph) * kLcdGlyphNibbles;
// Countdowns and the char delay run down from at most a second of cycles at
// the highest clock; anything far beyond is no state this machine makes.
constexpr std::int64_t kCountdownLimit = std::int64_t{1} << 40;
// ReadLine accepts a char delay from minus to plus this limit, so a negative delay is valid state.
constexpr std::int32_t kCharDelayLimit = 1 << 30;

// ---- the processor

void WriteCpu(StateWriter& w, const Machine& m) {
  const Cpu& c = m.cpu;
  w.Bytes(c.R);
  // The initializer lists fix the field order; ReadCpu walks the same lists with pointers, so
  // adding a register means adding it at the same place in both.
  for (std::uint8_t v : {c.SX, c.SY, c.SZ}) w.U8(v);
  for (std::uint16_t v : {c.PC, c.SS, c.US, c.IX, c.IY, c.IZ, c.KyValue}) w.U16(v);
  for (std::uint8_t v : {c.PE, c.PD, c.IB, c.UA, c.IA, c.IE, c.TM, c.F}) w.U8(v);
  w.U16(c.InputLines);
  w.U16(c.PrevInputLines);
  w.U8(c.InService);
  w.U8(c.CodeBank);
  w.Bool(c.Halted);
  w.U8(static_cast<std::uint8_t>(c.SlowShift));
  w.Bytes(c.FetchBuffer);
  w.I32(c.FetchPos);
  w.Bool(c.WideFetch);
  w.I32(c.StepCycles);
}

void ReadCpu(StateReader& r, Machine& m) {
  Cpu& c = m.cpu;
  r.Bytes(c.R);
  for (std::uint8_t* v : {&c.SX, &c.SY, &c.SZ}) *v = r.U8();
  for (std::uint16_t* v : {&c.PC, &c.SS, &c.US, &c.IX, &c.IY, &c.IZ, &c.KyValue}) *v = r.U16();
  for (std::uint8_t* v : {&c.PE, &c.PD, &c.IB, &c.UA, &c.IA, &c.IE, &c.TM, &c.F}) *v = r.U8();
  c.InputLines = r.U16();
  c.PrevInputLines = r.U16();
  // The reads with bounds (InService up to 0x1F, FetchPos 0 to 64) limit what a file can put into
  // the CPU; unbounded reads take any value of their width.
  c.InService = r.U8(0, 0x1F);
  c.CodeBank = r.U8();
  c.Halted = r.Bool();
  // SlowShift is stored as a byte but only 0 or 4 is taken back.
  c.SlowShift = r.OneOf(static_cast<int>(r.U8()), {0, 4});
  r.Bytes(c.FetchBuffer);
  c.FetchPos = r.I32(0, 64);
  c.WideFetch = r.Bool();
  c.StepCycles = r.I32(0, INT32_MAX);
}

// ---- memory: the RAM and the special cells (the ROM images are only
// fingerprinted)

void WriteMemory(StateWriter& w, const Machine& m) {
  w.Bytes(std::span(RegionImage(m, kRamRegion), RegionSize(kMemoryRegions[kRamRegion])));
  Machine& cells = const_cast<Machine&>(m);  // the cell accessors read only here
  w.Bytes(std::span(&UnmappedByte(cells), 2));
  w.U8(DiscardByte(cells));
  w.U8(StrobeLatch(m));
  w.U8(m.mem.LastReadWidth);
}

void ReadMemory(StateReader& r, Machine& m) {
  r.Bytes(std::span(RegionImage(m, kRamRegion), RegionSize(kMemoryRegions[kRamRegion])));
  r.Bytes(std::span(&UnmappedByte(m), 2));
  DiscardByte(m) = r.U8();
  StrobeLatch(m) = r.U8();
  // Only 0 or 1 is accepted as the last read width.
  m.mem.LastReadWidth = r.U8(0, 1);
}

// ---- the I/O port block and the serial port

void WritePort(StateWriter& w, const Machine& m) {
  const Port& p = m.port;
  w.Bytes(p.IoWrite);
  w.Bytes(p.IoRead);
  w.U8(p.PortInput);
  w.U8(p.PrevPortPins);
  for (int v : {p.BitTime, p.FrameBits, p.TxCountdown, p.RxCountdown, p.RxLatch, p.PostActionCount}) w.I32(v);
  // The whole PostActions array is written whatever PostActionCount says; ReadPort bounds the
  // count by the array size and each entry to 0 or 1.
  for (PostAction a : p.PostActions) w.U8(static_cast<std::uint8_t>(a));
}

void ReadPort(StateReader& r, Machine& m) {
  Port& p = m.port;
  r.Bytes(p.IoWrite);
  r.Bytes(p.IoRead);
  p.PortInput = r.U8();
  p.PrevPortPins = r.U8();
  // The bit time before the port is first configured, then one of the baud
  // rates; a frame of 9 to 12 bits once configured.
  p.BitTime = r.OneOf(r.I32(0, INT32_MAX), {10000, kBaudBitTimes[0], kBaudBitTimes[1], kBaudBitTimes[2],
                                            kBaudBitTimes[3], kBaudBitTimes[4], kBaudBitTimes[5], kBaudBitTimes[6],
                                            kBaudBitTimes[7]});
  // Read as 0 to 12, then narrowed to unconfigured (0) or a frame of 9 to 12 bits; for example 8
  // is rejected.
  p.FrameBits = r.OneOf(r.I32(0, 12), {0, 9, 10, 11, 12});
  p.TxCountdown = r.I32(0, 12);
  p.RxCountdown = r.I32(0, 12);
  p.RxLatch = r.I32(INT32_MIN, 255);  // negative: no byte
  p.PostActionCount = r.I32(0, static_cast<std::int32_t>(p.PostActions.size()));
  for (PostAction& a : p.PostActions) a = static_cast<PostAction>(r.U8(0, 1));
}

// ---- the LCD pair

constexpr int kTimerPeriods[] = {8192, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096};

void WriteLcd(StateWriter& w, const Machine& m) {
  const Lcd& l = m.lcd;
  w.U8(l.LcdControl);
  // Each display RAM is written whole; ReadLcd takes each cell back only up to 0x0F, since the RAM
  // holds nibbles.
  for (const auto& ram : l.ram) w.Bytes(ram);
  w.Bytes(l.commandBuffer);
  w.U32(l.nibbleCounter);
  w.U32(l.address);
  w.U8(l.latch);
  w.Bool(l.DisplayOn);
  w.U8(static_cast<std::uint8_t>(l.GlyphWidth));
  w.U8(l.CursorMode);
  w.I32(l.LcdTimerPeriod);
  for (const LcdCursor& c : l.cursors) {
    w.Bytes(c.pattern);
    // Cursor fields are stored as 16 bits; the reads below narrow them again, patternStart to
    // 0..15, x to 0..127.
    for (int v : {c.patternStart, c.halfOffset, c.x, c.rowOffset}) w.U16(static_cast<std::uint16_t>(v));
  }
  w.Bytes(std::span(l.glyphs).subspan(kFirstUserGlyph * kLcdGlyphNibbles));
}

void ReadLcd(StateReader& r, Machine& m) {
  Lcd& l = m.lcd;
  l.LcdControl = r.U8();
  for (auto& ram : l.ram) r.Bytes(ram, 0x0F);
  r.Bytes(l.commandBuffer, 0x0F);
  l.nibbleCounter = r.U32(0, 15);
  l.address = r.U32();
  l.latch = r.U8();
  l.DisplayOn = r.Bool();
  l.GlyphWidth = r.U8(5, 8);
  l.CursorMode = r.U8(0, 0x0F);
  // The period must be one of kTimerPeriods: 8192 or a power of two from 4 to 4096.
  l.LcdTimerPeriod = r.OneOf(r.I32(0, 8192), kTimerPeriods);
  for (LcdCursor& c : l.cursors) {
    r.Bytes(c.pattern, 0x0F);
    c.patternStart = r.U16(0, 15);
    c.halfOffset = r.OneOf(static_cast<int>(r.U16()), {0, 96});
    c.x = r.U16(0, 127);
    // Row offsets are 0 to 3 rows of 192 each.
    c.rowOffset = r.OneOf(static_cast<int>(r.U16()), {0, 192, 384, 576});
  }
  r.Bytes(std::span(l.glyphs).subspan(kFirstUserGlyph * kLcdGlyphNibbles, kUserGlyphNibbles), 0x0F);
}

// ---- keys, serial line, run slice

void WriteKeys(StateWriter& w, const Machine& m) {
  w.U8(static_cast<std::uint8_t>(m.keys.MouseKey));
  w.U8(static_cast<std::uint8_t>(m.keys.PcKey));
}
void ReadKeys(StateReader& r, Machine& m) {
  // Key codes must lie below kKeyCodeCount.
  m.keys.MouseKey = r.U8(0, kKeyCodeCount - 1);
  m.keys.PcKey = r.U8(0, kKeyCodeCount - 1);
}

void WriteLine(StateWriter& w, const Machine& m) { w.I32(m.line.CharDelay); }
void ReadLine(StateReader& r, Machine& m) { m.line.CharDelay = r.I32(-kCharDelayLimit, kCharDelayLimit); }

void WriteRun(StateWriter& w, const Machine& m) {
  const RunState& run = m.run;
  w.I32(run.CycleBudget);
  for (std::int64_t v : {run.PulseCountdown, run.TickCountdown, run.BitCountdown}) w.I64(v);
  for (std::uint64_t v : {run.stepsRun, run.cyclesRun, run.ticksRun}) w.U64(v);
}
void ReadRun(StateReader& r, Machine& m) {
  RunState& run = m.run;
  run.CycleBudget = r.I32(INT32_MIN, INT32_MAX);
  for (std::int64_t* v : {&run.PulseCountdown, &run.TickCountdown, &run.BitCountdown})
    *v = r.I64(-kCountdownLimit, kCountdownLimit);
  // The run totals are taken back with no bound.
  for (std::uint64_t* v : {&run.stepsRun, &run.cyclesRun, &run.ticksRun}) *v = r.U64();
}

// The units, in file order. Every one must be in the file.
struct Unit {
  std::uint32_t tag;
  void (*write)(StateWriter&, const Machine&);
  void (*read)(StateReader&, Machine&);
};
constexpr std::uint16_t kUnitVersion = 1;
// Saving follows this order; loading looks each unit up by its tag, so a missing tag fails the
// load.
constexpr std::array<Unit, 7> kUnits{{
    {StateTag("CPU "), WriteCpu, ReadCpu},
    {StateTag("MEM "), WriteMemory, ReadMemory},
    {StateTag("PORT"), WritePort, ReadPort},
    {StateTag("LCD "), WriteLcd, ReadLcd},
    {StateTag("KEYS"), WriteKeys, ReadKeys},
    {StateTag("LINE"), WriteLine, ReadLine},
    {StateTag("RUN "), WriteRun, ReadRun},
}};

// The images the machine runs with: "rom0.bin", both parts of "rom1.bin"
// and the character set.
std::vector<common::StateImagePrint> RomPrints(const Machine& m) {
  // One print per non-writable memory region in kMemoryRegions order, then the built-in glyphs;
  // LoadState compares whole vectors, so count and order both matter.
  std::vector<common::StateImagePrint> prints;
  for (std::size_t i = 0; i < kMemoryRegions.size(); ++i)
    if (!kMemoryRegions[i].writable)
      prints.push_back(common::ImagePrint(
          std::span(RegionImage(m, static_cast<int>(i)), RegionSize(kMemoryRegions[i]))));
  prints.push_back(common::ImagePrint(std::span(m.lcd.glyphs).first(kFirstUserGlyph * kLcdGlyphNibbles)));
  return prints;
}

}  // namespace

std::vector<std::uint8_t> SaveState(const Machine& m, std::span<const StateSection> extra) {
  std::vector<StateSection> sections;
  sections.push_back(common::RomSection(RomPrints(m)));
  for (const Unit& u : kUnits) {
    StateWriter w;
    u.write(w, m);
    sections.push_back(w.Finish(u.tag, kUnitVersion));
  }
  // Extra sections come after the units and are returned untouched in StateLoad::sections on load.
  sections.insert(sections.end(), extra.begin(), extra.end());
  return common::BuildStateFile(kStateProgram, sections);
}

StateLoad LoadState(Machine& m, std::span<const std::uint8_t> file, bool acceptOtherRoms) {
  StateLoad out;
  common::StateFileParse parsed = common::ParseStateFile(file, kStateProgram);
  if (!parsed.ok()) {
    out.message = parsed.error;
    return out;
  }
  // All reading goes into this copy, so any early return leaves m exactly as it was.
  auto copy = std::make_unique<Machine>(m);
  for (const Unit& u : kUnits) {
    const StateSection* s = parsed.Find(u.tag);
    // A unit newer than kUnitVersion stops the load with its own message; older or equal versions
    // are read.
    if (s != nullptr && s->version > kUnitVersion) {
      out.message = common::StateNewerVersionMessage(kStateProgram);
      return out;
    }
    StateReader r(s ? std::span<const std::uint8_t>(s->bytes) : std::span<const std::uint8_t>());
    // A missing unit gets an empty reader marked failed, so the Done check below reports it as
    // damaged like a short or out-of-range one.
    if (s == nullptr) r.Fail();
    u.read(r, *copy);
    if (!r.Done()) {
      out.message = common::kStateDamaged;
      return out;
    }
  }
  const StateSection* roms = parsed.Find(common::kStateRomTag);
  // A missing or unreadable ROM section counts as damage, not as other ROMs.
  const auto prints = roms ? common::ReadRomSection(*roms) : std::nullopt;
  if (!prints) {
    out.message = common::kStateDamaged;
    return out;
  }
  // otherRoms stays set even when acceptOtherRoms lets the load through, so the caller can warn.
  out.otherRoms = *prints != RomPrints(m);
  if (out.otherRoms && !acceptOtherRoms) {
    out.message = common::kStateOtherRoms;
    return out;
  }
  // What is drawn from the state rather than part of it.
  LcdRender(copy->lcd);
  // Only here, after every check, does m change, in a single move.
  m = std::move(*copy);
  out.loaded = true;
  out.sections = std::move(parsed.sections);
  return out;
}

std::optional<std::string> SaveStateFile(const Machine& m, const std::filesystem::path& path,
                                         std::span<const StateSection> extra) {
  return common::WriteStateFile(path, SaveState(m, extra));
}

StateLoad LoadStateFile(Machine& m, const std::filesystem::path& path, bool acceptOtherRoms) {
  // A file that cannot be read returns a StateLoad with only its message set, without touching m.
  common::StateFileRead read = common::ReadStateFile(path);
  if (!read.ok()) {
    StateLoad out;
    out.message = read.error;
    return out;
  }
  return LoadState(m, read.bytes, acceptOtherRoms);
}

}  // namespace kelvo
