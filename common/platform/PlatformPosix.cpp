// The platform unit on Linux: flock, BSD sockets, signalfd.
#include "common/platform/Platform.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace common::platform {

namespace {

// Each handle is a plain file descriptor held in the wider integer type; kNoSocket (-1) narrows to
// -1.
int Fd(SocketHandle s) { return static_cast<int>(s); }

// LOCK_NB makes flock return at once instead of waiting. Only EWOULDBLOCK means another open file
// holds a conflicting lock; any other error, or fd < 0 from a failed open, is kFailed.
LockResult Lock(int fd, LockMode mode) {
  if (fd < 0) return LockResult::kFailed;
  if (::flock(fd, (mode == LockMode::kShared ? LOCK_SH : LOCK_EX) | LOCK_NB) == 0) return LockResult::kLocked;
  return errno == EWOULDBLOCK ? LockResult::kBusy : LockResult::kFailed;
}

// A signal set holding exactly the given numbers; an empty span gives an empty set.
sigset_t SetOf(std::span<const int> numbers) {
  sigset_t set;
  sigemptyset(&set);
  for (const int s : numbers) sigaddset(&set, s);
  return set;
}

// Only a call cut short by a signal (EINTR) is repeated; every other error is reported.
bool Retry(int error) { return error == EINTR; }
// Both names are checked because POSIX lets EAGAIN and EWOULDBLOCK be different values.
bool WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

// The reason is strerror's text for the error number, with no bytes moved.
IoResult Failed(int error) { return {IoState::kFailed, 0, std::strerror(error)}; }

// TCP_NODELAY sends small writes at once; a failure to set it is ignored.
void NoDelay(int fd) {
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

std::string AddressText(const sockaddr_storage& a) {
  char host[INET6_ADDRSTRLEN] = "?";
  int port = 0;
  if (a.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(a);
    ::inet_ntop(AF_INET, &v4.sin_addr, host, sizeof host);
    port = ntohs(v4.sin_port);
    return std::string(host) + ":" + std::to_string(port);
  }
  if (a.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(a);
    ::inet_ntop(AF_INET6, &v6.sin6_addr, host, sizeof host);
    port = ntohs(v6.sin6_port);
    return "[" + std::string(host) + "]:" + std::to_string(port);
  }
  return "?";
}

// getaddrinfo for a TCP host and port; nullptr and the reason on failure.
addrinfo* Resolve(const std::string& host, int port, int flags, std::string* error) {
  // AF_UNSPEC lets the lookup return both IPv4 and IPv6 addresses, and the port is passed as
  // decimal text (5000 becomes "5000").
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = flags;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  // On success the caller owns the list and must hand it to freeaddrinfo; ConnectFirst and
  // ListenTcp do.
  if (const int e = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); e != 0) {
    if (error) *error = ::gai_strerror(e);
    return nullptr;
  }
  return found;
}

// A TCP socket connected to the first of found's addresses that accepts
// one (without waiting: one whose connection is under way), the socket set
// to send small writes at once; kNoSocket with the last reason otherwise.
// Frees found.
SocketHandle ConnectFirst(addrinfo* found, bool wait, std::string* error) {
  // The loop stops at the first socket that is kept, so later addresses are not tried once one
  // succeeds.
  int fd = -1;
  std::string why = "no address";
  for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
    // With wait false the socket is non-blocking from creation, so connect returns at once.
    fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | (wait ? 0 : SOCK_NONBLOCK), a->ai_protocol);
    if (fd < 0) {
      why = std::strerror(errno);
      continue;
    }
    // A blocking connect must succeed outright, while a non-blocking one may also answer
    // EINPROGRESS, which counts as success. Any other failure closes the socket, keeps its reason
    // and moves on to the next address.
    if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0 && (wait || errno != EINPROGRESS)) {
      why = std::strerror(errno);
      ::close(fd);
      fd = -1;
    }
  }
  ::freeaddrinfo(found);
  if (fd < 0) {
    if (error) *error = why;
    return kNoSocket;
  }
  // Nagle is turned off only on the socket that is returned.
  NoDelay(fd);
  return fd;
}

}  // namespace

// The lock is taken on the stream's descriptor, so it ends when the stream is closed; a null
// stream is kFailed.
LockResult TryLockFile(std::FILE* file, LockMode mode) { return file ? Lock(::fileno(file), mode) : LockResult::kFailed; }

// Any lock held before is released first. On any result but kLocked the descriptor is closed
// again, so the object holds nothing. A failed open leaves fd_ at -1, which Lock reports as
// kFailed.
LockResult FileLock::TryAcquire(const std::filesystem::path& path, LockMode mode) {
  Release();
  // Read-only access is enough for flock, which needs no write permission.
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const LockResult r = Lock(fd_, mode);
  if (r != LockResult::kLocked) Release();
  return r;
}

void FileLock::Release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// access checks write permission with the real user ID; a file that does not exist gives false.
bool CanWrite(const std::filesystem::path& path) { return ::access(path.c_str(), W_OK) == 0; }

// mkstemp replaces the trailing six X's in the buffer, so prefix "save-" in folder /tmp becomes
// something like /tmp/save-a1B2c3. The file is created exclusively, then closed at once and left
// empty on disk.
std::filesystem::path CreateUniqueFile(const std::filesystem::path& folder, const std::string& prefix) {
  std::string pattern = (folder / (prefix + "XXXXXX")).string();
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) return {};
  ::close(fd);
  return pattern;
}

std::filesystem::path ExecutablePath() {
  std::error_code ec;
  // /proc/self/exe is Linux's link to the running binary; any error reading it gives an empty
  // path.
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : path;
}

void PrepareServedSocket(SocketHandle socket) {
  const int fd = Fd(socket);
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

IoResult ReceiveSome(SocketHandle socket, std::span<std::uint8_t> buffer) {
  for (;;) {
    const ssize_t n = ::recv(Fd(socket), buffer.data(), buffer.size(), 0);
    if (n > 0) return {IoState::kDone, static_cast<std::size_t>(n), {}};
    // A zero-byte receive is the peer's orderly shutdown.
    if (n == 0) return {IoState::kClosed, 0, {}};
    if (Retry(errno)) continue;
    if (WouldBlock(errno)) return {IoState::kWouldBlock, 0, {}};
    return Failed(errno);
  }
}

IoResult SendSome(SocketHandle socket, std::span<const std::uint8_t> bytes) {
  for (;;) {
    // MSG_NOSIGNAL makes a vanished peer return EPIPE, which becomes kFailed, instead of raising
    // SIGPIPE.
    const ssize_t n = ::send(Fd(socket), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    // Zero bytes accepted from a non-empty span is kWouldBlock; an empty span is kDone with 0
    // bytes.
    if (n >= 0) return {n > 0 || bytes.empty() ? IoState::kDone : IoState::kWouldBlock, static_cast<std::size_t>(n), {}};
    if (Retry(errno)) continue;
    if (WouldBlock(errno)) return {IoState::kWouldBlock, 0, {}};
    return Failed(errno);
  }
}

void CloseSocket(SocketHandle socket) {
  if (socket != kNoSocket) ::close(Fd(socket));
}

// This is process-wide and also covers write() on pipes and pseudo-terminals.
void IgnoreBrokenPipes() { std::signal(SIGPIPE, SIG_IGN); }

SocketHandle ConnectTcp(const std::string& host, int port, int timeoutMs, std::string* error) {
  addrinfo* found = Resolve(host, port, 0, error);
  if (!found) return kNoSocket;
  const SocketHandle socket = ConnectFirst(found, true, error);
  if (socket == kNoSocket) return kNoSocket;
  const int fd = Fd(socket);
  // The milliseconds are split into seconds and microseconds: 2500 ms gives {2, 500000}. The same
  // limit bounds sends, and an expired limit shows as kWouldBlock through EAGAIN.
  const timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  return socket;
}

IoResult SendAll(SocketHandle socket, std::span<const std::uint8_t> bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    IoResult r = SendSome(socket, bytes.subspan(sent));
    // On a stop, bytes tells how much went out before it.
    if (r.state != IoState::kDone) return {r.state, sent, r.error};
    sent += r.bytes;
  }
  return {IoState::kDone, sent, {}};
}

IoResult ReceiveAll(SocketHandle socket, std::span<std::uint8_t> buffer) {
  std::size_t got = 0;
  while (got < buffer.size()) {
    IoResult r = ReceiveSome(socket, buffer.subspan(got));
    // kClosed or kWouldBlock arrives with the bytes already received, which may be fewer than the
    // buffer's size.
    if (r.state != IoState::kDone) return {r.state, got, r.error};
    got += r.bytes;
  }
  return {IoState::kDone, got, {}};
}

Readiness CheckReady(SocketHandle handle) {
  // A zero timeout means a check only. POLLERR counts as hangup, and a poll error or no readiness
  // gives all three flags false.
  pollfd p{Fd(handle), POLLIN | POLLOUT, 0};
  if (::poll(&p, 1, 0) <= 0) return {};
  return {(p.revents & POLLIN) != 0, (p.revents & POLLOUT) != 0, (p.revents & (POLLHUP | POLLERR)) != 0};
}

bool WaitReadable(SocketHandle handle, int timeoutMs) {
  pollfd p{Fd(handle), POLLIN, 0};
  int n;
  // poll is restarted with the full timeout after a signal. POLLHUP is reported even though only
  // POLLIN is asked for, so a hang-up also returns true.
  do n = ::poll(&p, 1, timeoutMs);
  while (n < 0 && Retry(errno));
  return n > 0;
}

IoResult ReadSome(SocketHandle handle, std::span<std::uint8_t> buffer) {
  for (;;) {
    const ssize_t n = ::read(Fd(handle), buffer.data(), buffer.size());
    if (n > 0) return {IoState::kDone, static_cast<std::size_t>(n), {}};
    // On Linux a master whose terminal side nobody has open fails reads with EIO, which is
    // reported like end of file.
    if (n == 0 || (n < 0 && errno == EIO)) return {IoState::kClosed, 0, {}};
    if (Retry(errno)) continue;
    if (WouldBlock(errno)) return {IoState::kWouldBlock, 0, {}};
    return Failed(errno);
  }
}

IoResult WriteSome(SocketHandle handle, std::span<const std::uint8_t> bytes) {
  for (;;) {
    const ssize_t n = ::write(Fd(handle), bytes.data(), bytes.size());
    if (n >= 0) return {n > 0 || bytes.empty() ? IoState::kDone : IoState::kWouldBlock, static_cast<std::size_t>(n), {}};
    if (Retry(errno)) continue;
    if (WouldBlock(errno)) return {IoState::kWouldBlock, 0, {}};
    return Failed(errno);
  }
}

PseudoTerminal OpenPseudoTerminal(std::string* error) {
  // O_NOCTTY keeps the terminal from becoming this process's controlling terminal. grantpt and
  // unlockpt must succeed before the terminal side can be opened.
  const int fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  const char* name = nullptr;
  if (fd < 0 || ::grantpt(fd) != 0 || ::unlockpt(fd) != 0 || (name = ::ptsname(fd)) == nullptr) {
    if (error) *error = std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return {};
  }
  // If the current settings cannot be read, the terminal keeps its default line discipline.
  termios raw{};
  if (::tcgetattr(fd, &raw) == 0) {
    ::cfmakeraw(&raw);
    ::cfsetspeed(&raw, B9600);
    ::tcsetattr(fd, TCSANOW, &raw);
  }
  // ptsname returns static storage, so its text is copied into the struct's string here.
  PseudoTerminal pty{fd, name};
  // The master reports a hang-up only once its terminal side has been opened
  // and closed again; opening it once here makes "nobody has it open" show
  // from the start.
  if (const int side = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC); side >= 0) ::close(side);
  return pty;
}

SocketHandle ListenTcp(const std::string& address, int port, std::string* error) {
  // AI_PASSIVE makes an empty address name all local addresses.
  addrinfo* found = Resolve(address, port, AI_PASSIVE, error);
  if (!found) return kNoSocket;
  int fd = -1;
  std::string why = "no address";
  for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
    fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) {
      why = std::strerror(errno);
      continue;
    }
    // SO_REUSEADDR lets a restarted server bind a port that is still in TIME_WAIT.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // The backlog holds at most 4 connections waiting to be accepted.
    if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, 4) != 0) {
      why = std::strerror(errno);
      ::close(fd);
      fd = -1;
    }
  }
  ::freeaddrinfo(found);
  if (fd < 0 && error) *error = why;
  return fd < 0 ? kNoSocket : fd;
}

SocketHandle AcceptConnection(SocketHandle listener) {
  for (;;) {
    // The peer's address is not collected here; PeerAddress can read it later.
    const int fd = ::accept4(Fd(listener), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd >= 0) {
      NoDelay(fd);
      return fd;
    }
    // A connection that was reset while it waited is simply gone.
    if (Retry(errno) || errno == ECONNABORTED) continue;
    // EAGAIN (no connection waiting) and real errors both end in kNoSocket.
    return kNoSocket;
  }
}

std::string LocalAddress(SocketHandle socket) {
  sockaddr_storage a{};
  socklen_t size = sizeof a;
  // A socket the system cannot name gives "?".
  if (::getsockname(Fd(socket), reinterpret_cast<sockaddr*>(&a), &size) != 0) return "?";
  return AddressText(a);
}

std::string PeerAddress(SocketHandle socket) {
  sockaddr_storage a{};
  socklen_t size = sizeof a;
  if (::getpeername(Fd(socket), reinterpret_cast<sockaddr*>(&a), &size) != 0) return "?";
  return AddressText(a);
}

SocketHandle StartConnectTcp(const std::string& host, int port, std::string* error) {
  // Only the connect is non-blocking; the getaddrinfo lookup itself can still wait.
  addrinfo* found = Resolve(host, port, 0, error);
  if (!found) return kNoSocket;
  return ConnectFirst(found, false, error);
}

IoResult FinishConnect(SocketHandle socket) {
  pollfd p{Fd(socket), POLLOUT, 0};
  // A zero return means not yet writable, so the connection is still on its way. Writable, an
  // error or a poll failure all go on to read SO_ERROR.
  if (::poll(&p, 1, 0) == 0) return {IoState::kWouldBlock, 0, {}};
  int error = 0;
  socklen_t size = sizeof error;
  if (::getsockopt(Fd(socket), SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
  if (error != 0) return Failed(error);
  return {IoState::kDone, 0, {}};
}

void BlockSignals(std::span<const int> numbers) {
  const sigset_t set = SetOf(numbers);
  // The mask applies to the calling thread, and threads started later inherit it, so it must be
  // set before they start.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

bool SignalIgnored(int number) {
  // The null new action makes sigaction a query that changes nothing.
  struct sigaction now {};
  return sigaction(number, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
}

void UnblockSignals(std::span<const int> numbers) {
  const sigset_t set = SetOf(numbers);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

int OpenSignalReader(std::span<const int> numbers) {
  const sigset_t set = SetOf(numbers);
  // The signals must already be blocked, or they would still be delivered the usual way instead of
  // through the descriptor.
  return ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
}

int ReadSignals(int reader) {
  signalfd_siginfo info;
  int last = 0;
  while (::read(reader, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) last = static_cast<int>(info.ssi_signo);
  return last;
}

void CloseSignalReader(int reader) {
  // A negative reader (none was opened) is ignored.
  if (reader >= 0) ::close(reader);
}

}  // namespace common::platform
