// The few calls into the operating system that the programs make outside Qt
// and the C++ library: advisory file locks, a socket's non-blocking receive
// and send (and a blocking TCP client), listening, accepting and connecting
// without waiting, pseudo-terminals, and signals read as data. Everything
// else is standard C++ or Qt, so a port to another desktop system replaces
// this unit's implementation and nothing more.
//
// Built and tested on Linux (Debian); the implementation uses POSIX calls
// and Linux's signalfd.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>

namespace common::platform {

// ---- File locks: advisory and for the whole file; they only bind programs
// that ask for them. A lock belongs to the open file and goes with it.

enum class LockMode { kShared, kExclusive };
enum class LockResult {
  kLocked,  // held now
  kBusy,    // another open file holds a lock that excludes this one
  kFailed,  // the system gave no lock (no such file, no locks on this file system)
};

// Locks an open stream's file without waiting.
LockResult TryLockFile(std::FILE* file, LockMode mode);

// A file opened only to hold a lock on it; the lock ends with the object.
class FileLock {
 public:
  FileLock() = default;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock() { Release(); }

  LockResult TryAcquire(const std::filesystem::path& path, LockMode mode);
  void Release();

 private:
  int fd_ = -1;
};

// ---- Files.

// Whether this process may open the file for writing.
bool CanWrite(const std::filesystem::path& path);
// Creates a new empty file in `folder` whose name starts with `prefix` and
// ends in six characters no other file there has; empty when it cannot.
std::filesystem::path CreateUniqueFile(const std::filesystem::path& folder, const std::string& prefix);
// The running program's own file (links resolved); empty when the system
// does not say.
std::filesystem::path ExecutablePath();

// ---- Sockets.

using SocketHandle = std::intptr_t;
inline constexpr SocketHandle kNoSocket = -1;

enum class IoState {
  kDone,        // `bytes` were moved (at least one)
  kWouldBlock,  // nothing can move now (non-blocking socket), or a timeout passed
  kClosed,      // receive: the other side has stopped sending
  kFailed,      // the connection broke; `error` says why
};

struct IoResult {
  IoState state = IoState::kFailed;
  std::size_t bytes = 0;
  std::string error;
};

// Non-blocking, and small writes leave at once (no Nagle delay): for a
// socket the server serves through its event loop.
void PrepareServedSocket(SocketHandle socket);
// What has arrived, up to the buffer's size; never waits on a non-blocking
// socket. Interrupted calls are repeated.
IoResult ReceiveSome(SocketHandle socket, std::span<std::uint8_t> buffer);
// As much as the socket takes now. A peer that went away is kFailed, never
// a signal that ends the program.
IoResult SendSome(SocketHandle socket, std::span<const std::uint8_t> bytes);
void CloseSocket(SocketHandle socket);
// Writing to a connection the peer has closed fails with an error instead
// of ending the program (for the whole process).
void IgnoreBrokenPipes();

// A blocking TCP connection to host:port (a name or a numeric address), Nagle
// off; each later receive waits at most timeoutMs. kNoSocket and the reason
// in *error on failure.
SocketHandle ConnectTcp(const std::string& host, int port, int timeoutMs, std::string* error);
// Sends all bytes (blocking socket); kDone or the failure.
IoResult SendAll(SocketHandle socket, std::span<const std::uint8_t> bytes);
// Receives exactly buffer.size() bytes (blocking socket); kDone, kClosed when
// the peer ended first, kWouldBlock when the receive timeout passed.
IoResult ReceiveAll(SocketHandle socket, std::span<std::uint8_t> buffer);

// ---- Serving a link without a thread: descriptors polled from a timer.

// What a descriptor can do now, without waiting. hangup: the other side is
// gone (a pseudo-terminal whose PC side nobody has open, a closed
// connection); what it sent before may still be readable.
struct Readiness {
  bool readable = false;
  bool writable = false;
  bool hangup = false;
};
Readiness CheckReady(SocketHandle handle);
// Waits up to timeoutMs for the descriptor to become readable (or hung up).
bool WaitReadable(SocketHandle handle, int timeoutMs);

// Plain reads and writes on a non-blocking descriptor that is no socket (a
// pseudo-terminal). A pseudo-terminal whose PC side has been closed reads
// kClosed.
IoResult ReadSome(SocketHandle handle, std::span<std::uint8_t> buffer);
IoResult WriteSome(SocketHandle handle, std::span<const std::uint8_t> bytes);

// A pseudo-terminal: the program keeps the master side (non-blocking, raw:
// no echo, no line editing, no character translation, 8 bits), and `name`
// (/dev/pts/N) is the terminal a PC program opens. Until a PC program has it
// open, CheckReady says hangup. kNoSocket and the reason in *error when the
// system gives none.
struct PseudoTerminal {
  SocketHandle handle = kNoSocket;
  std::string name;
};
PseudoTerminal OpenPseudoTerminal(std::string* error);

// A non-blocking TCP socket listening on address:port (a numeric address or
// a name; port 0 takes a free port). kNoSocket and the reason on failure.
SocketHandle ListenTcp(const std::string& address, int port, std::string* error);
// The next waiting connection, non-blocking and with Nagle off; kNoSocket
// when none waits.
SocketHandle AcceptConnection(SocketHandle listener);
// "ADDRESS:PORT" of a socket's own end or of its peer ("[ADDRESS]:PORT" for
// IPv6).
std::string LocalAddress(SocketHandle socket);
std::string PeerAddress(SocketHandle socket);
// Starts a non-blocking TCP connection to host:port (Nagle off); kNoSocket
// and the reason on failure. FinishConnect then says kDone (connected),
// kWouldBlock (still on its way) or kFailed (with the reason).
SocketHandle StartConnectTcp(const std::string& host, int port, std::string* error);
IoResult FinishConnect(SocketHandle socket);

// ---- Signals as data: blocked for the calling thread and every thread it
// starts later, then read from a descriptor that an event loop can watch.
// No code runs inside a signal handler.

void BlockSignals(std::span<const int> numbers);
// True when the program was started with the signal ignored (as nohup
// leaves SIGHUP).
bool SignalIgnored(int number);
void UnblockSignals(std::span<const int> numbers);
// A non-blocking descriptor that becomes readable when one of the (blocked)
// signals is pending; -1 when the system gives none.
int OpenSignalReader(std::span<const int> numbers);
// Reads every pending signal; the number of the last one, 0 when none was.
int ReadSignals(int reader);
void CloseSignalReader(int reader);

}  // namespace common::platform
