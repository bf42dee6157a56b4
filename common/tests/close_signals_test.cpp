// SIGINT, SIGTERM and SIGHUP read as a Qt signal: one that came before the reader
// existed, one raised while it reads, one while the parent ignores it, and
// the default action given back afterwards.
#include "common/qt/CloseSignals.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

#include <gtest/gtest.h>

#include <csignal>
#include <pthread.h>
#include <unistd.h>

#include <vector>

namespace common::qt {
namespace {

bool Blocked(int signal) {
  sigset_t now;
  pthread_sigmask(SIG_BLOCK, nullptr, &now);
  return sigismember(&now, signal) == 1;
}

// Started with SIGHUP ignored (nohup), a program leaves it alone.
bool HangUpIgnored() {
  struct sigaction now {};
  return sigaction(SIGHUP, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
}

// Runs the event loop until the closer reports a signal or 2 s passed; the
// signal numbers it reported.
std::vector<int> WaitForRequests(CloseSignals& closer) {
  std::vector<int> numbers;
  const QMetaObject::Connection c =
      QObject::connect(&closer, &CloseSignals::closeRequested, [&numbers](int signal) { numbers.push_back(signal); });
  const QDeadlineTimer deadline(2000);
  while (numbers.empty() && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  QObject::disconnect(c);
  return numbers;
}

class CloseSignalsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // As main() does: before the application object starts any thread.
    CloseSignals::BlockEarly();
    static int argc = 1;
    static char name[] = "pocket_qt_tests";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) new QCoreApplication(argc, argv);
  }
};

TEST_F(CloseSignalsTest, ASignalBeforeTheReaderWaitsForIt) {
  ::kill(::getpid(), SIGTERM);  // blocked: pending, not fatal
  CloseSignals closer;
  EXPECT_FALSE(closer.Requested());
  EXPECT_EQ(WaitForRequests(closer), std::vector<int>{SIGTERM});
  EXPECT_TRUE(closer.Requested());
  EXPECT_EQ(closer.LastSignal(), SIGTERM);
}

TEST_F(CloseSignalsTest, EachSignalWhileReadingIsARequest) {
  CloseSignals closer;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    if (signal == SIGHUP && HangUpIgnored()) continue;
    ::kill(::getpid(), signal);
    EXPECT_EQ(WaitForRequests(closer), std::vector<int>{signal});
    EXPECT_EQ(closer.LastSignal(), signal);
  }
}

// A program started in the background by a script inherits SIGINT ignored;
// Ctrl+C sent to it still closes it.
TEST_F(CloseSignalsTest, ASignalIgnoredByTheParentStillArrives) {
  struct sigaction ignore {}, old {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &old);
  {
    CloseSignals closer;
    ::kill(::getpid(), SIGINT);
    EXPECT_EQ(WaitForRequests(closer), std::vector<int>{SIGINT});
  }
  sigaction(SIGINT, &old, nullptr);
  CloseSignals::BlockEarly();
}

TEST_F(CloseSignalsTest, AfterwardsTheSignalsAreNoLongerBlocked) {
  {
    CloseSignals closer;
    EXPECT_TRUE(Blocked(SIGINT));
    EXPECT_TRUE(Blocked(SIGTERM));
    EXPECT_EQ(Blocked(SIGHUP), !HangUpIgnored());
    // Came after the event loop ended: read at the end, not fatal.
    ::kill(::getpid(), SIGINT);
  }
  EXPECT_FALSE(Blocked(SIGINT));
  EXPECT_FALSE(Blocked(SIGTERM));
  EXPECT_FALSE(Blocked(SIGHUP));
  CloseSignals::BlockEarly();
}

}  // namespace
}  // namespace common::qt
