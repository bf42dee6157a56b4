/*
 * Runs the PC end of the machine's serial port. It holds a host-and-port parser, a fixed ring of
 * bytes and SerialLink, which opens a pseudo-terminal, a listening socket or an outgoing
 * connection. Poll is then called again and again: it advances the kind-specific state, writes
 * out_ to the PC and reads the PC into in_ while there is room. CommGetByte and CommPutByte work
 * only on the rings and the XOFF flag, so the run slice does I/O only when out_ is full. Log lines
 * collect in events_ until TakeEvents.
 */
#include "kelvo/shell/SerialLink.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "common/cli.h"
#include "kelvo/shell/Comm.h"

namespace kelvo {

namespace platform = common::platform;
using platform::IoResult;
using platform::IoState;
using platform::kNoSocket;

// Caps the accepts in one poll, so a burst of connections cannot stall the run timer.
constexpr int kAcceptsPerPoll = 8;

std::optional<std::string> ParseHostPort(const std::string& text, const std::string& defaultHost,
                                         bool allowPortZero, std::string& host, int& port) {
  // rfind splits "[::1]:80" at its last colon; text with no colon is taken as the port alone.
  const std::size_t colon = text.rfind(':');
  std::string portText = colon == std::string::npos ? text : text.substr(colon + 1);
  host = colon == std::string::npos ? defaultHost : text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  // Connect passes an empty default, so a bare port or ":80" is refused there.
  if (host.empty()) return "no host in " + text + " (HOST:PORT)";
  const std::optional<std::uint64_t> n = common::cli::ParseNumber(portText, 65535);
  if (!n || (*n == 0 && !allowPortZero)) return "bad port in " + text;
  port = static_cast<int>(*n);
  return std::nullopt;
}

bool ByteRing::Push(std::uint8_t b) {
  if (Free() == 0) return false;
  // The tail wraps: with head 4000 and size 100 in 4096 bytes, the byte goes to index 4.
  data_[(head_ + size_) % data_.size()] = b;
  ++size_;
  return true;
}

int ByteRing::Pop() {
  // -1 cannot be mistaken for a byte, because bytes are returned as 0 to 255.
  if (size_ == 0) return -1;
  const std::uint8_t b = data_[head_];
  Consumed(1);
  return b;
}

std::span<const std::uint8_t> ByteRing::Filled() const {
  // Only the run up to the array's end; after Consumed, the next call yields the wrapped part.
  return {data_.data() + head_, std::min(size_, data_.size() - head_)};
}

std::span<std::uint8_t> ByteRing::Room() {
  const std::size_t tail = (head_ + size_) % data_.size();
  // With head 10 and size 20, the tail is 30 and the room runs to the array's end (4066 bytes).
  // With head 4000 and size 100, the tail is 4 and the room is indices 4 to 3999.
  const std::size_t run = tail >= head_ && size_ < data_.size() ? data_.size() - tail : Free();
  return {data_.data() + tail, std::min(run, Free())};
}

void ByteRing::Consumed(std::size_t n) {
  head_ = (head_ + n) % data_.size();
  size_ -= n;
  // Moving head back to 0 when the ring is empty gives Room its longest run next time.
  if (size_ == 0) head_ = 0;
}

SerialLink::~SerialLink() { Close(); }

std::optional<std::string> SerialLink::Open(const LinkSettings& settings) {
  // Closing first releases the old handles and symlink before the fields are reused.
  Close();
  kind_ = settings.kind;
  xoff_ = false;
  in_.Clear();
  out_.Clear();
  std::string error;
  if (kind_ == LinkKind::Pty) {
    const platform::PseudoTerminal pty = platform::OpenPseudoTerminal(&error);
    if (pty.handle == kNoSocket) return "cannot open a pseudo-terminal: " + error;
    io_ = pty.handle;
    name_ = pty.name;
    state_ = LinkState::Waiting;
    if (!settings.where.empty()) {
      namespace fs = std::filesystem;
      std::error_code ec;
      const fs::path link = settings.where;
      const fs::file_status st = fs::symlink_status(link, ec);
      // A plain file at that path is never replaced; only an existing symbolic link is removed and
      // made again.
      if (fs::exists(st) && !fs::is_symlink(st)) {
        Close();
        return settings.where + " exists and is not a symbolic link";
      }
      if (fs::is_symlink(st)) fs::remove(link, ec);
      fs::create_symlink(name_, link, ec);
      if (ec) {
        Close();
        return "cannot make the link " + settings.where + ": " + ec.message();
      }
      symlink_ = settings.where;
    }
    Event("serial port on " + name_ + (symlink_.empty() ? "" : " (link " + symlink_ + ")"));
    return std::nullopt;
  }
  std::string host;
  int port = 0;
  const bool listen = kind_ == LinkKind::Listen;
  // Listen defaults to loopback and accepts port 0; Connect needs a host and a nonzero port.
  if (auto why = ParseHostPort(settings.where, listen ? kDefaultListenAddress : "", listen, host, port)) return why;
  if (listen) {
    listener_ = platform::ListenTcp(host, port, &error);
    if (listener_ == kNoSocket) return "cannot listen on " + settings.where + ": " + error;
    // LocalAddress reports the port actually bound when port 0 was asked for.
    name_ = platform::LocalAddress(listener_);
    state_ = LinkState::Waiting;
    Event("serial port listening on " + name_);
    return std::nullopt;
  }
  name_ = settings.where;
  io_ = platform::StartConnectTcp(host, port, &error);
  if (io_ == kNoSocket) {
    // Close has already set the state to Closed, so this text is what StatusText shows.
    closedText_ = "Cannot connect to " + name_ + ": " + error;
    return "cannot connect to " + name_ + ": " + error;
  }
  // The connect runs without blocking; PollConnect finishes it on later polls.
  state_ = LinkState::Connecting;
  return std::nullopt;
}

void SerialLink::CloseConnection() {
  platform::CloseSocket(io_);
  io_ = kNoSocket;
  peer_.clear();
  // Unsent bytes for the old peer are discarded; in_ is kept, so the machine can still take what
  // was read.
  out_.Clear();
}

void SerialLink::Close() {
  CloseConnection();
  platform::CloseSocket(listener_);
  listener_ = kNoSocket;
  if (!symlink_.empty()) {
    std::error_code ec;
    // The link is removed only while it still points at this terminal's name.
    if (std::filesystem::read_symlink(symlink_, ec) == name_) std::filesystem::remove(symlink_, ec);
    symlink_.clear();
  }
  // Once the state is Closed, its text (a failed connect or a dropped connection) survives later
  // Close calls.
  if (state_ != LinkState::Closed) closedText_ = "Closed";
  state_ = LinkState::Closed;
}

void SerialLink::Drop(const std::string& why) {
  // A listening link keeps its listener and waits for the next connection.
  if (kind_ == LinkKind::Listen) {
    Event("serial connection from " + peer_ + " closed" + (why.empty() ? "" : ": " + why));
    CloseConnection();
    state_ = LinkState::Waiting;
    return;
  }
  closedText_ = "Connection to " + name_ + " closed" + (why.empty() ? "" : ": " + why);
  // "Connection to …" becomes "serial connection to …" by replacing the capital letter.
  Event("serial c" + closedText_.substr(1));
  CloseConnection();
  state_ = LinkState::Closed;
}

IoResult SerialLink::Read(std::span<std::uint8_t> buffer) {
  return kind_ == LinkKind::Pty ? platform::ReadSome(io_, buffer) : platform::ReceiveSome(io_, buffer);
}

IoResult SerialLink::Write(std::span<const std::uint8_t> bytes) {
  return kind_ == LinkKind::Pty ? platform::WriteSome(io_, bytes) : platform::SendSome(io_, bytes);
}

void SerialLink::PollListen() {
  // One connection at a time: one that comes while another is served is
  // told so by being closed at once. A few each poll, so that a crowd of
  // them cannot hold up the run timer.
  platform::SocketHandle s;
  // The accept is inside the condition, so the loop stops at the first poll with nothing pending,
  // or after eight accepts.
  for (int n = 0; n < kAcceptsPerPoll && (s = platform::AcceptConnection(listener_)) != kNoSocket; ++n) {
    if (state_ == LinkState::Connected) {
      Event("serial connection from " + platform::PeerAddress(s) + " refused: another one is open");
      platform::CloseSocket(s);
      continue;
    }
    io_ = s;
    peer_ = platform::PeerAddress(s);
    state_ = LinkState::Connected;
    Event("serial connection from " + peer_);
  }
}

void SerialLink::PollConnect() {
  if (state_ != LinkState::Connecting) return;
  const IoResult r = platform::FinishConnect(io_);
  if (r.state == IoState::kWouldBlock) return;
  if (r.state == IoState::kFailed) {
    closedText_ = "Cannot connect to " + name_ + ": " + r.error;
    Event("serial c" + closedText_.substr(1));
    CloseConnection();
    state_ = LinkState::Closed;
    return;
  }
  peer_ = platform::PeerAddress(io_);
  state_ = LinkState::Connected;
  Event("serial connection to " + name_);
}

void SerialLink::PollPty() {
  // The master side hangs up while no PC program has the terminal open.
  const bool open = !platform::CheckReady(io_).hangup;
  if (open && state_ == LinkState::Waiting) Event(name_ + " opened");
  if (!open && state_ == LinkState::Connected) Event(name_ + " closed");
  state_ = open ? LinkState::Connected : LinkState::Waiting;
}

void SerialLink::ReadIn() {
  // The loop stops when in_ is full, which leaves the PC's further writes waiting in its kernel,
  // or when a Drop has closed io_.
  while (io_ != kNoSocket && in_.Free() > 0) {
    const IoResult r = Read(in_.Room());
    if (r.state == IoState::kDone) {
      in_.Added(r.bytes);
      continue;
    }
    // A terminal whose PC side was closed has been read to its end.
    if (r.state != IoState::kWouldBlock && kind_ != LinkKind::Pty) Drop(r.error);
    return;
  }
}

void SerialLink::WriteOut() {
  if (state_ != LinkState::Connected) {
    bytesDropped += out_.Size();
    out_.Clear();
    return;
  }
  while (!out_.Empty()) {
    // Filled yields one contiguous run, so a wrapped ring needs a second pass of the loop.
    const IoResult r = Write(out_.Filled());
    if (r.state == IoState::kDone) {
      out_.Consumed(r.bytes);
      continue;
    }
    // A would-block keeps the rest for the next Poll; terminal failures do not drop the link.
    if (r.state == IoState::kFailed && kind_ != LinkKind::Pty) Drop(r.error);
    return;
  }
}

void SerialLink::Poll() {
  if (state_ == LinkState::Closed) return;
  if (kind_ == LinkKind::Listen) PollListen();
  if (kind_ == LinkKind::Connect) PollConnect();
  if (kind_ == LinkKind::Pty) PollPty();
  if (state_ == LinkState::Connecting) return;
  WriteOut();
  ReadIn();
}

int SerialLink::CommGetByte() {
  // Bytes held back by XOFF stay in in_, and ReadIn stops once it is full.
  if (xonXoff && xoff_) return -1;
  const int b = in_.Pop();
  if (b >= 0) ++bytesIn;
  return b;
}

void SerialLink::CommPutByte(std::uint8_t byte) {
  // The flags follow the machine's own bytes before the connection check, so XOFF works
  // unconnected, and the byte is still forwarded.
  if (byte == kCommXoff) xoff_ = true;
  if (byte == kCommXon) xoff_ = false;
  if (state_ != LinkState::Connected) {
    ++bytesDropped;
    return;
  }
  // A full buffer is written out at once rather than lose the byte.
  if (out_.Free() == 0) WriteOut();
  if (out_.Push(byte)) {
    ++bytesOut;
  } else {
    ++bytesDropped;
  }
}

std::string SerialLink::StatusText() const {
  switch (state_) {
    case LinkState::Closed:
      return closedText_;
    case LinkState::Connecting:
      return "Connecting to " + name_;
    case LinkState::Waiting:
      return kind_ == LinkKind::Pty ? name_ + ": not open" : "Listening on " + name_;
    case LinkState::Connected:
      if (kind_ == LinkKind::Pty) return name_ + ": open";
      return kind_ == LinkKind::Listen ? "Connected from " + peer_ : "Connected to " + name_;
  }
  return {};
}

std::vector<std::string> SerialLink::TakeEvents() {
  std::vector<std::string> events;
  // The swap hands back the collected lines and leaves events_ empty.
  events.swap(events_);
  return events;
}

}  // namespace kelvo
