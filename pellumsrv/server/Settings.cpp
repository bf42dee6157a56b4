/*
 * Reads the listening port, the bind address, the connection limit and the log file from the
 * PELLUM section of an INI file into ServerSettings. Each unusable value keeps the default that
 * ServerSettings already holds and adds a notice naming what is used instead, so a caller can
 * always start with the result.
 */
#include "pellumsrv/server/Settings.h"

#include "common/ini.h"

namespace pellum {

namespace {
constexpr char kSection[] = "PELLUM";
}

ServerSettings LoadServerSettings(const std::filesystem::path& path) {
  ServerSettings s;
  const common::IniFile ini = common::IniLoad(path);
  // A missing Port reads as 0, so the system chooses the port. A value such as 70000 fails the
  // range check and the port stays 0.
  const int port = common::IniReadInteger(ini, kSection, "Port", 0);
  if (port < 0 || port > 65535) {
    s.notices << QString("Port %1 is not a TCP port; the system chooses one").arg(port);
  } else {
    s.port = static_cast<quint16>(port);
  }
  // A missing LogFile gives an empty string, which means no log.
  s.logFile = QString::fromStdString(common::IniReadString(ini, kSection, "LogFile", ""));
  const QString bind = QString::fromStdString(common::IniReadString(ini, kSection, "Bind", kDefaultBind));
  QHostAddress address;
  // setAddress accepts only literal IPv4 or IPv6 text, so a host name lands in the notice branch
  // and the loopback default stays.
  if (address.setAddress(bind)) {
    s.bind = address;
  } else {
    s.notices << QString("Bind address \"%1\" is not an IP address; listening on %2").arg(bind, kDefaultBind);
  }
  const int most = common::IniReadInteger(ini, kSection, "MaxConnections", kDefaultMaxConnections);
  // Only 1 to kMaxMaxConnections is accepted. For example 0 or 1000 gives a notice, and
  // s.maxConnections stays at 64.
  if (most < 1 || most > kMaxMaxConnections) {
    s.notices << QString("MaxConnections %1 is not from 1 to %2; serving at most %3")
                     .arg(most)
                     .arg(kMaxMaxConnections)
                     .arg(kDefaultMaxConnections);
  } else {
    s.maxConnections = most;
  }
  return s;
}

}  // namespace pellum
