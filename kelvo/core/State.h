// Save states: the whole running machine in one file and back, bit for bit.
//
// A state holds, unit by unit, what the machine is at the end of a step:
// the processor (registers, flags, hidden interrupt and halt state, the
// fetch buffer), the RAM and the special memory cells, the I/O port block
// and the serial port, both LCD controllers with their display RAM, cursors
// and the redefinable glyphs, the held keys, the serial line's char delay,
// and the run slice's clock (cycle budget, countdowns of the timed sources,
// totals and ticks run). The ROM images and the character set are not in the
// file; a fingerprint of each is, and a state of other images is loaded
// only when the caller accepts it. Settings ("kelvo.ini"), the debugger's
// stop conditions and whatever serves the serial line stay as they are.
//
// Loading checks the whole file, every value's range included, restores it
// into a copy of the machine and puts the copy in place only when all of it
// was sound; the picture the LCD shows is then drawn afresh from its RAM.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/state_file.h"
#include "kelvo/core/Machine.h"

namespace kelvo {

inline constexpr char kStateProgram[] = "Kelvo";

// The state file of m; extra sections (a front end's own, with tags of its
// own) are appended.
std::vector<std::uint8_t> SaveState(const Machine& m, std::span<const common::StateSection> extra = {});

using common::StateLoad;

// Loads a state file's bytes into m, or leaves m exactly as it was.
StateLoad LoadState(Machine& m, std::span<const std::uint8_t> file, bool acceptOtherRoms);

// The same through files: SaveStateFile returns the save warning, if any;
// LoadStateFile's message is the load warning when the file cannot be read.
std::optional<std::string> SaveStateFile(const Machine& m, const std::filesystem::path& path,
                                         std::span<const common::StateSection> extra = {});
StateLoad LoadStateFile(Machine& m, const std::filesystem::path& path, bool acceptOtherRoms);

}  // namespace kelvo
