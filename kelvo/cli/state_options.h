// kelvo-cli run's save states: --load-state FILE (after the start, before
// the run) and --save-state FILE (after the run). Besides the machine, the
// file gets a section of kelvo-cli's own ('CLIS') with where the serial
// files stand: how far --serial-in was sent (and whether XOFF holds it), and
// whether the transfers still run. A run that loads the state with the same
// --serial-in file sends the rest of it; one without --serial-in leaves the
// section alone.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "kelvo/cli/serial_files.h"
#include "kelvo/core/Machine.h"

namespace kelvo::cli {

struct StateOptions {
  std::optional<std::filesystem::path> load;
  std::optional<std::filesystem::path> save;
};

// Takes --load-state and --save-state: true when name was one of them.
bool TakeStateOption(std::string_view name, const std::string& value, StateOptions& o);

// Loads o.load (if any) into m and the serial files: nothing, or the exit
// status (1) after the message on standard error. A state of other ROM
// images is loaded with a notice on standard error.
std::optional<int> LoadRunState(const StateOptions& o, Machine& m, SerialFiles& serial, bool sending, bool receiving);

// Saves o.save (if any): 0, or 1 after the message on standard error.
int SaveRunState(const StateOptions& o, const Machine& m, const SerialFiles& serial, bool sending, bool receiving);

}  // namespace kelvo::cli
