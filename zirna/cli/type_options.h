// zirna-cli run --type TEXT@STEP and --type-file FILE@STEP: text typed as
// key presses from step STEP on, timed in the machine's milliseconds (the
// cost of the steps run: "CpuSpeed" units are 10 ms) with the "Typing"
// times of the folder's "zirna.ini".
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "common/typing.h"
#include "zirna/core/Def.h"

namespace zirna::cli {

inline constexpr char kTypeHelp[] =
    R"(  --type TEXT@STEP   type TEXT as key presses from step STEP on (\n: Enter,
                     \\: a backslash); characters the machine cannot type are
                     skipped and named on standard error; may be repeated
  --type-file FILE@STEP
                     type the text of FILE (UTF-8) the same way. Without
                     --ticks the run ends once everything is typed.
  --latin            type Latin letters as the Cyrillic ones of the Latin
                     letter map (as "LatinMap=1" in zirna.ini)
)";

class TypedText {
 public:
  // Plans the texts with the machine's table (with the Latin letter map when
  // latin is set) and the "Typing" times of DIR's "zirna.ini"; notices go to standard error. False when a file could
  // not be read.
  bool Plan(const std::vector<common::TypeSource>& sources, const std::filesystem::path& dir, bool latin,
            int cpuSpeed);
  // Before step number steps, with cost units run so far: the typed keys due.
  void Poll(Machine& m, std::uint64_t steps, std::uint64_t cost);
  bool Done() const { return schedule_.Done(); }

 private:
  common::TypeSchedule schedule_;
  std::uint64_t unitsPerTick_ = 1;
};

}  // namespace zirna::cli
