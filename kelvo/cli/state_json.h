// The machine's state as one JSON object, for scripts and tests.
#pragma once

#include <cstdint>
#include <string>

#include "kelvo/core/Machine.h"

namespace kelvo::cli {

struct RunReport {
  std::uint64_t steps = 0;   // steps run (single steps and run-slice steps)
  std::uint64_t cycles = 0;  // the sum of what CpuStep returned
  std::uint64_t ticks = 0;   // run-slice ticks run
  const char* stop = "none"; // "trace" or "break" when the run stopped there
  std::string stopReason = "{}";  // the "stop_reason" object (common/debug_cli.h)
};

// Keys: pc ss us ix iy iz sx sy sz ua ia ib ie pe pd tm f, regs (32), halted,
// in_service, slow_shift, code_bank, input_lines, steps, cycles, io_write and
// io_read (8 each), strobe_latch, lcd_control, display_on, glyph_width,
// cursor_mode, lcd_timer_period, screen (1536 hexadecimal digits), bit_time,
// frame_bits, char_delay, ticks, stop, stop_reason.
std::string MachineStateJson(const Machine& m, const RunReport& report);

}  // namespace kelvo::cli
