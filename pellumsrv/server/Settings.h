// "pellumsrv.ini", section "PELLUM": the port and address to listen on and
// the exchange log. Read once at start-up from the current folder.
#pragma once

#include <filesystem>

#include <QHostAddress>
#include <QString>
#include <QStringList>

namespace pellum {

inline constexpr char kSettingsFile[] = "pellumsrv.ini";
// The image of a data folder, served when no other is named.
inline constexpr char kDefaultImage[] = "disk0.bin";
inline constexpr char kDefaultBind[] = "127.0.0.1";
// Connections served at once; more are refused (and reported). Enough for
// every emulator and tool on a desk, far below the process's descriptors.
inline constexpr int kDefaultMaxConnections = 64;
inline constexpr int kMaxMaxConnections = 900;

struct ServerSettings {
  quint16 port = 0;  // 0: the system chooses a port
  QString logFile;   // empty: no log
  // Loopback by default: whoever reaches the port can read and overwrite the
  // disk. "0.0.0.0" listens on every IPv4 address.
  QHostAddress bind{QString(kDefaultBind)};
  int maxConnections = kDefaultMaxConnections;
  QStringList notices;  // settings that could not be used, and what was used instead
};

ServerSettings LoadServerSettings(const std::filesystem::path& path);

}  // namespace pellum
