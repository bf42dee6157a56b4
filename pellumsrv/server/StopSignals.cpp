/*
 * Converts SIGINT and SIGTERM into the stopRequested Qt signal. The handler writes the signal
 * number into a non-blocking self-pipe. A socket notifier on the read end then calls OnPipe from
 * the event loop, and OnPipe drains the pipe and emits the last number read.
 */
#include "pellumsrv/server/StopSignals.h"

#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace pellum {

namespace {

// The self-pipe: the handler may only write a byte; the event loop reads it.
int gPipe[2] = {-1, -1};

// Only an async-signal-safe write happens here. If the pipe is full, the non-blocking write fails
// instead of hanging the handler, and earlier bytes are already waiting.
extern "C" void OnStopSignal(int number) {
  const unsigned char b = static_cast<unsigned char>(number);
  [[maybe_unused]] ssize_t n = ::write(gPipe[1], &b, 1);
}

}  // namespace

StopSignals::StopSignals(QObject* parent) : QObject(parent) {
  // If the pipe cannot be made, no handler is installed, so both signals keep their default
  // action.
  if (::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  notifier_ = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &StopSignals::OnPipe);
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // SA_RESTART makes system calls that the signal interrupts resume instead of failing with EINTR.
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
}

StopSignals::~StopSignals() {
  // The default actions are restored before the pipe closes, so a late signal cannot write to a
  // closed or reused descriptor.
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  delete notifier_;
  for (int& fd : gPipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

void StopSignals::OnPipe() {
  unsigned char b = 0;
  int last = 0;
  while (::read(gPipe[0], &b, 1) == 1) last = b;
  // A wakeup with nothing read leaves last at 0. Signal numbers are never 0, so nothing is
  // emitted.
  if (last != 0) emit stopRequested(last);
}

}  // namespace pellum
