// The platform unit: locks exclude each other as their modes say, sockets
// report "nothing yet", "closed" and "broken" apart, and a TCP client gets
// exactly the bytes it asked for or says why not.
#include "common/platform/Platform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace common::platform {
namespace {

namespace fs = std::filesystem;

// Creates an empty, uniquely named file with mkstemp. mkstemp rewrites the XXXXXX in place, hence
// pattern.data(). The descriptor is closed at once so only the path is kept, and the file is
// deleted when the TempFile is destroyed.
struct TempFile {
  TempFile() {
    std::string pattern = (fs::temp_directory_path() / "platform-test-XXXXXX").string();
    const int fd = ::mkstemp(pattern.data());
    ::close(fd);
    path = pattern;
  }
  ~TempFile() { fs::remove(path); }
  fs::path path;
};

// Each case holds one lock through a stdio stream and tries a second through FileLock. Only two
// shared locks can coexist. A missing file and a null stream give kFailed, not kBusy.
TEST(Platform, LocksExcludeAsTheirModesSay) {
  TempFile f;
  struct Case {
    LockMode first, second;
    LockResult expected;
  };
  const Case cases[] = {
      {LockMode::kShared, LockMode::kShared, LockResult::kLocked},
      {LockMode::kShared, LockMode::kExclusive, LockResult::kBusy},
      {LockMode::kExclusive, LockMode::kShared, LockResult::kBusy},
      {LockMode::kExclusive, LockMode::kExclusive, LockResult::kBusy},
  };
  for (const Case& c : cases) {
    std::FILE* held = std::fopen(f.path.c_str(), "rb");
    ASSERT_EQ(TryLockFile(held, c.first), LockResult::kLocked);
    FileLock other;
    EXPECT_EQ(other.TryAcquire(f.path, c.second), c.expected);
    std::fclose(held);  // closing the stream ends its lock
    // The same FileLock that was refused succeeds once the stream is closed, so the first lock
    // belonged to the stream.
    EXPECT_EQ(other.TryAcquire(f.path, c.second), LockResult::kLocked);
  }
  FileLock missing;
  EXPECT_EQ(missing.TryAcquire(f.path.string() + ".none", LockMode::kShared), LockResult::kFailed);
  EXPECT_EQ(TryLockFile(nullptr, LockMode::kShared), LockResult::kFailed);
}

// socketpair gives two connected local stream ends. After PrepareServedSocket, a read on an empty
// socket reports kWouldBlock instead of waiting. Once the other end is closed, a read says kClosed
// while a send says kFailed with error text.
TEST(Platform, NonBlockingSocketsTellNothingYetClosedAndBroken) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  const SocketHandle a = pair[0], b = pair[1];
  PrepareServedSocket(a);
  std::uint8_t buf[8];
  EXPECT_EQ(ReceiveSome(a, buf).state, IoState::kWouldBlock);
  const std::uint8_t hello[] = {1, 2, 3};
  ASSERT_EQ(SendSome(b, hello).bytes, 3u);
  const IoResult got = ReceiveSome(a, buf);
  EXPECT_EQ(got.state, IoState::kDone);
  EXPECT_EQ(got.bytes, 3u);
  CloseSocket(b);
  EXPECT_EQ(ReceiveSome(a, buf).state, IoState::kClosed);
  const IoResult broken = SendSome(a, hello);  // no SIGPIPE: the test goes on
  EXPECT_EQ(broken.state, IoState::kFailed);
  EXPECT_FALSE(broken.error.empty());
  CloseSocket(a);
}

TEST(Platform, TcpClientGetsAllItAsksForOrSaysWhyNot) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  socklen_t len = sizeof at;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &len);
  // The socket was bound to port 0, so getsockname reads back the port the kernel chose.
  const int port = ntohs(at.sin_port);

  std::string error;
  // The arguments are host, port, a timeout in milliseconds, and where to put the error text.
  const SocketHandle s = ConnectTcp("127.0.0.1", port, 300, &error);
  ASSERT_NE(s, kNoSocket) << error;
  // The connection already sits in the listen backlog, so accept returns without waiting.
  const int peer = ::accept(listener, nullptr, nullptr);
  // Sent in two pieces: ReceiveAll waits for both.
  std::thread writer([peer] {
    ::send(peer, "abc", 3, 0);
    // The pause makes the first read likely to see only "abc", so ReceiveAll has to gather the
    // rest.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::send(peer, "de", 2, 0);
  });
  std::uint8_t five[5];
  EXPECT_EQ(ReceiveAll(s, five).state, IoState::kDone);
  writer.join();
  EXPECT_EQ(std::string(five, five + 5), "abcde");
  std::uint8_t one[1];
  EXPECT_EQ(ReceiveAll(s, one).state, IoState::kWouldBlock);  // the 300 ms timeout
  ::close(peer);
  // Once the peer has closed, an empty read reports kClosed, not a timeout.
  EXPECT_EQ(ReceiveAll(s, one).state, IoState::kClosed);
  CloseSocket(s);

  ::close(listener);  // nobody listens there any more
  EXPECT_EQ(ConnectTcp("127.0.0.1", port, 300, &error), kNoSocket);
  EXPECT_NE(error.find("refused"), std::string::npos) << error;
  // The .invalid top-level domain is reserved and never resolves. Only a non-empty error is
  // checked because resolver wording varies.
  EXPECT_EQ(ConnectTcp("no-such-host.invalid", port, 300, &error), kNoSocket);
  EXPECT_FALSE(error.empty());
}

// A pseudo-terminal reads as hung up until a PC program opens its name and
// again once that program has closed it; bytes pass raw both ways.
TEST(Platform, PseudoTerminalShowsWhetherItsPcSideIsOpen) {
  std::string error;
  const PseudoTerminal pty = OpenPseudoTerminal(&error);
  ASSERT_NE(pty.handle, kNoSocket) << error;
  EXPECT_EQ(pty.name.rfind("/dev/", 0), 0u) << pty.name;
  // No program holds the terminal's name open yet, so it reads as hung up.
  EXPECT_TRUE(CheckReady(pty.handle).hangup);
  const int pc = ::open(pty.name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(pc, 0);
  EXPECT_FALSE(CheckReady(pty.handle).hangup);
  const std::uint8_t bytes[] = {'\r', 0x03, 0x13, 0xFF, '\n'};  // no translation, no signals, no flow control
  ASSERT_EQ(WriteSome(pty.handle, bytes).bytes, sizeof bytes);
  // WaitReadable waits at most 2000 ms for the PC side.
  ASSERT_TRUE(WaitReadable(pc, 2000));
  std::uint8_t got[16];
  const IoResult r = ReadSome(pc, got);
  EXPECT_EQ(std::vector<std::uint8_t>(got, got + r.bytes), std::vector<std::uint8_t>(bytes, bytes + sizeof bytes));
  ::close(pc);
  EXPECT_TRUE(CheckReady(pty.handle).hangup);
  // After the PC side closes, a read on the program's side reports kClosed.
  EXPECT_EQ(ReadSome(pty.handle, got).state, IoState::kClosed);
  CloseSocket(pty.handle);
}

TEST(Platform, ListeningAcceptingAndConnectingWithoutWaiting) {
  std::string error;
  // Port 0 lets ListenTcp take any free port, which LocalAddress then reports as "host:port".
  const SocketHandle listener = ListenTcp("127.0.0.1", 0, &error);
  ASSERT_NE(listener, kNoSocket) << error;
  const std::string address = LocalAddress(listener);
  ASSERT_EQ(address.rfind("127.0.0.1:", 0), 0u) << address;
  const int port = std::stoi(address.substr(10));
  EXPECT_EQ(AcceptConnection(listener), kNoSocket) << "nobody waits yet";

  // StartConnectTcp returns before the connection is made. The listener turning readable shows a
  // pending connection, and FinishConnect reports how the connect ended.
  const SocketHandle client = StartConnectTcp("127.0.0.1", port, &error);
  ASSERT_NE(client, kNoSocket) << error;
  ASSERT_TRUE(WaitReadable(listener, 2000));
  const SocketHandle served = AcceptConnection(listener);
  ASSERT_NE(served, kNoSocket);
  EXPECT_EQ(FinishConnect(client).state, IoState::kDone);
  // The served socket's peer is the client's own host and port.
  EXPECT_EQ(PeerAddress(served), LocalAddress(client));
  std::uint8_t one[1];
  EXPECT_EQ(ReceiveSome(served, one).state, IoState::kWouldBlock);
  CloseSocket(served);
  CloseSocket(client);

  // A second listener on a port still held fails and sets the error.
  EXPECT_EQ(ListenTcp("127.0.0.1", port, &error), kNoSocket) << "the port is taken";
  EXPECT_FALSE(error.empty());
  CloseSocket(listener);
  // Nobody listens there any more: refused at once or when it finishes.
  const SocketHandle refused = StartConnectTcp("127.0.0.1", port, &error);
  // The refusal can come either from the start or at FinishConnect; both are accepted.
  if (refused != kNoSocket) {
    WaitReadable(refused, 2000);
    const IoResult r = FinishConnect(refused);
    EXPECT_EQ(r.state, IoState::kFailed);
    EXPECT_NE(r.error.find("refused"), std::string::npos) << r.error;
    CloseSocket(refused);
  }
}

}  // namespace
}  // namespace common::platform
