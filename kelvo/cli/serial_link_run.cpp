#include "kelvo/cli/serial_link_run.h"

#include <array>
#include <csignal>
#include <iostream>
#include <thread>

#include "common/platform/Platform.h"

namespace kelvo::cli {
namespace {

constexpr std::array kStopSignals{SIGINT, SIGTERM, SIGHUP};
constexpr auto kTick = std::chrono::milliseconds(10);
// A run that fell this far behind real time starts counting again from now
// instead of catching up in a burst.
constexpr auto kMostBehind = std::chrono::milliseconds(200);

}  // namespace

std::optional<std::string> ParseLinkOption(std::string_view name, const std::optional<std::string>& value,
                                           std::optional<LinkSettings>& link) {
  if (link) return "only one of --serial-pty, --serial-listen and --serial-connect may be given";
  LinkSettings s{LinkKind::Pty, value.value_or("")};
  std::string host;
  int port = 0;
  if (name == "--serial-listen") {
    s.kind = LinkKind::Listen;
    if (auto why = ParseHostPort(s.where, kDefaultListenAddress, true, host, port)) return "--serial-listen: " + *why;
  } else if (name == "--serial-connect") {
    s.kind = LinkKind::Connect;
    if (auto why = ParseHostPort(s.where, "", false, host, port)) return "--serial-connect: " + *why;
  }
  link = s;
  return std::nullopt;
}

LinkRun::~LinkRun() {
  if (signals_ >= 0) {
    common::platform::CloseSignalReader(signals_);
    common::platform::UnblockSignals(kStopSignals);
  }
}

std::optional<std::string> LinkRun::Open(Machine& m, const LinkSettings& settings, bool xonXoff, bool realTime) {
  common::platform::IgnoreBrokenPipes();
  link_.xonXoff = xonXoff;
  if (auto why = link_.Open(settings)) return why;
  // Read as data, so that a signal ends the loop and the run ends as usual.
  common::platform::BlockSignals(kStopSignals);
  signals_ = common::platform::OpenSignalReader(kStopSignals);
  m.line.endpoint = &link_;
  active_ = true;
  realTime_ = realTime;
  next_ = std::chrono::steady_clock::now();
  link_.Poll();
  PrintEvents();
  return std::nullopt;
}

void LinkRun::PrintEvents() {
  for (const std::string& e : link_.TakeEvents()) std::cerr << "kelvo-cli run: " << e << std::endl;
}

bool LinkRun::AfterTick() {
  link_.Poll();
  PrintEvents();
  connected_ = connected_ || link_.State() == LinkState::Connected;
  failed_ = link_.State() == LinkState::Closed && !connected_;
  if (signals_ >= 0 && common::platform::ReadSignals(signals_) != 0) return true;
  if (realTime_) {
    next_ += kTick;
    const auto now = std::chrono::steady_clock::now();
    if (now - next_ > kMostBehind) next_ = now;
    std::this_thread::sleep_until(next_);
  }
  // A run until a signal ends with its connection to a host.
  return realTime_ && link_.Kind() == LinkKind::Connect && link_.State() == LinkState::Closed;
}

}  // namespace kelvo::cli
