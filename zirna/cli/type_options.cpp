/*
 * Plans typed text once, then feeds its keys to the machine during the run. Plan schedules every
 * source with the typing times of the folder's ini file. Poll, called before each step, turns the
 * cost run so far into milliseconds and presses or releases the keys now due.
 */
#include "zirna/cli/type_options.h"

#include <algorithm>
#include <iostream>
#include <string>

#include "common/run_control.h"
#include "zirna/core/Images.h"
#include "zirna/shell/FrontPanel.h"

namespace zirna::cli {

bool TypedText::Plan(const std::vector<common::TypeSource>& sources, const std::filesystem::path& dir, bool latin,
                     int cpuSpeed) {
  // Clamped to at least 1, so Poll never divides by zero when cpuSpeed is 0 or less. It is set
  // before the early return so that Poll also works when there is nothing to type.
  unitsPerTick_ = static_cast<std::uint64_t>(std::max(cpuSpeed, 1));
  if (sources.empty()) return true;
  std::vector<std::string> messages;
  const common::IniFile ini = common::IniLoad(dir / kIniFileName);
  const common::TypingTimes times = common::ReadTypingTimes(ini, kTypingDefaults, &messages);
  const bool ok = common::ScheduleTyping(
      sources, [latin](char32_t c) { return TypedKeysFor(c, latin); }, times, schedule_, messages);
  for (const std::string& m : messages) std::cerr << "zirna-cli run: " << m << "\n";
  return ok;
}

void TypedText::Poll(Machine& m, std::uint64_t steps, std::uint64_t cost) {
  const auto ms = static_cast<std::int64_t>(cost * common::kTickMilliseconds / unitsPerTick_);
  schedule_.Poll(steps, ms, [&m](common::TypedKey key, bool press) { TypeKey(m, key, press); });
}

}  // namespace zirna::cli
