#include "common/qt/CloseSignals.h"

#include <QSocketNotifier>

#include <csignal>

#include "common/platform/Platform.h"

namespace common::qt {
namespace {

constexpr int kTheSignals[] = {SIGINT, SIGTERM};

}  // namespace

void CloseSignals::BlockEarly() { platform::BlockSignals(kTheSignals); }

CloseSignals::CloseSignals(QObject* parent) : QObject(parent) {
  BlockEarly();
  fd_ = platform::OpenSignalReader(kTheSignals);
  if (fd_ < 0) {
    platform::UnblockSignals(kTheSignals);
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
  platform::UnblockSignals(kTheSignals);
}

void CloseSignals::ReadPending() {
  const int last = platform::ReadSignals(fd_);
  if (last == 0) return;
  lastSignal_ = last;
  emit closeRequested(last);
}

}  // namespace common::qt
