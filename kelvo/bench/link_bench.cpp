// Throughput of the serial link to PC programs, headless.
//
//   kelvo-link-bench [DATA_DIR] [REAL_TIME_BYTES] [FAST_BYTES]
//
// The demo firmware (rom0.bin, rom1.bin, charset.bin from DATA_DIR, by
// default the build's data/kelvo beside bin/) echoes every byte it receives
// at 9600 bit/s with Xon/Xoff flow control. A PC side on the same thread
// writes a block of bytes in one go through a pseudo-terminal and through a
// TCP connection and reads the echo; the link is polled after every 10 ms
// tick, as the programs do. Two paces: real time (each tick takes 10 ms of
// host time, as in the desktop program or kelvo-cli without --ticks) and as
// fast as the host runs the ticks (kelvo-cli with --ticks). Prints the bytes
// per second that came back whole (XON/XOFF aside) over host time.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include "common/platform/Platform.h"
#include "kelvo/core/Machine.h"
#include "kelvo/core/RunSlice.h"
#include "kelvo/shell/Comm.h"
#include "kelvo/shell/SerialLink.h"

namespace {

namespace fs = std::filesystem;
namespace platform = common::platform;
using platform::IoState;
using platform::SocketHandle;
using Clock = std::chrono::steady_clock;

struct Result {
  std::size_t back = 0;  // echoed bytes, XON/XOFF aside
  double seconds = 0;
  bool whole = false;
};

// One transfer of `bytes` bytes over a fresh machine and link.
Result Transfer(const fs::path& data, kelvo::LinkKind kind, std::size_t bytes, bool realTime) {
  auto m = std::make_unique<kelvo::Machine>();
  kelvo::MachineLoadFiles(*m, data);
  kelvo::MachineStart(*m);
  kelvo::SerialLink link;
  m->line.endpoint = &link;
  if (auto why = link.Open({kind, kind == kelvo::LinkKind::Listen ? "0" : ""})) {
    std::fprintf(stderr, "kelvo-link-bench: %s\n", why->c_str());
    std::exit(1);
  }
  SocketHandle pc = platform::kNoSocket;
  const bool terminal = kind == kelvo::LinkKind::Pty;
  if (terminal) {
    pc = ::open(link.Name().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  } else {
    const std::string& a = link.Name();
    pc = platform::ConnectTcp("127.0.0.1", std::stoi(a.substr(a.rfind(':') + 1)), 5000, nullptr);
    platform::PrepareServedSocket(pc);
  }
  for (int i = 0; i < 50; ++i) {  // the firmware boots
    kelvo::RunTick(*m);
    link.Poll();
  }
  std::string block(bytes, '\0');
  for (std::size_t i = 0; i < bytes; ++i) block[i] = static_cast<char>(' ' + (i * 7 + i / 95) % 95);
  std::size_t sent = 0;
  std::string back;
  const auto start = Clock::now();
  auto next = start;
  const int maxTicks = static_cast<int>(bytes / 2) + 2000;  // 9600 bit/s is under 1000 bytes a second
  for (int tick = 0; tick < maxTicks && back.size() < bytes; ++tick) {
    if (sent < bytes) {
      const auto out = std::span(reinterpret_cast<const std::uint8_t*>(block.data()) + sent, bytes - sent);
      const auto r = terminal ? platform::WriteSome(pc, out) : platform::SendSome(pc, out);
      if (r.state == IoState::kDone) sent += r.bytes;
    }
    std::uint8_t in[4096];
    for (;;) {
      const auto r = terminal ? platform::ReadSome(pc, in) : platform::ReceiveSome(pc, in);
      if (r.state != IoState::kDone) break;
      for (std::size_t i = 0; i < r.bytes; ++i)
        if (in[i] != kelvo::kCommXon && in[i] != kelvo::kCommXoff) back += static_cast<char>(in[i]);
    }
    kelvo::RunTick(*m);
    if ((tick + 1) % 100 == 0) kelvo::OnSecTimer(*m);
    link.Poll();
    if (realTime) std::this_thread::sleep_until(next += std::chrono::milliseconds(10));
  }
  Result r;
  r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  r.back = back.size();
  r.whole = back == block;
  platform::CloseSocket(pc);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path self = fs::canonical("/proc/self/exe");
  const fs::path data = argc > 1 ? fs::path(argv[1]) : self.parent_path().parent_path() / "data" / "kelvo";
  const std::size_t realTimeBytes = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 5000;
  const std::size_t fastBytes = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 100000;
  if (!fs::exists(data / "rom1.bin") || realTimeBytes == 0 || fastBytes == 0) {
    std::fprintf(stderr, "usage: kelvo-link-bench [DATA_DIR] [REAL_TIME_BYTES] [FAST_BYTES]\n");
    return 2;
  }
  platform::IgnoreBrokenPipes();
  bool allWhole = true;
  for (const bool realTime : {true, false}) {
    for (const auto& [kind, name] : {std::pair{kelvo::LinkKind::Pty, "pty"}, std::pair{kelvo::LinkKind::Listen, "tcp"}}) {
      const std::size_t bytes = realTime ? realTimeBytes : fastBytes;
      const Result r = Transfer(data, kind, bytes, realTime);
      allWhole = allWhole && r.whole;
      std::printf("%-4s %-9s %7zu bytes echoed in %7.2f s: %9.0f bytes/s%s\n", name,
                  realTime ? "real-time" : "fastest", r.back, r.seconds, static_cast<double>(r.back) / r.seconds,
                  r.whole ? "" : " (NOT WHOLE)");
    }
  }
  return allWhole ? 0 : 1;
}
