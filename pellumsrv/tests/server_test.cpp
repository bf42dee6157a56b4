// The program itself: "pellumsrv --headless" started from the build's bin
// folder on a port the system chooses, talked to over TCP.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include <arpa/inet.h>

#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <linux/fs.h>
#include <fcntl.h>

#include "pellumsrv/testsupport/ServerProcess.h"
#include "pellumsrv/testsupport/TestDisk.h"
#include "pellumsrv/cli/DiskTool.h"
#include "pellumsrv/client/DriveClient.h"

namespace pellum {
namespace {

using test::N;
using V = std::vector<std::uint8_t>;

const std::filesystem::path kBin = POCKET_BIN_DIR;

// Runs the real pellum-disk and returns its standard output.
std::string RunDiskTool(const std::string& args, int* code = nullptr) {
  const std::string command = (kBin / "pellum-disk").string() + " " + args;
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[512];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    const int status = ::pclose(p);
    if (code) *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return out;
}

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// A folder with "pellumsrv.ini" (Port=0 and the given lines) and a
// formatted "disk.bin".
struct ServerFolder {
  explicit ServerFolder(const std::string& extraIni = "LogFile=log.txt\n") {
    std::ofstream(dir / "pellumsrv.ini") << "[PELLUM]\r\nPort=0\r\n" << extraIni;
    std::ostringstream out, err;
    DiskToolMain({"format", (dir / "disk.bin").string(), "--sectors", "2048"}, out, err);
  }
  test::TempDir dir;
  test::ServerProcess server;
};

// A link that keeps a transcript of every byte and its reply.
struct RecordingLink {
  int fd;
  std::vector<std::pair<std::uint8_t, std::uint8_t>> transcript;
  HostLink link() {
    return HostLink{[this](std::span<const std::uint8_t> bytes) {
      V replies = test::TcpTransfer(fd, bytes);
      for (std::size_t i = 0; i < replies.size(); ++i) transcript.emplace_back(bytes[i], replies[i]);
      return replies;
    }};
  }
};

TEST(PellumServer, EndToEndSessionOverTcp) {
  ServerFolder f;
  ASSERT_TRUE(f.server.Start(kBin / "pellumsrv", f.dir.path(), {"disk.bin"})) << f.server.stderrText();
  EXPECT_EQ(f.server.listeningLine().rfind("listening on 127.0.0.1:", 0), 0u) << f.server.listeningLine();

  RecordingLink rec{test::ConnectLoopback(f.server.port()), {}};
  ASSERT_GE(rec.fd, 0);
  const HostLink link = rec.link();
  ASSERT_EQ(HostFormat(link).status, status::kOk);
  V data(1000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
  ASSERT_EQ(HostOpen(link, 0x30, 1, N("HELLO   TXT"), 0x10).status, status::kOk);
  ASSERT_EQ(HostWriteFile(link, 1, data).status, status::kOk);
  ASSERT_EQ(HostClose(link, 1).status, status::kOk);
  ASSERT_EQ(HostOpen(link, 0x32, 2, N("HELLO   TXT")).status, status::kData);
  EXPECT_EQ(HostReadFile(link, 2).data, data);
  ASSERT_EQ(HostClose(link, 2).status, status::kOk);
  EXPECT_EQ(HostRename(link, N("HELLO   TXT"), N("BYE     TXT")).status, status::kData);
  ASSERT_EQ(HostOpen(link, 0x30, 3, N("KEPT")).status, status::kOk);
  ASSERT_EQ(HostWriteFile(link, 3, V(10, 'k')).status, status::kOk);
  ASSERT_EQ(HostClose(link, 3).status, status::kOk);
  EXPECT_EQ(HostSearch(link, 0x00).data[0], 0x10);  // the first entry: BYE.TXT, type 0x10
  EXPECT_EQ(HostDelete(link, N("BYE     TXT")).status, status::kData);
  EXPECT_EQ(HostDelete(link, N("BYE     TXT")).status, status::kOk);  // not found

  // Every change is on the disk at once: the disk tool sees it while the
  // server runs.
  int code = -1;
  EXPECT_EQ(RunDiskTool("ls " + (f.dir / "disk.bin").string(), &code),
            "type  name            sectors  cluster\n"
            "00    KEPT                  1        5\n");
  EXPECT_EQ(code, 0);
  ::close(rec.fd);
  EXPECT_EQ(f.server.Stop(SIGTERM), 0);
  EXPECT_EQ(f.server.stderrText(), "");

  std::string expected = "connected\r\n";
  for (const auto& [in, out] : rec.transcript) {
    char line[16];
    std::snprintf(line, sizeof line, "%02X %02X\r\n", in, out);
    expected += line;
  }
  expected += "disconnected\r\n";
  const std::string log = ReadText(f.dir / "log.txt");
  EXPECT_EQ(log.size(), expected.size());
  EXPECT_TRUE(log == expected) << log.substr(0, 200);
}

TEST(PellumServer, LogOfOneByteWithoutADisk) {
  ServerFolder f;
  ASSERT_TRUE(f.server.Start(kBin / "pellumsrv", f.dir.path(), {})) << f.server.stderrText();
  const int fd = test::ConnectLoopback(f.server.port());
  ASSERT_GE(fd, 0);
  EXPECT_EQ(test::TcpTransfer(fd, V{0x00}), V{0x04});
  ::close(fd);
  // SIGINT stops the server as cleanly as SIGTERM, log complete.
  EXPECT_EQ(f.server.Stop(SIGINT), 0);
  EXPECT_EQ(ReadText(f.dir / "log.txt"), "connected\r\n00 04\r\ndisconnected\r\n");
}

// Makes the file impossible to open for writing, also for root (the
// immutable flag). False when this system allows neither.
bool MakeUnwritable(const std::filesystem::path& path) {
  ::chmod(path.c_str(), 0444);
  if (std::FILE* f = std::fopen(path.c_str(), "r+b")) {
    std::fclose(f);
    const int fd = ::open(path.c_str(), O_RDONLY);
    int flags = 0;
    const bool set = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                     (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    if (fd >= 0) ::close(fd);
    if (!set) return false;
  }
  std::FILE* f = std::fopen(path.c_str(), "r+b");
  if (f) std::fclose(f);
  return f == nullptr;
}

void MakeWritable(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  int flags = 0;
  if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_IMMUTABLE_FL)) {
    flags &= ~FS_IMMUTABLE_FL;
    ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
  }
  if (fd >= 0) ::close(fd);
  ::chmod(path.c_str(), 0644);
}

// Undoes MakeUnwritable whatever way the test ends, so the folder can go.
struct WritableAgain {
  std::filesystem::path path;
  ~WritableAgain() { MakeWritable(path); }
};

TEST(PellumServer, ImageThatCannotBeOpenedMeansNoDiskAndOneLineSaysWhy) {
  for (const bool folder : {true, false}) {
    SCOPED_TRACE(folder ? "folder" : "read-only file");
    ServerFolder f;
    const WritableAgain guard{f.dir / "disk.bin"};
    std::string image = "disk.bin";
    if (folder) {
      image = "folder.bin";
      std::filesystem::create_directory(f.dir / image);
    } else if (!MakeUnwritable(f.dir / image)) {
      GTEST_SKIP() << "this system cannot make a file read-only for the test's user";
    }
    const V before = test::ReadFile(f.dir / "disk.bin");
    ASSERT_TRUE(f.server.Start(kBin / "pellumsrv", f.dir.path(), {image})) << f.server.stderrText();
    const int fd = test::ConnectLoopback(f.server.port());
    EXPECT_EQ(test::TcpTransfer(fd, V{0x00, 0xD0, 0x90}), (V{0x04, 0x04, 0x04}));
    ::close(fd);
    EXPECT_EQ(f.server.Stop(), 0);
    const std::string err = f.server.stderrText();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find(image + " cannot be opened for reading and writing"), std::string::npos) << err;
    EXPECT_EQ(test::ReadFile(f.dir / "disk.bin"), before);
  }
}

TEST(PellumServer, LogFileThatCannotBeCreatedIsReportedOnce) {
  ServerFolder f("LogFile=no/such/folder/log.txt\nBind=not-an-address\n");
  ASSERT_TRUE(f.server.Start(kBin / "pellumsrv", f.dir.path(), {"disk.bin"})) << f.server.stderrText();
  EXPECT_EQ(f.server.listeningLine().rfind("listening on 127.0.0.1:", 0), 0u);
  const int fd = test::ConnectLoopback(f.server.port());
  EXPECT_EQ(HostFreeSpace(test::TcpLink(fd)).count, 508);
  ::close(fd);
  EXPECT_EQ(f.server.Stop(), 0);
  const std::string err = f.server.stderrText();
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
  EXPECT_NE(err.find("cannot create the log file no/such/folder/log.txt"), std::string::npos) << err;
  EXPECT_NE(err.find("Bind address \"not-an-address\""), std::string::npos) << err;
}

TEST(PellumServer, LogFileThatIsTheDiskImageLeavesTheImageAlone) {
  ServerFolder f("LogFile=./disk.bin\n");
  const auto before = test::ReadFile(f.dir / "disk.bin");
  ASSERT_TRUE(f.server.Start(kBin / "pellumsrv", f.dir.path(), {"disk.bin"})) << f.server.stderrText();
  const int fd = test::ConnectLoopback(f.server.port());
  EXPECT_EQ(HostFreeSpace(test::TcpLink(fd)).count, 508);
  ::close(fd);
  EXPECT_EQ(f.server.Stop(), 0);
  EXPECT_EQ(test::ReadFile(f.dir / "disk.bin"), before);
  EXPECT_NE(f.server.stderrText().find("the log file ./disk.bin is the disk image; running without a log"),
            std::string::npos)
      << f.server.stderrText();
}

TEST(PellumServer, PortInUseIsAClearFailure) {
  ServerFolder first;
  ASSERT_TRUE(first.server.Start(kBin / "pellumsrv", first.dir.path(), {}));
  ServerFolder second("");
  std::ofstream(second.dir / "pellumsrv.ini") << "[PELLUM]\nPort=" << first.server.port() << "\n";
  EXPECT_FALSE(second.server.Start(kBin / "pellumsrv", second.dir.path(), {}));
  EXPECT_EQ(second.server.Stop(), 1);
  EXPECT_NE(second.server.stderrText().find("cannot listen on 127.0.0.1:" + std::to_string(first.server.port())),
            std::string::npos);
}

TEST(PellumServer, KeepsServingThroughDroppedClientsCrowdsAndGarbage) {
  ServerFolder f("");
  ASSERT_TRUE(f.server.Start(kBin / "pellumsrv", f.dir.path(), {"disk.bin"})) << f.server.stderrText();
  const int port = f.server.port();
  const int a = test::ConnectLoopback(port);
  ASSERT_GE(a, 0);

  // Fifty clients at once, each answered.
  std::vector<int> crowd;
  for (int i = 0; i < 50; ++i) crowd.push_back(test::ConnectLoopback(port));
  for (int fd : crowd) {
    ASSERT_GE(fd, 0);
    EXPECT_EQ(test::TcpTransfer(fd, V{0xFF}), V{0x20});
  }

  // A client leaves in the middle of an open command; the drive waits in
  // that command, shared by everyone, and the next client's bytes finish it.
  const V open = [] {
    V v{0x30, 14, 0, 0, 2, 0x33};
    const DriveName n = N("HALF");
    v.insert(v.end(), n.begin(), n.end());
    return v;
  }();
  const int b = test::ConnectLoopback(port);
  EXPECT_EQ(test::TcpTransfer(b, V(open.begin(), open.begin() + 8)), V(8, 0));
  ::close(b);
  V rest(open.begin() + 8, open.end());
  rest.insert(rest.end(), {0, 0, 0});
  EXPECT_EQ(test::TcpTransfer(a, rest), (V{0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x00, 0x00}));

  // A megabyte of garbage from one client while another keeps talking.
  std::atomic<std::size_t> garbageReplies{0};
  std::thread garbage([port, &garbageReplies] {
    const int g = test::ConnectLoopback(port);
    std::mt19937 rng(7);
    V junk(1 << 20);
    for (auto& x : junk) x = static_cast<std::uint8_t>(rng());
    garbageReplies = test::TcpTransfer(g, junk).size();
    ::close(g);
  });
  std::size_t aReplies = 0;
  for (int i = 0; i < 200; ++i) aReplies += test::TcpTransfer(a, V(50, 0xFF)).size();
  garbage.join();
  EXPECT_EQ(garbageReplies, std::size_t{1} << 20);
  EXPECT_EQ(aReplies, 200u * 50);

  // A client that sends 16 MB and never reads its replies: the others are
  // served all the same (once enough replies wait for it, the server stops
  // taking its bytes and the kernel holds it back).
  std::atomic<std::size_t> deafSent{0};
  std::thread deaf([port, &deafSent] {
    const int d = test::ConnectLoopback(port);
    timeval tv{1, 0};
    ::setsockopt(d, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    const V noise(1 << 16, 0xFF);
    for (int i = 0; i < 256; ++i) {
      const ssize_t n = ::send(d, noise.data(), noise.size(), MSG_NOSIGNAL);
      if (n <= 0) break;
      deafSent += static_cast<std::size_t>(n);
    }
    ::close(d);
  });
  aReplies = 0;
  for (int i = 0; i < 100; ++i) aReplies += test::TcpTransfer(a, V(100, 0xFF)).size();
  deaf.join();
  EXPECT_EQ(aReplies, 100u * 100);
  EXPECT_GT(deafSent, 0u);

  // Whatever command the garbage left open runs out on 0xFF bytes (no
  // command takes more than about 66,000); then every 0xFF is an unknown
  // command again, and a whole session works.
  const V flush = test::TcpTransfer(a, V(140'000, 0xFF));
  ASSERT_EQ(flush.size(), 140'000u);
  EXPECT_TRUE(std::all_of(flush.end() - 1000, flush.end(), [](auto r) { return r == 0x20; }));
  const HostLink link = test::TcpLink(a);
  ASSERT_EQ(HostFormat(link).status, status::kOk);
  ASSERT_EQ(HostOpen(link, 0x30, 0, N("AFTER")).status, status::kOk);
  ASSERT_EQ(HostWriteFile(link, 0, V(3000, 'z')).status, status::kOk);
  ASSERT_EQ(HostClose(link, 0).status, status::kOk);
  ASSERT_EQ(HostOpen(link, 0x32, 0, N("AFTER")).status, status::kData);
  EXPECT_EQ(HostReadFile(link, 0).data, V(3000, 'z'));
  EXPECT_EQ(HostClose(link, 0).status, status::kOk);

  for (int fd : crowd) ::close(fd);
  ::close(a);
  EXPECT_EQ(std::filesystem::file_size(f.dir / "disk.bin"), 2048u * 256);
  EXPECT_EQ(f.server.Stop(), 0);
}

// While a running server has the image inserted, the disk tool does not
// replace it behind the server's back (the server would go on writing to
// the file it opened, and everything the computer saved from then on would
// be lost); once the server has let go, it does.
TEST(PellumServer, DiskToolLeavesAnImageInUseAlone) {
  ServerFolder f("");
  const std::string image = (f.dir / "disk.bin").string();
  test::WriteFile(f.dir / "prog.bas", V{'1', '0', ' ', 'E', 'N', 'D'});
  const std::string put = "put " + image + " " + (f.dir / "prog.bas").string() + " 2>&1";
  ASSERT_TRUE(f.server.Start(kBin / "pellumsrv", f.dir.path(), {"disk.bin"})) << f.server.stderrText();
  const int fd = test::ConnectLoopback(f.server.port());
  ASSERT_GE(fd, 0);
  const HostLink link = test::TcpLink(fd);
  ASSERT_EQ(HostOpen(link, 0x30, 0, N("SAVED")).status, status::kOk);

  int code = -1;
  const std::string refused = RunDiskTool(put, &code);
  EXPECT_EQ(code, 1);
  EXPECT_NE(refused.find("in use"), std::string::npos) << refused;

  ASSERT_EQ(HostWriteFile(link, 0, V(300, 's')).status, status::kOk);
  ASSERT_EQ(HostClose(link, 0).status, status::kOk);
  ::close(fd);
  ASSERT_EQ(f.server.Stop(), 0);
  RunDiskTool(put, &code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(RunDiskTool("ls " + image),
            "type  name            sectors  cluster\n"
            "00    SAVED                 2        4\n"
            "00    prog.bas              1        5\n");
}

// A client that sends everything, shuts its sending side and reads the
// replies at its own pace (as a pipe through a network tool does) gets a
// reply to every byte, also to those whose replies still wait in the server
// when its end of data arrives.
TEST(PellumServer, ClientThatStopsSendingStillGetsEveryReply) {
  ServerFolder f("");
  ASSERT_TRUE(f.server.Start(kBin / "pellumsrv", f.dir.path(), {})) << f.server.stderrText();
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  const int small = 4096;  // little room for replies on the client's side
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(f.server.port()));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
  // Everything is sent before the first reply is read (a send that cannot
  // go on for seconds ends the sending early).
  const timeval patience{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
  const V noise(1 << 16, 0xFF);
  std::size_t sent = 0;
  while (sent < (std::size_t{4} << 20)) {
    const ssize_t n = ::send(fd, noise.data(), noise.size(), MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  ::shutdown(fd, SHUT_WR);
  std::size_t replies = 0;
  bool allNoDisk = true;
  std::uint8_t buf[4096];
  for (ssize_t r; (r = ::recv(fd, buf, sizeof buf, 0)) > 0;) {
    replies += static_cast<std::size_t>(r);
    allNoDisk = allNoDisk && std::all_of(buf, buf + r, [](auto b) { return b == status::kNoDisk; });
    std::this_thread::sleep_for(std::chrono::microseconds(200));  // a slow reader: replies pile up
  }
  ::close(fd);
  EXPECT_GT(sent, 0u);
  EXPECT_EQ(replies, sent);
  EXPECT_TRUE(allNoDisk);
  EXPECT_EQ(f.server.Stop(), 0);
}

struct ToolResult {
  int code;
  std::string out;
  std::string err;
};

ToolResult Tool(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int code = DiskToolMain(args, out, err);
  return {code, out.str(), err.str()};
}

// pellum-disk on the disk of a running server, while a client that stands
// for the computer keeps its own file open.
TEST(PellumServer, DiskToolWorksOnTheDiskOfARunningServer) {
  ServerFolder f;
  ASSERT_TRUE(f.server.Start(kBin / "pellumsrv", f.dir.path(), {"disk.bin"})) << f.server.stderrText();
  const std::string at = "127.0.0.1:" + std::to_string(f.server.port());
  const int computer = test::ConnectLoopback(f.server.port());
  const HostLink link = test::TcpLink(computer);
  ASSERT_EQ(HostOpen(link, 0x30, 0, N("MINE")).status, status::kOk);

  std::mt19937 rng(11);
  V data(100'000);
  for (auto& b : data) b = static_cast<std::uint8_t>(rng());
  test::WriteFile(f.dir / "data.bin", data);
  ToolResult r = Tool({"put", "--server", at, (f.dir / "data.bin").string(), "--name", "DATA.BIN", "--type", "7"});
  ASSERT_EQ(r.code, 0) << r.err;
  r = Tool({"ls", "--server", at});
  EXPECT_EQ(r.out,
            "type  name            sectors  cluster\n"
            "00    MINE                  1        4\n"
            "07    DATA.BIN            391        5\n");
  r = Tool({"get", "--server", at, "DATA.BIN", (f.dir / "back.bin").string()});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(test::ReadFile(f.dir / "back.bin") == data);
  r = Tool({"put", "--server", at, (f.dir / "data.bin").string(), "--name", "DATA.BIN"});
  EXPECT_EQ(r.out, "DATA.BIN: replaced the file of that name\n");
  EXPECT_EQ(Tool({"free", "--server", at}).out, "409 clusters free (418816 bytes)\n");
  EXPECT_EQ(Tool({"rm", "--server", at, "DATA.BIN"}).code, 0);
  r = Tool({"rm", "--server", at, "DATA.BIN"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("no file DATA.BIN on " + at), std::string::npos) << r.err;
  EXPECT_EQ(Tool({"free", "--server", at}).out, "507 clusters free (519168 bytes)\n");

  // The computer's file is still open and takes its data.
  ASSERT_EQ(HostWriteFile(link, 0, V(10, 'm')).status, status::kOk);
  ASSERT_EQ(HostClose(link, 0).status, status::kOk);
  ::close(computer);
  EXPECT_EQ(f.server.Stop(), 0);
}

// A name the drive cannot hold is refused before anything reaches the
// server: its log shows no connection at all.
TEST(PellumServer, DiskToolRefusesABadNameBeforeConnecting) {
  ServerFolder f;
  ASSERT_TRUE(f.server.Start(kBin / "pellumsrv", f.dir.path(), {"disk.bin"})) << f.server.stderrText();
  const std::string at = "127.0.0.1:" + std::to_string(f.server.port());
  test::WriteFile(f.dir / "x", V{1});
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"put", "--server", at, (f.dir / "x").string(), "--name", "MUCH TOO LONG.NAME"},
        {"get", "--server", at, "A.LONGEXT", (f.dir / "out").string()},
        {"rm", "--server", at, "NINECHARS"}}) {
    const ToolResult r = Tool(args);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("bad file name"), std::string::npos) << r.err;
  }
  EXPECT_EQ(f.server.Stop(), 0);
  EXPECT_EQ(ReadText(f.dir / "log.txt"), "");
}

// A drive server that answers part of a transfer and then goes away: the
// tool says so and leaves no output file.
TEST(PellumServer, DiskToolSaysWhenTheServerGoesAwayMidTransfer) {
  test::FormattedDrive disk;
  bool replaced = false;
  ASSERT_FALSE(ClientPut(disk.link, N("LONG"), 0, V(20'000, 'x'), false, &replaced));
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  socklen_t len = sizeof at;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &len);
  // Serves the in-process drive for 3000 bytes, then closes.
  std::thread server([&] {
    const int fd = ::accept(listener, nullptr, nullptr);
    std::uint8_t b = 0;
    for (int i = 0; i < 3000 && ::recv(fd, &b, 1, 0) == 1; ++i) {
      const std::uint8_t r = BiosExchange(disk.drive, b);
      ::send(fd, &r, 1, MSG_NOSIGNAL);
    }
    ::close(fd);
  });
  test::TempDir out;
  const ToolResult r = Tool({"get", "--server", "127.0.0.1:" + std::to_string(ntohs(at.sin_port)), "LONG",
                             (out / "long.bin").string()});
  server.join();
  ::close(listener);
  EXPECT_EQ(r.code, 1);
  // Closed, or broken while the tool was still sending.
  EXPECT_TRUE(r.err.starts_with("pellum-disk: cannot read LONG: the drive server closed the connection") ||
              r.err.starts_with("pellum-disk: cannot read LONG: the connection to the drive server broke ("))
      << r.err;
  EXPECT_TRUE(std::filesystem::is_empty(out.path()));

  const ToolResult refused = Tool({"ls", "--server", "127.0.0.1:" + std::to_string(ntohs(at.sin_port))});
  EXPECT_EQ(refused.code, 1);
  EXPECT_NE(refused.err.find("cannot connect to the drive server at 127.0.0.1:"), std::string::npos) << refused.err;
}

// Connections beyond MaxConnections are closed at once and reported; the
// others are served, and a freed place is taken again.
TEST(PellumServer, ConnectionsBeyondTheMaximumAreRefusedAndReported) {
  for (const int most : {3, 64}) {  // set, and the default
    SCOPED_TRACE(most);
    ServerFolder f(most == 3 ? "MaxConnections=3\n" : "");
    ASSERT_TRUE(f.server.Start(kBin / "pellumsrv", f.dir.path(), {})) << f.server.stderrText();
    std::vector<int> served;
    for (int i = 0; i < most; ++i) {
      served.push_back(test::ConnectLoopback(f.server.port()));
      EXPECT_EQ(test::TcpTransfer(served.back(), V{0x00}), V{0x04});
    }
    for (int i = 0; i < 3; ++i) {
      const int extra = test::ConnectLoopback(f.server.port());
      EXPECT_EQ(test::TcpTransfer(extra, V{0x00}), V{});  // closed without a reply
      ::close(extra);
    }
    ::close(served.back());
    served.pop_back();
    bool again = false;  // the server notices the freed place soon
    for (int tries = 0; tries < 50 && !again; ++tries) {
      const int late = test::ConnectLoopback(f.server.port());
      again = test::TcpTransfer(late, V{0x00}) == V{0x04};
      ::close(late);
      if (!again) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(again);
    for (int fd : served) ::close(fd);
    EXPECT_EQ(f.server.Stop(), 0);
    const std::string err = f.server.stderrText();
    EXPECT_NE(err.find("refused a connection: " + std::to_string(most) +
                       " clients are connected, the most that MaxConnections allows"),
              std::string::npos)
        << err;
    EXPECT_LE(std::count(err.begin(), err.end(), '\n'), 3) << err;  // reported, not once per refusal
  }
}

TEST(PellumServer, AMissingImageIsReportedAndTheDriveHasNoDisk) {
  ServerFolder f("");
  ASSERT_TRUE(f.server.Start(kBin / "pellumsrv", f.dir.path(), {"missing.img"})) << f.server.stderrText();
  const int fd = test::ConnectLoopback(f.server.port());
  EXPECT_EQ(test::TcpTransfer(fd, V{0x00, 0xD0}), (V{0x04, 0x04}));
  ::close(fd);
  EXPECT_EQ(f.server.Stop(), 0);
  EXPECT_EQ(f.server.stderrText(),
            "pellumsrv: missing.img: no such file; the drive has no disk (every command is answered 0x04)\n");
}

TEST(PellumServer, UnknownOptionsAndExtraArgumentsAreUsageErrors) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--port", "1"}, {"-x"}, {"disk.bin", "other.bin"}}) {
    ServerFolder f("");
    EXPECT_FALSE(f.server.Start(kBin / "pellumsrv", f.dir.path(), args));
    EXPECT_EQ(f.server.Stop(), 2);
    const std::string err = f.server.stderrText();
    EXPECT_EQ(err.rfind("pellumsrv: ", 0), 0u) << err;
    EXPECT_NE(err.find("usage: pellumsrv"), std::string::npos) << err;
    if (args[0].starts_with("-")) {
      EXPECT_NE(err.find("unknown option " + args[0]), std::string::npos) << err;
    }
  }
}

// Without --headless and without any display, the server runs headless and
// says so; with a display that cannot be reached, it says how to run it.
TEST(PellumServer, WithoutADisplayTheServerSaysWhatItDoes) {
  ServerFolder f("");
  test::ServerProcess::Options noDisplay;
  noDisplay.headless = false;
  noDisplay.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
  ASSERT_TRUE(f.server.Start(kBin / "pellumsrv", f.dir.path(), {"disk.bin"}, noDisplay)) << f.server.stderrText();
  const int fd = test::ConnectLoopback(f.server.port());
  EXPECT_EQ(HostFreeSpace(test::TcpLink(fd)).count, 508);
  ::close(fd);
  EXPECT_EQ(f.server.Stop(), 0);
#ifdef PELLUM_WITH_WINDOW
  EXPECT_NE(f.server.stderrText().find("no display found"), std::string::npos) << f.server.stderrText();
  EXPECT_NE(f.server.stderrText().find("running headless"), std::string::npos) << f.server.stderrText();

  ServerFolder g("");
  test::ServerProcess::Options unreachable = noDisplay;
  unreachable.setEnv = {"DISPLAY=:4999"};
  EXPECT_FALSE(g.server.Start(kBin / "pellumsrv", g.dir.path(), {}, unreachable));
  EXPECT_EQ(g.server.Stop(), 1);
  const std::string err = g.server.stderrText();
  EXPECT_NE(err.find("pellumsrv: no display could be opened for the window"), std::string::npos) << err;
  EXPECT_NE(err.find("pellumsrv --headless"), std::string::npos) << err;
#else
  EXPECT_NE(f.server.stderrText().find("built without the window; running headless"), std::string::npos);
#endif
}

}  // namespace
}  // namespace pellum
