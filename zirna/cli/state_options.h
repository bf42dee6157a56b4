// zirna-cli run's save states: --load-state FILE (after the start, before
// the run) and --save-state FILE (after the run).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "zirna/core/State.h"

namespace zirna::cli {

struct StateOptions {
  std::optional<std::filesystem::path> load;
  std::optional<std::filesystem::path> save;
};

// Takes --load-state and --save-state: true when name was one of them.
bool TakeStateOption(std::string_view name, std::string_view value, StateOptions& o);

// Loads o.load (if any) into m and run: nothing, or the exit status (1)
// after the message on standard error. A state of another ROM image is
// loaded with a notice on standard error.
std::optional<int> LoadRunState(const StateOptions& o, Machine& m, RunCounters& run);

// Saves o.save (if any): 0, or 1 after the message on standard error.
int SaveRunState(const StateOptions& o, const Machine& m, const RunCounters& run);

}  // namespace zirna::cli
