// Save states: the whole running machine in one file and back, bit for bit.
//
// A state holds the processor (R0-R7, PSW, the halt-mode copies, the
// control flags of waiting, stepping, the slowed step and the halt request,
// the latest opcode and access), Port102 and Port104, the held keys, the RAM
// (RamEnd and the byte after it), the display memory, and the run loop's
// debt with the steps and cost run since the start. The ROM image is not in
// the file; its fingerprint is, and a state of another ROM image is loaded
// only when the caller accepts it. A state of another RAM size is refused.
// Settings ("zirna.ini") and the debugger's stop conditions stay as they are.
//
// Loading checks the whole file, every value's range included, restores it
// into a copy of the machine and puts the copy in place only when all of it
// was sound.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/state_file.h"
#include "zirna/core/Def.h"

namespace zirna {

inline constexpr char kStateProgram[] = "Zirna";

// The run loop's part of a state: the debt the last step left (the run
// control's CycleBudget) and the steps and their cost since the start.
struct RunCounters {
  std::int32_t cycleBudget = 0;
  std::uint64_t steps = 0;
  std::uint64_t cost = 0;
  friend bool operator==(const RunCounters&, const RunCounters&) = default;
};

using common::StateLoad;

std::vector<std::uint8_t> SaveState(const Machine& m, const RunCounters& run);

// Loads a state file's bytes into m and run, or leaves both as they were.
StateLoad LoadState(Machine& m, RunCounters& run, std::span<const std::uint8_t> file, bool acceptOtherRoms);

// The same through files: SaveStateFile returns the save warning, if any;
// LoadStateFile's message is the load warning when the file cannot be read.
std::optional<std::string> SaveStateFile(const Machine& m, const RunCounters& run, const std::filesystem::path& path);
StateLoad LoadStateFile(Machine& m, RunCounters& run, const std::filesystem::path& path, bool acceptOtherRoms);

}  // namespace zirna
