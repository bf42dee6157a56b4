/*
 * Turns the --type texts into a key schedule and feeds its due presses and releases to the machine
 * tick by tick. PlanTypedText must fill the schedule before TypeDueKeys polls it.
 */
#include "kelvo/cli/type_options.h"

#include <iostream>
#include <string>

#include "common/run_control.h"
#include "kelvo/core/Keyboard.h"

namespace kelvo::cli {

bool PlanTypedText(const std::vector<common::TypeSource>& sources, const std::filesystem::path& dir,
                   common::TypeSchedule& schedule) {
  if (sources.empty()) return true;
  std::vector<std::string> messages;
  const common::TypingTimes times = common::ReadTypingTimes(common::IniLoad(dir / "kelvo.ini"), kTypingDefaults, &messages);
  const bool ok = common::ScheduleTyping(sources, TypedKeysFor, times, schedule, messages);
  for (const std::string& m : messages) std::cerr << "kelvo-cli run: " << m << "\n";
  return ok;
}

void TypeDueKeys(Machine& m, common::TypeSchedule& schedule, unsigned long tick) {
  // The tick is widened to 64 bits before it is scaled to milliseconds, and each due key event
  // reaches TypeKey as a press or a release.
  schedule.Poll(tick, static_cast<std::int64_t>(tick) * common::kTickMilliseconds,
                [&m](common::TypedKey key, bool press) { TypeKey(m, key, press); });
}

}  // namespace kelvo::cli
