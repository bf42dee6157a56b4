// A HostLink over a TCP connection to a drive server: the bytes go out in
// slices and each slice's replies are read before the next one goes, so a
// large transfer never fills both directions at once.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/platform/Platform.h"
#include "pellumsrv/client/Host.h"

namespace pellum {

inline constexpr int kTcpTimeoutMs = 20'000;

struct TcpConnection {
  TcpConnection() = default;
  TcpConnection(const TcpConnection&) = delete;
  TcpConnection& operator=(const TcpConnection&) = delete;
  ~TcpConnection() { common::platform::CloseSocket(socket); }

  common::platform::SocketHandle socket = common::platform::kNoSocket;
  std::string error;  // why the connection could not be made, or broke
};

// "HOST:PORT" ("[::1]:PORT" for an IPv6 address); false when it is not one.
bool ParseHostPort(std::string_view text, std::string& host, int& port);

// Connects; false with connection.error set on failure. Each reply is
// awaited at most timeoutMs.
bool TcpConnect(TcpConnection& connection, const std::string& host, int port, int timeoutMs = kTcpTimeoutMs);

// Sends the bytes and returns one reply per byte; fewer when the connection
// broke or a reply did not come in time (error then says which).
std::vector<std::uint8_t> TcpExchange(common::platform::SocketHandle socket, std::span<const std::uint8_t> bytes,
                                      std::string* error = nullptr);

// The link for Host.h and DriveClient.h; a failure is kept in connection.error.
HostLink TcpHostLink(TcpConnection& connection);

}  // namespace pellum
