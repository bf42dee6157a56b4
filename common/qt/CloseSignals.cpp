#include "common/qt/CloseSignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace common::qt {
namespace {

// SIGHUP (the terminal closed) counts unless the program was started to
// survive it (nohup leaves it ignored). Decided once, at the first call.
bool HangUpCounts() {
  static const bool counts = [] {
    struct sigaction now {};
    return sigaction(SIGHUP, nullptr, &now) != 0 || now.sa_handler != SIG_IGN;
  }();
  return counts;
}

sigset_t TheSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  if (HangUpCounts()) sigaddset(&set, SIGHUP);
  return set;
}

}  // namespace

void CloseSignals::BlockEarly() {
  const sigset_t set = TheSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

CloseSignals::CloseSignals(QObject* parent) : QObject(parent) {
  BlockEarly();
  const sigset_t set = TheSignals();
  fd_ = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
  if (fd_ < 0) {
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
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
  signalfd_siginfo info;
  while (::read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
  }
  ::close(fd_);
  const sigset_t set = TheSignals();
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void CloseSignals::ReadPending() {
  signalfd_siginfo info;
  int last = 0;
  while (::read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) last = static_cast<int>(info.ssi_signo);
  if (last == 0) return;
  lastSignal_ = last;
  emit closeRequested(last);
}

}  // namespace common::qt
