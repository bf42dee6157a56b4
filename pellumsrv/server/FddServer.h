// The drive on a TCP port: every byte a client sends goes through
// BiosExchange and its reply goes straight back, in order, one per byte. All
// clients share the one drive. Everything runs on the thread that owns the
// object (the GUI thread), driven by socket events, so the drive needs no
// locking. Shared by the window and the headless mode.
//
// A QTcpServer listens; each accepted connection is served directly on its
// descriptor through socket notifiers (one receive, the exchanges, one send
// per batch of bytes, and the next receive straight after while the client
// keeps answering), which keeps a synchronous client's round trip short.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTimer>

#include "pellumsrv/core/Drive.h"
#include "pellumsrv/server/Settings.h"

class QSocketNotifier;

namespace pellum {

// Listens and hands each accepted connection's descriptor on.
class FddListener : public QTcpServer {
 public:
  explicit FddListener(std::function<void(qintptr)> accepted) : accepted_(std::move(accepted)) {}

 protected:
  void incomingConnection(qintptr descriptor) override { accepted_(descriptor); }

 private:
  std::function<void(qintptr)> accepted_;
};

inline constexpr char kProgramName[] = "Pellum Emulator";
inline constexpr char kReleaseDate[] = "2026-12-16";

class FddServer : public QObject {
  Q_OBJECT

 public:
  explicit FddServer(QObject* parent = nullptr);
  ~FddServer() override;

  // Start-up: remembers the image name, creates the log, mounts the image
  // (BiosInit) and listens. Problems (log, image, address) are collected in
  // notices(); the result says whether the server listens.
  bool Start(const ServerSettings& settings, const QString& imagePath);
  // Stops listening, drops every client, unmounts the image and closes the
  // log (complete lines). Safe to call twice.
  void Close();

  // Insert: a new image name and a fresh protocol (BiosInit). Eject: no image
  // (BiosDone); a command in progress runs on with failing operations.
  void InsertImage(const QString& path);
  void EjectImage();

  // What went wrong at start-up (settings, log, address); noticeAdded also
  // carries passing reports (refused connections) that are not kept here.
  QStringList notices() const { return notices_; }
  // Why the image named at the last insert could not be mounted (missing, or
  // not openable for reading and writing), or empty.
  QString imageNotice() const { return imageNotice_; }
  bool listening() const { return server_.isListening(); }
  QHostAddress address() const { return server_.serverAddress(); }
  quint16 port() const { return server_.serverPort(); }
  QString addressText() const;

  bool connectionLamp() const { return connectionLamp_; }
  // True when a byte was exchanged since the last call (the transfer lamp).
  bool TakeTransfer();
  int clientCount() const { return static_cast<int>(clients_.size()); }
  Drive& drive() { return drive_; }

 signals:
  void connectionLampChanged(bool lit);
  void noticeAdded(const QString& text);

 private:
  struct Client;

  void AddNotice(const QString& text);
  void OpenLog(const QString& path);
  void MountImage();
  void OnNewConnection(qintptr fd);
  // kAgain: every reply went out and more may have come; kNothing: nothing
  // had come; kWait: wait for the event loop; kGone: the client left.
  enum class Served { kAgain, kNothing, kWait, kGone };
  void Serve(Client* client);
  Served ServeOnce(Client* client);
  // False when the client is gone (dropped).
  bool SendPending(Client* client);
  void Drop(Client* client);
  void LogEvent(const char* text);
  void FlushLog();
  void ReportRefusals();

  Drive drive_;
  FddListener server_;
  std::vector<std::unique_ptr<Client>> clients_;
  std::FILE* log_ = nullptr;
  bool logDirty_ = false;
  QTimer logTimer_;
  bool transfer_ = false;
  bool connectionLamp_ = false;
  QStringList notices_;
  QString imageNotice_;
  int maxConnections_ = kDefaultMaxConnections;
  int refused_ = 0;  // connections refused since the last report
  QTimer refusalTimer_;
};

}  // namespace pellum
