/*
 * Runs the server program as a child process for the tests and later stops it. Start forks, and
 * the child moves into the given directory, sends stdout into a pipe and stderr to stderr.txt
 * there, edits its environment and execs the program. The parent reads the first stdout line for
 * up to kStartTimeoutMs and takes the port after the last colon of a "listening on " line. Stop
 * signals and reaps the child, and the destructor kills one that is still running. The free
 * helpers open a loopback connection and wrap its descriptor as a HostLink.
 */
#include "pellumsrv/testsupport/ServerProcess.h"

#include "common/platform/Platform.h"
#include "pellumsrv/client/TcpLink.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pellum::test {

namespace {

// Upper bound Start waits for the server's first stdout line.
constexpr int kStartTimeoutMs = 20'000;

}  // namespace

ServerProcess::~ServerProcess() {
  // SIGKILL so a server still running never outlives its ServerProcess.
  if (pid_ > 0) Stop(SIGKILL);
}

bool ServerProcess::Start(const std::filesystem::path& program, const std::filesystem::path& cwd,
                          const std::vector<std::string>& args, const Options& options) {
  cwd_ = cwd;
  int out[2];
  // O_CLOEXEC keeps both pipe ends out of the executed program; dup2 onto descriptor 1 gives a
  // copy without that flag, so only stdout survives exec.
  if (::pipe2(out, O_CLOEXEC) != 0) return false;
  std::vector<std::string> argv_s{program.string()};
  if (options.headless) argv_s.push_back("--headless");
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers point into argv_s, which is built before the fork and stays alive until execv.
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string errPath = (cwd / "stderr.txt").string();

  pid_ = ::fork();
  if (pid_ == 0) {
    // _exit with 126 (chdir failed) or 127 (execv failed) ends the child without running the
    // parent's exit handlers.
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::dup2(out[1], 1);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // If stderr.txt cannot be opened, the child keeps the inherited stderr.
    if (err >= 0) ::dup2(err, 2);
    for (const std::string& name : options.unsetEnv) ::unsetenv(name.c_str());
    for (const std::string& pair : options.setEnv) {
      // Each entry is split at its first '=', so values may contain further '='.
      const auto eq = pair.find('=');
      ::setenv(pair.substr(0, eq).c_str(), pair.substr(eq + 1).c_str(), 1);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  // fork failed: pid_ stays negative, so Stop and the destructor do nothing.
  if (pid_ < 0) {
    ::close(out[0]);
    return false;
  }
  // Read the first line.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
  std::string text;
  while (text.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{out[0], POLLIN, 0};
    // Waiting at most 200 ms per poll keeps the deadline checked; timeouts and poll errors just
    // retry.
    if (::poll(&p, 1, 200) <= 0) continue;
    char buf[256];
    const ssize_t n = ::read(out[0], buf, sizeof buf);
    // EOF or read error: the child closed stdout or exited before a full line.
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  const auto nl = text.find('\n');
  if (nl == std::string::npos) return false;
  line_ = text.substr(0, nl);
  const auto colon = line_.rfind(':');
  if (line_.rfind("listening on ", 0) != 0 || colon == std::string::npos) return false;
  // atoi yields 0 for a non-numeric tail, which makes Start fail.
  port_ = std::atoi(line_.c_str() + colon + 1);
  return port_ > 0;
}

int ServerProcess::Stop(int signal) {
  if (pid_ <= 0) return -1;
  ::kill(pid_, signal);
  int status = 0;
  // Up to 200 checks 50 ms apart, about 10 s, before forcing SIGKILL and returning -1.
  for (int i = 0; i < 200; ++i) {
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      pid_ = -1;
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      // Death by signal maps to 128 + signal, e.g. SIGTERM (15) gives 143.
      return 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
  return -1;
}

std::string ServerProcess::stderrText() const {
  std::ifstream f(cwd_ / "stderr.txt");
  // The whole file as text; empty if it does not exist.
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

int ConnectLoopback(int port) {
  const common::platform::SocketHandle s = common::platform::ConnectTcp("127.0.0.1", port, 20'000, nullptr);
  return s == common::platform::kNoSocket ? -1 : static_cast<int>(s);
}

std::vector<std::uint8_t> TcpTransfer(int fd, std::span<const std::uint8_t> bytes) { return TcpExchange(fd, bytes); }

HostLink TcpLink(int fd) {
  // The lambda copies only the descriptor; nothing here closes it, so it must stay open while the
  // link is used.
  return HostLink{[fd](std::span<const std::uint8_t> bytes) { return TcpTransfer(fd, bytes); }};
}

}  // namespace pellum::test
