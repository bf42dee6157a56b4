// Runs "pellumsrv --headless" as a child process in a folder of its own and
// talks to it over TCP: for the end-to-end tests and the benchmark.
#pragma once

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/types.h>

#include "pellumsrv/client/Host.h"

namespace pellum::test {

class ServerProcess {
 public:
  ServerProcess() = default;
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;
  ~ServerProcess();

  struct Options {
    bool headless = true;                // adds "--headless" before args
    std::vector<std::string> unsetEnv;   // variables the child does not get
    std::vector<std::string> setEnv;     // "NAME=VALUE" for the child
  };

  // Starts `program` (pellumsrv) with args in folder cwd, standard error
  // going to cwd/stderr.txt, and waits up to 20 s for the "listening on
  // ADDRESS:PORT" line. False when it did not come (the process may have
  // ended: Stop() gives its exit code).
  bool Start(const std::filesystem::path& program, const std::filesystem::path& cwd,
             const std::vector<std::string>& args, const Options& options);
  bool Start(const std::filesystem::path& program, const std::filesystem::path& cwd,
             const std::vector<std::string>& args) {
    return Start(program, cwd, args, Options{});
  }
  // Sends the signal and waits for the exit; the exit code, or 128 + signal
  // when the process was killed by one, or -1 when it would not stop.
  int Stop(int signal = SIGTERM);

  const std::string& listeningLine() const { return line_; }
  int port() const { return port_; }
  std::string stderrText() const;

 private:
  pid_t pid_ = -1;
  std::filesystem::path cwd_;
  std::string line_;
  int port_ = 0;
};

// A TCP connection to 127.0.0.1:port with Nagle off and a 20 s receive
// timeout; -1 on failure.
int ConnectLoopback(int port);
// Sends the bytes and reads one reply per byte (in slices, so that a large
// transfer never fills both directions at once).
std::vector<std::uint8_t> TcpTransfer(int fd, std::span<const std::uint8_t> bytes);
HostLink TcpLink(int fd);

}  // namespace pellum::test
