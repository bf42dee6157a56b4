// kelvo-cli run with the serial port on a PC link (--serial-pty,
// --serial-listen, --serial-connect): the options, and what the run loop
// does after each tick while a link is open: serve the link, print what
// happened on it, pace the ticks in real time when the run lasts until a
// signal, and notice SIGINT, SIGTERM and SIGHUP, which end the run as its
// last tick would.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "kelvo/core/Machine.h"
#include "kelvo/shell/SerialLink.h"

namespace kelvo::cli {

inline constexpr const char* kLinkUsage =
    "  --serial-pty [NAME] put the serial port on a new pseudo-terminal (its name\n"
    "                     goes to standard error), and make NAME a symbolic link to it\n"
    "  --serial-listen [ADDRESS:]PORT\n"
    "                     put the serial port on TCP: wait for one connection at a\n"
    "                     time on PORT (loopback unless ADDRESS is given)\n"
    "  --serial-connect HOST:PORT\n"
    "                     put the serial port on a TCP connection to HOST:PORT\n"
    "                     With a link and no --ticks the machine runs in real time\n"
    "                     until SIGINT or SIGTERM; with --ticks the ticks run back to\n"
    "                     back. A signal ends the run as its last tick would, and so\n"
    "                     does the end of the connection of --serial-connect without\n"
    "                     --ticks. The link's Xon/Xoff is on unless --no-xon-xoff.\n"
    "                     A connection that cannot be made gives exit status 1\n";

// Takes a link option (name is one of the three); the reason when it is
// bad or a second one.
std::optional<std::string> ParseLinkOption(std::string_view name, const std::optional<std::string>& value,
                                           std::optional<LinkSettings>& link);

class LinkRun {
 public:
  LinkRun() = default;
  ~LinkRun();
  LinkRun(const LinkRun&) = delete;
  LinkRun& operator=(const LinkRun&) = delete;

  // Opens the link and makes it the machine's serial far end; the reason on
  // failure.
  std::optional<std::string> Open(Machine& m, const LinkSettings& settings, bool xonXoff, bool realTime);
  bool Active() const { return active_; }
  // After each tick: serves the link and paces the run; true when a signal
  // asks the run to end.
  bool AfterTick();
  // A connection to a host that could not be made (exit status 1).
  bool Failed() const { return failed_; }

 private:
  void PrintEvents();

  SerialLink link_;
  bool active_ = false;
  bool realTime_ = false;
  bool connected_ = false;
  bool failed_ = false;
  int signals_ = -1;
  std::chrono::steady_clock::time_point next_;
};

}  // namespace kelvo::cli
