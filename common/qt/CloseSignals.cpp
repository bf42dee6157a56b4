#include "common/qt/CloseSignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <span>
#include <vector>

#include "common/platform/Platform.h"

namespace common::qt {
namespace {

// SIGINT, SIGTERM and SIGHUP (the terminal closed); SIGHUP only unless the
// program was started to survive it (nohup leaves it ignored). Decided once,
// at the first call.
std::span<const int> TheSignals() {
  static const std::vector<int> numbers = [] {
    std::vector<int> s{SIGINT, SIGTERM};
    if (!platform::SignalIgnored(SIGHUP)) s.push_back(SIGHUP);
    return s;
  }();
  return numbers;
}

}  // namespace

void CloseSignals::BlockEarly() { platform::BlockSignals(TheSignals()); }

CloseSignals::CloseSignals(QObject* parent) : QObject(parent) {
  BlockEarly();
  fd_ = platform::OpenSignalReader(TheSignals());
  if (fd_ < 0) {
    platform::UnblockSignals(TheSignals());
    return;
  }
  notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &CloseSignals::ReadPending);
}

CloseSignals::~CloseSignals() {
  if (fd_ < 0) return;
  delete notifier_;
  // A signal that came after the event loop had ended (while the program
  // saved) was a request like the first: read, it does not kill the program
  // once unblocked.
  platform::ReadSignals(fd_);
  platform::CloseSignalReader(fd_);
  platform::UnblockSignals(TheSignals());
}

void CloseSignals::ReadPending() {
  const int last = platform::ReadSignals(fd_);
  if (last == 0) return;
  lastSignal_ = last;
  emit closeRequested(last);
}

}  // namespace common::qt
