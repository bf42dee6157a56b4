/*
 * Connects to a drive server over TCP and turns the socket into a HostLink. ParseHostPort splits
 * the address text, TcpConnect opens the socket and records why it could not, and TcpExchange
 * sends bytes in slices, reading each slice's replies before the next goes out. The link from
 * TcpHostLink writes any failure into the connection's error.
 */
#include "pellumsrv/client/TcpLink.h"

#include <algorithm>
#include <charconv>

namespace pellum {

namespace platform = common::platform;

namespace {

// Example: 40000 bytes go as slices of 16384, 16384 and 7232.
constexpr std::size_t kSlice = 16384;

// Turns a failed send or receive into the text kept in the connection's error.
std::string Why(const platform::IoResult& r) {
  switch (r.state) {
    case platform::IoState::kClosed: return "the drive server closed the connection";
    case platform::IoState::kWouldBlock: return "the drive server did not answer in time";
    default: return "the connection to the drive server broke (" + r.error + ")";
  }
}

}  // namespace

bool ParseHostPort(std::string_view text, std::string& host, int& port) {
  // The last colon splits off the port, so an IPv6 address keeps its colons. Example: "[::1]:8080"
  // gives host ::1 and port 8080; "::1:80" is refused, since an unbracketed host may hold no
  // colon.
  const auto colon = text.rfind(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  std::string_view h = text.substr(0, colon);
  const std::string_view p = text.substr(colon + 1);
  if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
  if (h.empty() || (h.find(':') != std::string_view::npos && text.front() != '[')) return false;
  int value = 0;
  const auto [end, ec] = std::from_chars(p.data(), p.data() + p.size(), value);
  // The whole port text must be digits giving 1 to 65535.
  if (ec != std::errc() || end != p.data() + p.size() || value < 1 || value > 65535) return false;
  host = std::string(h);
  port = value;
  return true;
}

bool TcpConnect(TcpConnection& connection, const std::string& host, int port, int timeoutMs) {
  std::string why;
  connection.socket = platform::ConnectTcp(host, port, timeoutMs, &why);
  if (connection.socket == platform::kNoSocket) {
    connection.error = "cannot connect to the drive server at " + host + ":" + std::to_string(port) + " (" + why + ")";
    return false;
  }
  return true;
}

std::vector<std::uint8_t> TcpExchange(platform::SocketHandle socket, std::span<const std::uint8_t> bytes,
                                      std::string* error) {
  std::vector<std::uint8_t> replies(bytes.size());
  for (std::size_t done = 0; done < bytes.size();) {
    const std::size_t n = std::min(kSlice, bytes.size() - done);
    platform::IoResult r = platform::SendAll(socket, bytes.subspan(done, n));
    std::size_t received = 0;
    if (r.state == platform::IoState::kDone) {
      r = platform::ReceiveAll(socket, std::span(replies).subspan(done, n));
      received = r.bytes;
    }
    // The replies are cut to those received, so the caller sees fewer replies than bytes; a failed
    // send received none of its slice.
    if (r.state != platform::IoState::kDone) {
      if (error) *error = Why(r);
      replies.resize(done + received);
      return replies;
    }
    done += n;
  }
  return replies;
}

HostLink TcpHostLink(TcpConnection& connection) {
  // The lambda keeps a reference: the connection must outlive the link.
  return HostLink{[&connection](std::span<const std::uint8_t> bytes) {
    return TcpExchange(connection.socket, bytes, &connection.error);
  }};
}

}  // namespace pellum
