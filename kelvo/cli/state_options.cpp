/*
 * Saves and restores kelvo-cli's own serial-file positions alongside the machine state.
 * SaveRunState adds a 'CLIS' section built by SerialSection when either serial file is in use.
 * LoadRunState loads the machine first, then hands each 'CLIS' section to RestoreSerial. The field
 * order written in SerialSection must match the read order in RestoreSerial.
 */
#include "kelvo/cli/state_options.h"

#include <iostream>

#include "common/state_file.h"
#include "kelvo/core/State.h"

namespace kelvo::cli {
namespace {

constexpr std::uint32_t kCliTag = common::StateTag("CLIS");

// Where a serial file stands: not given, still going, or ended (an EOF, the
// end of the input, a failed write).
enum Transfer : std::uint8_t { kNone, kGoing, kEnded };
// Example: a given file whose transfer is Idle reports kEnded, while a file not given is kNone
// whatever its state.
std::uint8_t TransferOf(bool given, const CommTransfer& t) {
  return !given ? kNone : t.State() != CommState::Idle ? kGoing : kEnded;
}

// The layout is sender state, send offset, XOFF flag, last byte sent and receiver state, in the
// order RestoreSerial reads them.
common::StateSection SerialSection(const SerialFiles& serial, bool sending, bool receiving) {
  const CommTransfer::SendPoint p = serial.sender.SendPosition();
  common::StateWriter w;
  w.U8(TransferOf(sending, serial.sender));
  w.I64(p.offset);
  w.Bool(p.xoff);
  w.U8(p.lastSent);
  w.U8(TransferOf(receiving, serial.receiver));
  return w.Finish(kCliTag);
}

// Puts the serial files where the section says; false when it cannot.
bool RestoreSerial(const common::StateSection& s, SerialFiles& serial, bool sending, bool receiving) {
  common::StateReader r(s.bytes);
  const std::uint8_t sender = r.U8(kNone, kEnded);
  CommTransfer::SendPoint p;
  p.offset = r.I64(0, INT64_MAX);
  p.xoff = r.Bool();
  p.lastSent = r.U8();
  const std::uint8_t receiver = r.U8(kNone, kEnded);
  // When Done reports false, the serial files are left untouched and the caller treats the load as
  // failed.
  if (!r.Done()) return false;
  // A transfer that had ended stays ended; one the saved run did not have
  // starts from the beginning.
  if (sending && sender == kEnded) serial.sender.StopTransfer();
  // A saved transfer that was still going resumes at the saved offset and XOFF state. A receiver
  // that was still going needs nothing done.
  if (sending && sender == kGoing && !serial.sender.ResumeSend(p)) return false;
  if (receiving && receiver == kEnded) serial.receiver.StopTransfer();
  return true;
}

}  // namespace

bool TakeStateOption(std::string_view name, const std::string& value, StateOptions& o) {
  if (name == "--load-state") o.load = value;
  else if (name == "--save-state") o.save = value;
  else return false;
  return true;
}

std::optional<int> LoadRunState(const StateOptions& o, Machine& m, SerialFiles& serial, bool sending, bool receiving) {
  if (!o.load) return std::nullopt;
  const StateLoad load = LoadStateFile(m, *o.load, true);
  if (!load.loaded) {
    std::cerr << "kelvo-cli run: " << o.load->string() << ": " << load.message << "\n";
    return 1;
  }
  if (load.otherRoms)
    std::cerr << "kelvo-cli run: " << o.load->string() << ": " << common::kStateOtherRoms
              << "; it is loaded all the same\n";
  for (const common::StateSection& s : load.sections) {
    // Sections with other tags are skipped, and 'CLIS' sections are ignored when this run has no
    // serial file.
    if (s.tag != kCliTag || !(sending || receiving)) continue;
    if (!RestoreSerial(s, serial, sending, receiving)) {
      std::cerr << "kelvo-cli run: " << o.load->string()
                << ": the serial input file is not the one the state was saved with\n";
      return 1;
    }
  }
  return std::nullopt;
}

int SaveRunState(const StateOptions& o, const Machine& m, const SerialFiles& serial, bool sending, bool receiving) {
  if (!o.save) return 0;
  std::vector<common::StateSection> extra;
  if (sending || receiving) extra.push_back(SerialSection(serial, sending, receiving));
  // Any warning from SaveStateFile is printed and turns the exit status to 1.
  if (const auto warning = SaveStateFile(m, *o.save, extra)) {
    std::cerr << *warning << "\n";
    return 1;
  }
  return 0;
}

}  // namespace kelvo::cli
