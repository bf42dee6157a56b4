/*
 * Turns the two save-state options into StateOptions and applies them around a run. LoadRunState
 * goes before the run and SaveRunState after it; each does nothing when its path was not given and
 * reports a failure on standard error with exit status 1.
 */
#include "zirna/cli/state_options.h"

#include <iostream>

namespace zirna::cli {

bool TakeStateOption(std::string_view name, std::string_view value, StateOptions& o) {
  if (name == "--load-state") o.load = std::string(value);
  else if (name == "--save-state") o.save = std::string(value);
  else return false;
  return true;
}

std::optional<int> LoadRunState(const StateOptions& o, Machine& m, RunCounters& run) {
  if (!o.load) return std::nullopt;
  const StateLoad load = LoadStateFile(m, run, *o.load, true);
  if (!load.loaded) {
    std::cerr << "zirna-cli run: " << o.load->string() << ": " << load.message << "\n";
    return 1;
  }
  // A state saved with other ROMs is not refused: it is only noted, and the run goes on.
  if (load.otherRoms)
    std::cerr << "zirna-cli run: " << o.load->string() << ": " << common::kStateOtherRoms
              << "; it is loaded all the same\n";
  return std::nullopt;
}

int SaveRunState(const StateOptions& o, const Machine& m, const RunCounters& run) {
  if (!o.save) return 0;
  if (const auto warning = SaveStateFile(m, run, *o.save)) {
    std::cerr << *warning << "\n";
    return 1;
  }
  return 0;
}

}  // namespace zirna::cli
