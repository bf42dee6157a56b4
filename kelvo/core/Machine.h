// The whole FX-870P as plain state: the processor, the memory map, the I/O
// port block, the LCD pair, the held keys, the serial line and the run
// control. One Machine is owned by the program (or a test, or the command-line
// tool) and passed explicitly to every operation; there is no global state.
//
// The operations live in the units: Def (memory map, images, fetch), Decoder
// (operand decoding, dispatch), Exec (instruction handlers), Cpu (step,
// interrupts, halt), Port (I/O block, serial and parallel port), RunSlice (the
// 10 ms run slice and the one-second clock), Lcd and Keyboard. This header
// also holds the machine-level start sequence: MachineReset, loading and
// saving the data files.
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/run_control.h"
#include "common/ini.h"
#include "kelvo/core/Keyboard.h"
#include "kelvo/core/Lcd.h"
#include "kelvo/core/SerialLine.h"

namespace kelvo {

// ---------------------------------------------------------------------------
// Processor state (units Cpu, Decoder, Exec).

// F register bits.
inline constexpr std::uint8_t kFlagNZ = 0x80;   // result non-zero
inline constexpr std::uint8_t kFlagC = 0x40;    // carry / borrow
inline constexpr std::uint8_t kFlagNLZ = 0x20;  // low nibble non-zero
inline constexpr std::uint8_t kFlagNUZ = 0x10;  // high nibble non-zero
inline constexpr std::uint8_t kFlagSwitch = 0x08;
inline constexpr std::uint8_t kFlagWakeCause = 0x04;

struct Cpu {
  // Main register file $0-$31; register numbers always wrap modulo 32.
  std::array<std::uint8_t, 32> R{};
  // Specific index registers; only bits 0-4 are meaningful.
  std::uint8_t SX = 0, SY = 0, SZ = 0;
  std::uint16_t PC = 0, SS = 0, US = 0, IX = 0, IY = 0, IZ = 0;
  // The image of KY that gre returns; rebuilt from the key matrix and the
  // input lines on every gre of KY, overwritten (to no effect) by pre.
  std::uint16_t KyValue = 0;
  std::uint8_t PE = 0, PD = 0, IB = 0, UA = 0, IA = 0, IE = 0, TM = 0;
  std::uint8_t F = 0;

  // Hidden state.
  std::uint16_t InputLines = 0;      // bit 9 LCD pulse, 10 level line, 11 serial receive
  std::uint16_t PrevInputLines = 0;  // InputLines after the previous step
  std::uint8_t InService = 0;        // interrupts in service, IB bits 0-4 layout
  std::uint8_t CodeBank = 0;         // UA as it was at the previous fetch
  bool Halted = false;
  int SlowShift = 0;                 // 0, or 4 in slow mode

  // The current instruction.
  std::array<std::uint8_t, 4> FetchBuffer{};
  int FetchPos = 0;
  bool WideFetch = false;
  int StepCycles = 0;

  friend bool operator==(const Cpu&, const Cpu&) = default;
};

// ---------------------------------------------------------------------------
// Memory map (unit Def). The storage of the four regions and the special
// cells is one block; a table of 1 KB pages, built from the region table when
// the Memory is created, says where each page reads and writes. Every region
// border is a multiple of the page size, so a page never straddles two.

inline constexpr int kPageShift = 10;
inline constexpr std::uint32_t kPageMask = (1u << kPageShift) - 1;
inline constexpr int kPageCount = 1 << (18 - kPageShift);
inline constexpr std::uint32_t kLinearMask = 0x3FFFF;

// A page that reads (writes) a byte at every address, from narrow storage,
// also has the storage offset at which linear address 0 would lie seen
// through it: the cell of linear is then storage[delta + linear]. Other
// pages (the 16-bit region, one-cell pages, the I/O page) have kNoDelta.
inline constexpr std::int32_t kNoDelta = INT32_MIN;

struct MemoryPage {
  std::uint32_t read = 0;       // storage offset of the page's first read cell
  std::uint32_t write = 0;      // storage offset of the page's first write cell
  std::uint16_t readMask = 0;   // kPageMask, or 0 when the page reads one cell
  std::uint16_t writeMask = 0;  // kPageMask, or 0 when the page writes one cell
  std::uint8_t width = 0;       // width shift of the page's cells
  bool io = false;              // holds the I/O block, or watched: take the slow path
  bool watched = false;         // the debugger watches it (Watch.h): report the accesses
  std::int32_t readDelta = kNoDelta;
  std::int32_t writeDelta = kNoDelta;

  friend bool operator==(const MemoryPage&, const MemoryPage&) = default;
};

struct Memory {
  std::vector<std::uint8_t> storage;
  std::array<MemoryPage, kPageCount> pages{};
  // Width shift of the cell the latest MemReadPtr returned.
  std::uint8_t LastReadWidth = 0;
  // The instruction fetch's view of the pages, by code bank (bits 0-1), the
  // common area (IB bits 6-7) and the 1 KB page of PC (FetchMapIndex): the
  // storage offset at which PC 0 would lie seen through the page, bit 0 set
  // for a page of 16-bit words (the cell of PC is then at twice PC), bit 1
  // alone where the page reads one cell (unmapped space, the I/O page).
  std::array<std::int32_t, 4 * 4 * (1 << (16 - kPageShift))> fetchMap{};
  // While the debugger watches memory (Watch.h): where the accesses of the
  // watched pages go, and those pages as they were.
  common::AccessObserver* observer = nullptr;
  std::vector<std::pair<int, MemoryPage>> unwatchedPages;
  // The accesses of the watched pages since the debugger last took them
  // (FlushWatchLog): the linear address, the cell, the byte a read saw.
  // Its size is fixed while watching (a longer step drops the rest); empty
  // otherwise.
  struct WatchedAccess {
    std::uint32_t linear = 0;
    std::uint8_t* cell = nullptr;
    std::uint8_t value = 0;
    bool write = false;
    friend bool operator==(const WatchedAccess&, const WatchedAccess&) = default;
  };
  std::vector<WatchedAccess> watchLog;
  std::size_t watchLogCount = 0;

  Memory();  // allocates the regions (filled with 0xFF) and builds the pages

  friend bool operator==(const Memory&, const Memory&) = default;
};

// ---------------------------------------------------------------------------
// I/O port block, parallel and serial port (unit Port).

enum class PostAction : std::uint8_t { Configure, StartTransmit };

struct Port {
  // The eight write registers (0x30000-0x30007, mirrored at 0x30008-0x3000F)
  // and the eight separate read registers. Neither is reset by anything.
  std::array<std::uint8_t, 8> IoWrite{};
  std::array<std::uint8_t, 8> IoRead{0xC0, 0x38, 0x1A, 0xFF, 0x03, 0x00, 0x00, 0x00};

  std::uint8_t PortInput = 0xDF;  // levels of the pins PE does not drive
  std::uint8_t PrevPortPins = 0;  // PortPins after the last port update

  int BitTime = 10000;  // processor cycles per bit
  int FrameBits = 0;    // bit times per byte; 0 until configured
  int TxCountdown = 0;  // bit ticks until write register 3 is sent
  int RxCountdown = 0;  // bit ticks until RxLatch is delivered
  int RxLatch = 0;      // last value CommGetByte returned

  // Deferred actions of the current instruction, run in the order queued.
  // An action queued straight after the same one is merged into it (both
  // actions only re-read the registers).
  std::array<PostAction, 8> PostActions{};
  int PostActionCount = 0;

  friend bool operator==(const Port&, const Port&) = default;
};

// ---------------------------------------------------------------------------
// Run state (unit RunSlice): the run control both emulators share (stop
// flag, step count, breakpoint, skip ticks, the tick's budget of cycles and
// its host-time bound), and Kelvo's own clock and cycle-driven sources.

// The highest processor clock (kHz) the settings give, about a thousand
// times the machine's own; where the host cannot keep up the desktop
// program's ticks are bounded by host time.
inline constexpr int kMaxOscFreq = 1000000;

struct RunState : common::RunControl {
  int OscFreq = 910;          // processor clock in kHz ("kelvo.ini")
  int CyclesPerTick = 9100;   // 10 ms of cycles
  int TicksPerSecond = 100;
  // Cycle countdowns of the LCD timer pulse, the periodic source of
  // interrupt 8 and the serial bit clock.
  std::int64_t PulseCountdown = 0;
  std::int64_t TickCountdown = 0;
  std::int64_t BitCountdown = 0;
  // Totals of the steps the run slice executed and the cycles they used, for
  // tools and benchmarks.
  std::uint64_t stepsRun = 0;
  std::uint64_t cyclesRun = 0;
  // Run-slice ticks since the start, skipped ones included; the command-line
  // tool counts its key schedule and the one-second clock in them, so a run
  // that goes on from a save state goes on counting.
  std::uint64_t ticksRun = 0;

  friend bool operator==(const RunState&, const RunState&) = default;
};

// ---------------------------------------------------------------------------

struct Machine {
  Cpu cpu;
  Memory mem;
  Port port;
  Lcd lcd;
  Keyboard keys;
  SerialLine line;
  RunState run;
  // Saved files ("register.bin", "ram0.bin") that exist but could not be
  // read at start: saving over them would destroy what they hold, so the
  // close sequence leaves them, and the files saved with them, alone.
  std::vector<std::string> unreadableFiles;
};

// LcdControl = 0, LcdReset, PE = 0, port reset, then CpuReset. At start and
// on the reset key.
void MachineReset(Machine& m);

// Loads the data files from dir the way the program starts: "charset.bin",
// "register.bin" (36 bytes: $0-$31, SS, US; 0xFF where missing), the memory
// images of the region table (0xFF where missing) and "OscFreq" from
// "kelvo.ini" (a clock above kMaxOscFreq runs at kMaxOscFreq, with a notice).
// Returns the warnings to show, in order, each
// "Failed to load the file " followed by the bare file name and, on a second
// line, "NAME: " and the reason (missing, not a regular file, unreadable,
// N bytes where M are needed). A saved file that exists but cannot be read
// (a pipe or device in its place included, which is never opened for long)
// is reported too and kept in unreadableFiles. Notices for standard error
// alone go to *notices when it is not null: data files of another size than
// needed that still loaded, and settings of "kelvo.ini" that fall back.
std::vector<std::string> MachineLoadFiles(Machine& m, const std::filesystem::path& dir,
                                          std::vector<std::string>* notices = nullptr);

// Starts the machine after the files are loaded: clears the held keys and the
// run control (StopFlag, SkipTicks, TraceCount, BreakAddress), sets
// CyclesPerTick from OscFreq, MachineReset, then F = 0x08.
void MachineStart(Machine& m);

// Saves "register.bin" and the writable memory images into dir as closing
// the program does, as one set: either every file is new afterwards or
// every one is as it was (each goes through a temporary file; the renames
// happen only once all are written). When a file of unreadableFiles is among
// them, none is saved. Returns the messages: "Failed to save the file NAME"
// with "NAME: " and the reason on a second line for the file that failed,
// and "The file NAME was not saved: " and why for the files held back.
std::vector<std::string> MachineSaveFiles(Machine& m, const std::filesystem::path& dir);

// The 36 bytes of "register.bin" for the current registers, and the reverse.
std::array<std::uint8_t, 36> RegisterBlock(const Cpu& cpu);
void SetRegisterBlock(Cpu& cpu, const std::array<std::uint8_t, 36>& block);

// "Scale" in section "Settings" of "kelvo.ini": the window is drawn this many
// times its panel size. 1 to 4; a missing or unreadable value is 1, a value
// outside the range is clamped to it; either adds a notice to *notices.
inline constexpr int kMaxPanelScale = 4;
int PanelScaleSetting(const common::IniFile& ini, std::vector<std::string>* notices = nullptr);

}  // namespace kelvo
