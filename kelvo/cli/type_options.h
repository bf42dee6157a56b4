// kelvo-cli run --type TEXT@TICK and --type-file FILE@TICK: text typed as
// key presses from tick TICK on, timed in the machine's milliseconds (a tick
// is 10 ms) with the "Typing" times of the folder's "kelvo.ini".
#pragma once

#include <filesystem>
#include <vector>

#include "common/typing.h"
#include "kelvo/core/Machine.h"

namespace kelvo::cli {

inline constexpr char kTypeUsage[] =
    "  --type TEXT@TICK   type TEXT as key presses from tick TICK on (\\n: Enter,\n"
    "                     \\\\: a backslash); characters the machine cannot type are\n"
    "                     skipped and named on standard error; may be repeated\n"
    "  --type-file FILE@TICK\n"
    "                     type the text of FILE (UTF-8) the same way. Without\n"
    "                     --ticks the run ends once everything is typed.\n";

// Plans the texts with the machine's table and the times of DIR's
// "kelvo.ini"; notices go to standard error. False when a file could not
// be read.
bool PlanTypedText(const std::vector<common::TypeSource>& sources, const std::filesystem::path& dir,
                   common::TypeSchedule& schedule);

// The typed keys due by the start of tick.
void TypeDueKeys(Machine& m, common::TypeSchedule& schedule, unsigned long tick);

}  // namespace kelvo::cli
