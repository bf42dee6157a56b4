// The serial link to PC programs, with the demo firmware (data/kelvo, built
// from kelvo/firmware) on the far side: a test plays the PC program on a
// pseudo-terminal or a TCP connection, the machine runs tick by tick on the
// same thread and the link is polled after every tick, as the program's run
// timer does. Every wait is bounded by a number of ticks.
#include "kelvo/shell/SerialLink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "common/platform/Platform.h"
#include "kelvo/core/Def.h"
#include "kelvo/core/Machine.h"
#include "kelvo/core/RunSlice.h"
#include "testsupport/temp_dir.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;
namespace platform = common::platform;
using platform::IoState;
using platform::kNoSocket;
using platform::SocketHandle;

const fs::path kData = fs::path(POCKET_BIN_DIR) / ".." / "data" / "kelvo";

std::string Without(std::string text, std::initializer_list<char> drop) {
  std::erase_if(text, [&](char c) { return std::find(drop.begin(), drop.end(), c) != drop.end(); });
  return text;
}

// The PC program's end of a link: a pseudo-terminal it opened or a TCP
// connection, non-blocking; it writes what it has whenever the link takes
// it and keeps what comes back.
class PcSide {
 public:
  static std::unique_ptr<PcSide> OpenTerminal(const std::string& name) {
    const int fd = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    return fd < 0 ? nullptr : std::unique_ptr<PcSide>(new PcSide(fd, true));
  }
  static std::unique_ptr<PcSide> Connect(const std::string& address) {
    const std::size_t colon = address.rfind(':');
    const SocketHandle s = platform::ConnectTcp(address.substr(0, colon), std::stoi(address.substr(colon + 1)), 5000, nullptr);
    if (s == kNoSocket) return nullptr;
    platform::PrepareServedSocket(s);
    return std::unique_ptr<PcSide>(new PcSide(s, false));
  }
  static std::unique_ptr<PcSide> Adopt(SocketHandle s) {
    platform::PrepareServedSocket(s);
    return std::unique_ptr<PcSide>(new PcSide(s, false));
  }
  ~PcSide() { platform::CloseSocket(handle_); }

  void Send(const std::string& text) { pending_ += text; }
  // Moves what it can without waiting.
  void Pump() {
    while (sent_ < pending_.size()) {
      const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(pending_.data()) + sent_, pending_.size() - sent_);
      const auto r = terminal_ ? platform::WriteSome(handle_, bytes) : platform::SendSome(handle_, bytes);
      if (r.state != IoState::kDone) break;
      sent_ += r.bytes;
    }
    std::uint8_t buffer[4096];
    for (;;) {
      const auto r = terminal_ ? platform::ReadSome(handle_, buffer) : platform::ReceiveSome(handle_, buffer);
      if (r.state != IoState::kDone) break;
      received.append(reinterpret_cast<const char*>(buffer), r.bytes);
    }
  }
  bool AllSent() const { return sent_ == pending_.size(); }

  std::string received;

 private:
  PcSide(SocketHandle h, bool terminal) : handle_(h), terminal_(terminal) {}
  SocketHandle handle_;
  bool terminal_;
  std::string pending_;
  std::size_t sent_ = 0;
};

class SerialLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* file : {"rom0.bin", "rom1.bin", "charset.bin"})
      fs::copy_file(kData / file, dir_ / file, fs::copy_options::overwrite_existing);
    std::vector<std::string> notices;
    EXPECT_TRUE(MachineLoadFiles(*m_, dir_, &notices).empty());
    MachineStart(*m_);
    m_->line.endpoint = &link_;
    Run(50);  // the firmware boots and turns its receiver on
  }

  // Runs ticks, polling the link and the PC sides after each, until done()
  // says so or maxTicks have run; whether done() said so.
  template <typename Done>
  bool RunUntil(Done done, int maxTicks, std::initializer_list<PcSide*> pcs = {}) {
    for (int tick = 0; tick < maxTicks; ++tick) {
      for (PcSide* pc : pcs) pc->Pump();
      if (done()) return true;
      RunTick(*m_);
      if ((tick + 1) % 100 == 0) OnSecTimer(*m_);
      link_.Poll();
    }
    for (PcSide* pc : pcs) pc->Pump();
    return done();
  }
  void Run(int ticks) { RunUntil([] { return false; }, ticks); }

  // The PC side sends text and waits until it has come back whole.
  void EchoOver(PcSide& pc, const std::string& text, int maxTicks = 500) {
    const std::size_t before = pc.received.size();
    pc.Send(text);
    RunUntil([&] { return Without(pc.received.substr(before), {'\x11', '\x13'}).size() >= text.size(); }, maxTicks,
             {&pc});
    EXPECT_EQ(Without(pc.received.substr(before), {'\x11', '\x13'}), text);
  }

  std::unique_ptr<PcSide> OpenLinkAndPc(LinkKind kind) {
    SocketHandle listener = kNoSocket;
    LinkSettings settings{kind, kind == LinkKind::Listen ? "0" : ""};
    if (kind == LinkKind::Connect) {
      listener = platform::ListenTcp("127.0.0.1", 0, nullptr);
      settings.where = platform::LocalAddress(listener);
    }
    const auto error = link_.Open(settings);
    EXPECT_FALSE(error) << *error;
    std::unique_ptr<PcSide> pc;
    if (kind == LinkKind::Pty) pc = PcSide::OpenTerminal(link_.Name());
    if (kind == LinkKind::Listen) pc = PcSide::Connect(link_.Name());
    if (kind == LinkKind::Connect) {
      EXPECT_TRUE(platform::WaitReadable(listener, 5000));
      pc = PcSide::Adopt(platform::AcceptConnection(listener));
      platform::CloseSocket(listener);
    }
    EXPECT_TRUE(RunUntil([&] { return link_.State() == LinkState::Connected; }, 100)) << link_.StatusText();
    return pc;
  }

  testsupport::TempDir temp_{"kelvo_link"};
  const fs::path dir_ = temp_.path();
  std::unique_ptr<Machine> m_ = std::make_unique<Machine>();
  SerialLink link_;
};

// The firmware's text rows (bank 1 0x8040, 96 glyph codes with their
// nibbles swapped), trailing blanks cut.
std::string TextRows(Machine& m) {
  std::string text;
  for (std::uint32_t a = 0x18040; a < 0x180A0; ++a) {
    const std::uint8_t g = *MemReadPtr(m, a);
    text += static_cast<char>(((g & 0x0F) << 4) | (g >> 4));
  }
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

TEST(SerialLinkAddress, HostAndPortAreReadWithTheirDefaults) {
  struct Case {
    std::string text, defaultHost;
    bool zero;
    bool ok;
    std::string host;
    int port;
  };
  const Case cases[] = {
      {"5555", "127.0.0.1", true, true, "127.0.0.1", 5555},
      {"0.0.0.0:5555", "127.0.0.1", true, true, "0.0.0.0", 5555},
      {"[::1]:23", "127.0.0.1", true, true, "::1", 23},
      {"0", "127.0.0.1", true, true, "127.0.0.1", 0},
      {"host:0", "", false, false, "", 0},
      {"5555", "", false, false, "", 0},
      {"host:65536", "", false, false, "", 0},
      {"host:port", "", false, false, "", 0},
      {"example:8080", "", false, true, "example", 8080},
  };
  for (const Case& c : cases) {
    std::string host;
    int port = -1;
    const auto error = ParseHostPort(c.text, c.defaultHost, c.zero, host, port);
    EXPECT_EQ(!error, c.ok) << c.text;
    if (c.ok && !error) {
      EXPECT_EQ(host + ":" + std::to_string(port), c.host + ":" + std::to_string(c.port)) << c.text;
    }
  }
}

TEST_F(SerialLinkTest, TextComesBackAndShowsOnEveryKindOfLink) {
  for (LinkKind kind : {LinkKind::Pty, LinkKind::Listen, LinkKind::Connect}) {
    SCOPED_TRACE(static_cast<int>(kind));
    auto pc = OpenLinkAndPc(kind);
    ASSERT_TRUE(pc);
    const std::string line = "Link " + std::to_string(static_cast<int>(kind));
    EchoOver(*pc, line + "\r\n");
    EXPECT_NE(TextRows(*m_).find(line), std::string::npos) << TextRows(*m_);
    link_.Close();
  }
}

// The firmware falls behind 9600 bit/s and says XOFF; the link stops feeding
// it at once, so a PC program that writes 20,000 bytes in one go gets every
// byte back, in order. Without the link's Xon/Xoff the firmware's queue
// overflows and bytes are lost.
TEST_F(SerialLinkTest, FloodComesBackWholeWithXonXoffAndNotWithout) {
  for (LinkKind kind : {LinkKind::Pty, LinkKind::Listen}) {
    SCOPED_TRACE(static_cast<int>(kind));
    auto pc = OpenLinkAndPc(kind);
    ASSERT_TRUE(pc);
    std::string flood;
    for (int i = 0; i < 20000; ++i) flood += static_cast<char>(' ' + (i * 7 + i / 95) % 95);
    pc->Send(flood);
    std::size_t mostPending = 0;
    RunUntil([&] {
      mostPending = std::max(mostPending, link_.Pending());
      return Without(pc->received, {'\x11', '\x13'}).size() >= flood.size();
    }, 6000, {pc.get()});
    EXPECT_TRUE(pc->AllSent());
    EXPECT_NE(pc->received.find('\x13'), std::string::npos) << "the firmware asked for a pause";
    EXPECT_EQ(Without(pc->received, {'\x11', '\x13'}), flood);
    EXPECT_LE(mostPending, kLinkBufferSize);
    link_.Close();
  }

  link_.xonXoff = false;
  auto pc = OpenLinkAndPc(LinkKind::Listen);
  ASSERT_TRUE(pc);
  const std::string burst(3000, 'z');
  pc->Send(burst);
  RunUntil([&] { return link_.Pending() == 0 && pc->AllSent(); }, 1000, {pc.get()});
  Run(200);
  pc->Pump();
  EXPECT_LT(Without(pc->received, {'\x11', '\x13'}).size(), burst.size());
}

TEST_F(SerialLinkTest, ADroppedConnectionWaitsForTheNextOneAndTheMachineRunsOn) {
  auto pc = OpenLinkAndPc(LinkKind::Listen);
  ASSERT_TRUE(pc);
  // A second PC program is turned away while the first is served.
  auto second = PcSide::Connect(link_.Name());
  ASSERT_TRUE(second);
  Run(5);
  EchoOver(*pc, "first\r\n");
  pc->Send(std::string(2000, 'q'));
  RunUntil([&] { return pc->AllSent() && pc->received.size() > 100; }, 500, {pc.get()});
  pc.reset();  // gone mid-way
  EXPECT_TRUE(RunUntil([&] { return link_.State() == LinkState::Waiting; }, 100)) << link_.StatusText();
  EXPECT_EQ(link_.StatusText().rfind("Listening on 127.0.0.1:", 0), 0u) << link_.StatusText();
  const std::uint64_t cycles = m_->run.cyclesRun;
  Run(100);
  EXPECT_GT(m_->run.cyclesRun, cycles);

  pc = PcSide::Connect(link_.Name());
  ASSERT_TRUE(pc);
  EXPECT_TRUE(RunUntil([&] { return link_.State() == LinkState::Connected; }, 100));
  // What the first program left in the buffer still reaches the machine;
  // the new one sees its own text come back after it.
  pc->Send("second\r\n");
  RunUntil([&] { return pc->received.find("second\r\n") != std::string::npos; }, 1500, {pc.get()});
  EXPECT_NE(pc->received.find("second\r\n"), std::string::npos);
  std::string events;
  for (const std::string& e : link_.TakeEvents()) events += e + "\n";
  EXPECT_NE(events.find("refused: another one is open"), std::string::npos) << events;
  EXPECT_NE(events.find("closed"), std::string::npos) << events;
}

TEST_F(SerialLinkTest, ATerminalClosedAndOpenedAgainWorks) {
  auto pc = OpenLinkAndPc(LinkKind::Pty);
  ASSERT_TRUE(pc);
  EchoOver(*pc, "one\r\n");
  pc.reset();
  EXPECT_TRUE(RunUntil([&] { return link_.State() == LinkState::Waiting; }, 100));
  EXPECT_EQ(link_.StatusText(), link_.Name() + ": not open");
  pc = PcSide::OpenTerminal(link_.Name());
  ASSERT_TRUE(pc);
  EXPECT_TRUE(RunUntil([&] { return link_.State() == LinkState::Connected; }, 100));
  EchoOver(*pc, "two\r\n");
}

TEST_F(SerialLinkTest, AConnectionToAHostEndsWithItsPeer) {
  auto pc = OpenLinkAndPc(LinkKind::Connect);
  ASSERT_TRUE(pc);
  EchoOver(*pc, "hi\r\n");
  pc.reset();
  EXPECT_TRUE(RunUntil([&] { return link_.State() == LinkState::Closed; }, 100));
  EXPECT_EQ(link_.StatusText().rfind("Connection to 127.0.0.1:", 0), 0u) << link_.StatusText();

  // Nobody listens on a port just given back.
  const SocketHandle s = platform::ListenTcp("127.0.0.1", 0, nullptr);
  const std::string address = platform::LocalAddress(s);
  platform::CloseSocket(s);
  const auto error = link_.Open({LinkKind::Connect, address});
  if (!error) RunUntil([&] { return link_.State() == LinkState::Closed; }, 100);
  EXPECT_EQ(link_.State(), LinkState::Closed);
  EXPECT_EQ(link_.StatusText().rfind("Cannot connect to " + address, 0), 0u) << link_.StatusText();
  Run(10);
}

TEST_F(SerialLinkTest, TerminalNameLinkIsMadeAndRemovedButNeverOverAFile) {
  const fs::path name = dir_ / "kelvo-serial";
  ASSERT_FALSE(link_.Open({LinkKind::Pty, name.string()}));
  EXPECT_EQ(fs::read_symlink(name), fs::path(link_.Name()));
  auto pc = PcSide::OpenTerminal(name.string());
  ASSERT_TRUE(pc);
  EXPECT_TRUE(RunUntil([&] { return link_.State() == LinkState::Connected; }, 100));
  EchoOver(*pc, "via link\r\n");
  link_.Close();
  EXPECT_FALSE(fs::exists(fs::symlink_status(name)));

  testsupport::WriteText(name, "mine");
  const auto error = link_.Open({LinkKind::Pty, name.string()});
  ASSERT_TRUE(error);
  EXPECT_NE(error->find("not a symbolic link"), std::string::npos) << *error;
  EXPECT_EQ(testsupport::ReadText(name), "mine");
  EXPECT_EQ(link_.State(), LinkState::Closed);
}

}  // namespace
}  // namespace kelvo
