// pellum_bench [--exchanges N] [--transfer]
//
// How fast "pellumsrv --headless" answers a synchronous client (one byte
// out, wait for its reply, repeat) over loopback with the exchange log on,
// against a minimal one-byte echo server measured in the same run. The
// client runs a realistic mix of drive commands (save a file, load it,
// search, free space). The two servers take turns in short rounds. With
// --transfer it then times pellum-disk --server putting and getting a large
// file. Needs pellumsrv in the same folder as this program.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "pellumsrv/cli/DiskTool.h"
#include "pellumsrv/testsupport/ServerProcess.h"
#include "pellumsrv/testsupport/TestDisk.h"

namespace pellum {
namespace {

constexpr double kTarget = 20'000;
constexpr int kRounds = 20;
constexpr double kTargetRatio = 0.95;
constexpr std::size_t kTransferBytes = 500'000;  // nearly a whole disk

using Clock = std::chrono::steady_clock;

double Seconds(const rusage& u) {
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// One byte at a time, each reply awaited before the next byte goes.
struct SyncClient {
  int fd = -1;
  long exchanges = 0;
  bool failed = false;

  std::uint8_t Exchange(std::uint8_t b) {
    std::uint8_t r = 0;
    if (::send(fd, &b, 1, MSG_NOSIGNAL) != 1 || ::recv(fd, &r, 1, MSG_WAITALL) != 1) failed = true;
    ++exchanges;
    return r;
  }
  HostLink Link() {
    return HostLink{[this](std::span<const std::uint8_t> bytes) {
      std::vector<std::uint8_t> replies;
      for (std::uint8_t b : bytes) {
        if (failed) break;
        replies.push_back(Exchange(b));
      }
      return replies;
    }};
  }
};

// The workload: a computer saving a 2 KB file, loading it back, listing the
// directory and asking for free space, until `exchanges` bytes went through.
void DriveWorkload(SyncClient& c, long exchanges) {
  const HostLink link = c.Link();
  std::vector<std::uint8_t> data(2048);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 13);
  const DriveName name = [] {
    DriveName n;
    n.fill(' ');
    std::memcpy(n.data(), "BENCH   DAT", 11);
    return n;
  }();
  while (c.exchanges < exchanges && !c.failed) {
    HostOpen(link, 0x30, 1, name);
    HostWriteFile(link, 1, data);
    HostClose(link, 1);
    HostOpen(link, 0x32, 1, name);
    HostReadFile(link, 1);
    HostClose(link, 1);
    HostSearch(link, 0x00);
    HostFreeSpace(link);
  }
}

// A minimal echo server: every byte straight back, Nagle off. It runs in a
// process of its own, like pellumsrv, so both pay the same switches.
class EchoServer {
 public:
  EchoServer() {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listener, 1);
    socklen_t len = sizeof a;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    pid_ = ::fork();
    if (pid_ == 0) {
      const int fd = ::accept(listener, nullptr, nullptr);
      const int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      char buf[4096];
      for (;;) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0 || ::send(fd, buf, static_cast<std::size_t>(n), MSG_NOSIGNAL) != n) break;
      }
      ::_exit(0);
    }
    ::close(listener);
  }
  ~EchoServer() { Wait(); }
  // Waits for the echo process (it ends when the client closes) and returns
  // the processor time it used.
  double Wait() {
    if (pid_ > 0) {
      rusage usage{};
      int status = 0;
      ::wait4(pid_, &status, 0, &usage);
      cpuSeconds_ = Seconds(usage);
      pid_ = -1;
    }
    return cpuSeconds_;
  }
  int port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  double cpuSeconds_ = 0;
};

double Rate(long exchanges, Clock::duration d) {
  return static_cast<double>(exchanges) / std::chrono::duration<double>(d).count();
}

int Run(long exchanges) {
  const std::filesystem::path bin = std::filesystem::canonical("/proc/self/exe").parent_path();
  test::TempDir dir;
  std::ofstream(dir / "pellumsrv.ini") << "[PELLUM]\nPort=0\nLogFile=log.txt\n";
  std::ostringstream out, err;
  if (DiskToolMain({"format", (dir / "disk0.bin").string()}, out, err) != 0) {
    std::fprintf(stderr, "cannot format the image: %s", err.str().c_str());
    return 2;
  }
  test::ServerProcess server;
  if (!server.Start(bin / "pellumsrv", dir.path(), {"disk0.bin"})) {
    std::fprintf(stderr, "pellumsrv did not start: %s\n", server.stderrText().c_str());
    return 2;
  }

  EchoServer echo;
  SyncClient drive{test::ConnectLoopback(server.port())};
  SyncClient plain{test::ConnectLoopback(echo.port())};
  DriveWorkload(drive, 2000);  // warm up
  for (int i = 0; i < 2000; ++i) plain.Exchange(static_cast<std::uint8_t>(i));
  drive.exchanges = 0;
  // The two take turns in short rounds, so that a busy moment of the
  // machine falls on both alike and the ratio stays meaningful.
  Clock::duration driveTime{}, echoTime{};
  for (int round = 1; round <= kRounds && !drive.failed && !plain.failed; ++round) {
    const long before = drive.exchanges;
    const auto t0 = Clock::now();
    DriveWorkload(drive, exchanges * round / kRounds);
    const auto t1 = Clock::now();
    for (long i = before; i < drive.exchanges; ++i) plain.Exchange(static_cast<std::uint8_t>(i));
    echoTime += Clock::now() - t1;
    driveTime += t1 - t0;
  }
  ::close(drive.fd);
  const long driveExchanges = drive.exchanges;
  server.Stop();
  // The server's own processor time (user and system) per exchange: what it
  // costs apart from waiting for the client and the scheduler. Only the
  // server has ended as a child so far.
  rusage usage{};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  const double serverCpu = Seconds(usage);
  const auto logBytes = std::filesystem::file_size(dir / "log.txt");
  ::close(plain.fd);
  const double echoCpu = echo.Wait();

  if (drive.failed || plain.failed) {
    std::fprintf(stderr, "a connection failed during the run\n");
    return 2;
  }
  const double driveRate = Rate(driveExchanges, driveTime);
  const double echoRate = Rate(driveExchanges, echoTime);
  std::printf("exchanges per run      %ld (synchronous: one byte, wait for the reply)\n", driveExchanges);
  std::printf("pellumsrv, log on      %9.0f exchanges/s  (log: %ju bytes)\n", driveRate, static_cast<std::uintmax_t>(logBytes));
  std::printf("  server CPU time       %9.1f us per exchange (user + system, start-up included)\n",
              serverCpu * 1e6 / static_cast<double>(driveExchanges + 2000));
  std::printf("one-byte echo server   %9.0f exchanges/s\n", echoRate);
  std::printf("  echo CPU time         %9.1f us per exchange\n",
              echoCpu * 1e6 / static_cast<double>(driveExchanges + 2000));
  std::printf("ratio pellumsrv/echo   %9.2f  (target %.2f: %s)\n", driveRate / echoRate, kTargetRatio,
              driveRate / echoRate >= kTargetRatio ? "met" : "NOT met");
  std::printf("target %.0f/s          %s\n", kTarget, driveRate >= kTarget ? "met" : "NOT met");
  return driveRate >= kTarget ? 0 : 1;
}

// pellum-disk --server moving one large file each way through a running
// server (the log on), in bytes of the file per second.
int RunTransfer() {
  const std::filesystem::path bin = std::filesystem::canonical("/proc/self/exe").parent_path();
  test::TempDir dir;
  std::ofstream(dir / "pellumsrv.ini") << "[PELLUM]\nPort=0\nLogFile=log.txt\n";
  std::ostringstream out, err;
  if (DiskToolMain({"format", (dir / "disk0.bin").string()}, out, err) != 0) return 2;
  test::ServerProcess server;
  if (!server.Start(bin / "pellumsrv", dir.path(), {"disk0.bin"})) return 2;
  std::vector<std::uint8_t> data(kTransferBytes);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 31 + (i >> 8));
  test::WriteFile(dir / "big.bin", data);
  const std::string at = "127.0.0.1:" + std::to_string(server.port());
  const auto t0 = Clock::now();
  const int put = DiskToolMain({"put", "--server", at, (dir / "big.bin").string(), "--name", "BIG.BIN"}, out, err);
  const auto t1 = Clock::now();
  const int get = DiskToolMain({"get", "--server", at, "BIG.BIN", (dir / "back.bin").string()}, out, err);
  const auto t2 = Clock::now();
  server.Stop();
  if (put != 0 || get != 0 || test::ReadFile(dir / "back.bin") != data) {
    std::fprintf(stderr, "the transfer failed: %s\n", err.str().c_str());
    return 2;
  }
  const auto perSecond = [](Clock::duration d) { return kTransferBytes / std::chrono::duration<double>(d).count(); };
  std::printf("pellum-disk --server, a file of %zu bytes\n", kTransferBytes);
  std::printf("  put                  %9.0f bytes/s\n", perSecond(t1 - t0));
  std::printf("  get                  %9.0f bytes/s\n", perSecond(t2 - t1));
  return 0;
}

}  // namespace
}  // namespace pellum

int main(int argc, char** argv) {
  long exchanges = 200'000;
  bool transfer = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--transfer") == 0) {
      transfer = true;
    } else if (std::strcmp(argv[i], "--exchanges") == 0 && i + 1 < argc) {
      exchanges = std::max(1000L, std::atol(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: pellum_bench [--exchanges N] [--transfer]\n");
      return 2;
    }
  }
  const int code = pellum::Run(exchanges);
  return transfer && code != 2 ? std::max(code, pellum::RunTransfer()) : code;
}
