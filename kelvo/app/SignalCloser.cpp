/*
 * Turns SIGINT and SIGTERM into closeRequested: the handler writes a byte into a process-wide
 * socket pair, and a QSocketNotifier on the other end runs ReadPending on the event loop.
 */
#include "kelvo/app/SignalCloser.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kelvo::app {
namespace {

// The socket pair the handler writes into: [0] is read on the GUI thread,
// [1] written by the handler. Process-wide, as signal handlers are.
int g_pipe[2] = {-1, -1};

extern "C" void OnCloseSignal(int) {
  const char byte = 1;
  // Restoring errno leaves the interrupted code's value unchanged; because the socket is
  // non-blocking, a full buffer drops the byte instead of blocking the handler.
  const int saved = errno;
  [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

SignalCloser::SignalCloser(QObject* parent) : QObject(parent) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pipe) != 0) return;
  notifier_ = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &SignalCloser::ReadPending);
  struct sigaction action {};
  action.sa_handler = OnCloseSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

SignalCloser::~SignalCloser() {
  // The default actions return before the sockets close, so a late signal cannot write to a closed
  // descriptor.
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  if (g_pipe[0] >= 0) {
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
  }
}

void SignalCloser::ReadPending() {
  char buffer[16];
  // Draining every byte makes several pending signals emit closeRequested only once.
  while (::read(g_pipe[0], buffer, sizeof buffer) > 0) {
  }
  emit closeRequested();
}

}  // namespace kelvo::app
