// The machine's serial port connected to a program on the PC: the far end
// of the line is a pseudo-terminal (a terminal program or transfer tool
// opens its name) or a TCP connection (listening for one, or made to a host
// and port). One kind at a time, in place of the "Comm. Window" transfers.
//
// Bytes cross at the pace of the emulated port: the machine's receiver asks
// for a byte only when its bit timing allows (CommGetByte), and what the PC
// sends faster waits in a bounded buffer; while that buffer is full the link
// reads nothing more from the PC, so the PC's writes block in its kernel and
// nothing grows here. With the Xon/Xoff option on (the default) an XOFF from
// the machine stops the bytes to its receiver at once and an XON resumes
// them; the PC's own flow control would react only after the kilobytes in
// the kernel's buffers had gone through. Every byte the machine sends,
// XON and XOFF included, goes to the PC.
//
// No thread: the front end calls Poll from its run timer (and the run slice
// calls CommGetByte/CommPutByte), all on one thread. A dropped connection
// returns a listening link to waiting and ends a link made to a host; the
// machine runs on either way.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/platform/Platform.h"
#include "kelvo/core/SerialLine.h"

namespace kelvo {

enum class LinkKind { Pty, Listen, Connect };

struct LinkSettings {
  LinkKind kind = LinkKind::Pty;
  // Pty: a symbolic link to create for the terminal's name (may be empty).
  // Listen: "[ADDRESS:]PORT" (loopback unless an address is given; port 0
  // takes a free one). Connect: "HOST:PORT".
  std::string where;
};

enum class LinkState {
  Closed,      // no link: never opened, closed, or the connection to a host ended
  Waiting,     // pseudo-terminal that no PC program has open, or listening
  Connecting,  // connection to a host on its way
  Connected,
};

// Bytes the PC may send ahead of the machine's receiver, and bytes the
// machine may send ahead of the PC.
inline constexpr std::size_t kLinkBufferSize = 4096;
inline constexpr char kDefaultListenAddress[] = "127.0.0.1";

// Splits "[ADDRESS:]PORT" or "HOST:PORT" ("[v6]:PORT" too). Without an
// address, defaultHost is used, or the text is refused when it is empty.
// Ports 1-65535, or 0 as well with allowPortZero. The reason on failure.
std::optional<std::string> ParseHostPort(const std::string& text, const std::string& defaultHost,
                                         bool allowPortZero, std::string& host, int& port);

// A fixed ring of bytes; no allocation.
class ByteRing {
 public:
  std::size_t Size() const { return size_; }
  std::size_t Free() const { return data_.size() - size_; }
  bool Empty() const { return size_ == 0; }
  void Clear() { head_ = size_ = 0; }
  bool Push(std::uint8_t b);
  int Pop();
  // The longest run of stored bytes, oldest first, and of free room.
  std::span<const std::uint8_t> Filled() const;
  std::span<std::uint8_t> Room();
  void Consumed(std::size_t n);
  void Added(std::size_t n) { size_ += n; }

 private:
  std::array<std::uint8_t, kLinkBufferSize> data_{};
  std::size_t head_ = 0;
  std::size_t size_ = 0;
};

class SerialLink final : public SerialEndpoint {
 public:
  SerialLink() = default;
  ~SerialLink() override;
  SerialLink(const SerialLink&) = delete;
  SerialLink& operator=(const SerialLink&) = delete;

  // Stop the machine's bytes after its XOFF until its XON.
  bool xonXoff = true;

  // Opens the link (closing one that is open); the reason on failure, and
  // then the link is closed.
  std::optional<std::string> Open(const LinkSettings& settings);
  void Close();
  // Serves the PC side: takes a waiting connection, follows a terminal being
  // opened and closed, reads from the PC while the buffer has room and
  // writes what the machine sent.
  void Poll();

  int CommGetByte() override;
  void CommPutByte(std::uint8_t byte) override;

  LinkState State() const { return state_; }
  LinkKind Kind() const { return kind_; }
  // The terminal's name, the address listened on, or the host connected to.
  const std::string& Name() const { return name_; }
  // The peer of a TCP connection, while there is one.
  const std::string& Peer() const { return peer_; }
  // One line for a window: what the link is and how it stands.
  std::string StatusText() const;
  // What happened since the last call, one line each ("connection from
  // 127.0.0.1:40000"), for standard error.
  std::vector<std::string> TakeEvents();
  bool XoffHeld() const { return xoff_; }
  std::size_t Pending() const { return in_.Size(); }
  // Bytes moved from the PC to the machine and back, and bytes the machine
  // sent while nothing was connected (dropped, as on an open line).
  std::uint64_t bytesIn = 0;
  std::uint64_t bytesOut = 0;
  std::uint64_t bytesDropped = 0;

 private:
  void Event(std::string text) { events_.push_back(std::move(text)); }
  void PollListen();
  void PollConnect();
  void PollPty();
  void ReadIn();
  void WriteOut();
  void Drop(const std::string& why);
  void CloseConnection();
  common::platform::IoResult Read(std::span<std::uint8_t> buffer);
  common::platform::IoResult Write(std::span<const std::uint8_t> bytes);

  LinkKind kind_ = LinkKind::Pty;
  LinkState state_ = LinkState::Closed;
  common::platform::SocketHandle listener_ = common::platform::kNoSocket;
  // The connection, or the terminal's master side.
  common::platform::SocketHandle io_ = common::platform::kNoSocket;
  std::string name_;
  std::string symlink_;
  std::string peer_;
  std::string closedText_ = "Closed";
  ByteRing in_;   // from the PC, for the machine's receiver
  ByteRing out_;  // from the machine, for the PC
  bool xoff_ = false;
  std::vector<std::string> events_;
};

}  // namespace kelvo
