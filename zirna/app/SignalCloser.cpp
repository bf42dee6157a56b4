/*
 * Turns SIGINT and SIGTERM into closeRequested: BlockCloseSignals masks them, and the constructor
 * reads them through a signalfd watched on the GUI thread.
 */
#include "zirna/app/SignalCloser.h"

#include <QSocketNotifier>

#include <csignal>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace zirna::app {
namespace {

sigset_t CloseSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

void SignalCloser::BlockCloseSignals() {
  const sigset_t set = CloseSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

SignalCloser::SignalCloser(QObject* parent) : QObject(parent) {
  const sigset_t set = CloseSignals();
  fd_ = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
  // On failure the signals are unmasked on the calling thread only.
  if (fd_ < 0) {
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    return;
  }
  notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &SignalCloser::ReadPending);
}

SignalCloser::~SignalCloser() {
  if (fd_ >= 0) ::close(fd_);
}

void SignalCloser::ReadPending() {
  signalfd_siginfo info;
  bool any = false;
  while (::read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) any = true;
  if (!any) return;
  requested_ = true;
  emit closeRequested();
}

}  // namespace zirna::app
