#include "pellumsrv/server/FddServer.h"

#include <array>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <span>
#include <thread>

#include <QFileInfo>
#include <QSocketNotifier>

#include "common/platform/Platform.h"

namespace pellum {

namespace platform = common::platform;

namespace {

constexpr std::size_t kChunk = 4096;
// A client that does not read its replies is not served further until the
// replies waiting for it drop below this; the kernel then holds its bytes
// back (TCP flow control) instead of the server's memory filling up.
constexpr qint64 kMaxUnsent = qint64{1} << 20;
constexpr int kLogFlushMs = 200;
// Reads of one client's socket in a row, and the time they may take at most,
// before the event loop runs again.
constexpr int kRoundsPerEvent = 64;
constexpr std::chrono::microseconds kServeSlice{2000};
// Refused connections are reported at once, then at most once per period
// with their count, so a flood of them does not flood the messages.
constexpr int kRefusalReportMs = 1000;
constexpr int kLogLineBytes = 7;  // "3A 00\r\n"

constexpr std::array<char, 512> kHex = [] {
  std::array<char, 512> t{};
  constexpr char digits[] = "0123456789ABCDEF";
  for (int b = 0; b < 256; ++b) {
    t[2 * b] = digits[b >> 4];
    t[2 * b + 1] = digits[b & 15];
  }
  return t;
}();

void PutLogLine(char* line, std::uint8_t in, std::uint8_t out) {
  line[0] = kHex[2 * in];
  line[1] = kHex[2 * in + 1];
  line[2] = ' ';
  line[3] = kHex[2 * out];
  line[4] = kHex[2 * out + 1];
  line[5] = '\r';
  line[6] = '\n';
}

}  // namespace

// One connection, served on its descriptor.
struct FddServer::Client {
  platform::SocketHandle socket = platform::kNoSocket;
  std::unique_ptr<QSocketNotifier> reader;
  std::unique_ptr<QSocketNotifier> writer;
  std::vector<std::uint8_t> pending;  // replies the socket did not take yet
  bool ended = false;  // the client sent its last byte; leaves once its replies are out

  ~Client() {
    reader.reset();
    writer.reset();
    platform::CloseSocket(socket);
  }
};

FddServer::FddServer(QObject* parent)
    : QObject(parent), server_([this](qintptr descriptor) { OnNewConnection(descriptor); }) {
  logTimer_.setInterval(kLogFlushMs);
  connect(&logTimer_, &QTimer::timeout, this, &FddServer::FlushLog);
  refusalTimer_.setSingleShot(true);
  refusalTimer_.setInterval(kRefusalReportMs);
  connect(&refusalTimer_, &QTimer::timeout, this, &FddServer::ReportRefusals);
}

FddServer::~FddServer() { Close(); }

void FddServer::AddNotice(const QString& text) {
  notices_ << text;
  emit noticeAdded(text);
}

bool FddServer::Start(const ServerSettings& settings, const QString& imagePath) {
  for (const QString& n : settings.notices) AddNotice(n);
  std::error_code ec;
  if (!settings.logFile.isEmpty() && !imagePath.isEmpty() &&
      std::filesystem::equivalent(settings.logFile.toStdString(), imagePath.toStdString(), ec)) {
    // Creating the log would empty the disk.
    AddNotice(QString("the log file %1 is the disk image; running without a log").arg(settings.logFile));
  } else if (!settings.logFile.isEmpty()) {
    OpenLog(settings.logFile);
  }
  maxConnections_ = settings.maxConnections;
  drive_.fdd.imageName = imagePath.toStdString();
  MountImage();
  server_.setListenBacklogSize(128);
  if (!server_.listen(settings.bind, settings.port)) {
    AddNotice(QString("cannot listen on %1:%2 (%3)")
                  .arg(settings.bind.toString())
                  .arg(settings.port)
                  .arg(server_.errorString()));
    return false;
  }
  logTimer_.start();
  return true;
}

QString FddServer::addressText() const {
  const QHostAddress a = server_.serverAddress();
  const QString host = a.protocol() == QAbstractSocket::IPv6Protocol ? "[" + a.toString() + "]" : a.toString();
  return QString("%1:%2").arg(host).arg(server_.serverPort());
}

void FddServer::OpenLog(const QString& path) {
  log_ = std::fopen(path.toLocal8Bit().constData(), "wb");
  if (!log_) {
    AddNotice(QString("cannot create the log file %1 (%2); running without a log")
                  .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    return;
  }
  std::setvbuf(log_, nullptr, _IOFBF, 1 << 16);
}

void FddServer::MountImage() {
  BiosInit(drive_);
  // A shared lock while the image is inserted (released when it is closed)
  // tells pellum-disk that the image is in use: replacing the file would
  // leave the server writing to one nobody sees again.
  if (drive_.fdd.file) platform::TryLockFile(drive_.fdd.file, platform::LockMode::kShared);
  imageNotice_.clear();
  if (drive_.bios.diskPresent || drive_.fdd.imageName.empty()) return;
  const QString name = QFileInfo(QString::fromStdString(drive_.fdd.imageName)).fileName();
  imageNotice_ = drive_.fdd.openError.empty()
                     ? QString("%1: no such file; the drive has no disk (every command is answered 0x04)").arg(name)
                     : QString("%1 cannot be opened for reading and writing (%2); the drive has no disk")
                           .arg(name, QString::fromStdString(drive_.fdd.openError));
  emit noticeAdded(imageNotice_);
}

void FddServer::InsertImage(const QString& path) {
  drive_.fdd.imageName = path.toStdString();
  MountImage();
}

void FddServer::EjectImage() {
  drive_.fdd.imageName.clear();
  imageNotice_.clear();
  BiosDone(drive_);
}

void FddServer::Close() {
  server_.close();
  logTimer_.stop();
  refusalTimer_.stop();
  for (std::size_t i = 0; i < clients_.size(); ++i) LogEvent("disconnected");
  clients_.clear();
  if (connectionLamp_) {
    connectionLamp_ = false;
    emit connectionLampChanged(false);
  }
  BiosDone(drive_);
  if (log_) {
    std::fclose(log_);
    log_ = nullptr;
  }
}

bool FddServer::TakeTransfer() {
  const bool t = transfer_;
  transfer_ = false;
  return t;
}

void FddServer::OnNewConnection(qintptr descriptor) {
  if (clientCount() >= maxConnections_) {
    // Closed at once: the client sees the connection end before any reply.
    platform::CloseSocket(descriptor);
    ++refused_;
    if (!refusalTimer_.isActive()) ReportRefusals();
    return;
  }
  auto client = std::make_unique<Client>();
  Client* c = client.get();
  c->socket = descriptor;
  platform::PrepareServedSocket(c->socket);
  c->reader = std::make_unique<QSocketNotifier>(descriptor, QSocketNotifier::Read);
  c->writer = std::make_unique<QSocketNotifier>(descriptor, QSocketNotifier::Write);
  c->writer->setEnabled(false);
  connect(c->reader.get(), &QSocketNotifier::activated, this, [this, c] { Serve(c); });
  connect(c->writer.get(), &QSocketNotifier::activated, this, [this, c] { SendPending(c); });
  clients_.push_back(std::move(client));
  LogEvent("connected");
  FlushLog();
  if (clients_.size() == 1) {
    connectionLamp_ = true;
    emit connectionLampChanged(true);
  }
}

void FddServer::ReportRefusals() {
  if (refused_ == 0) return;
  const QString what = refused_ == 1 ? QString("refused a connection") : QString("refused %1 connections").arg(refused_);
  emit noticeAdded(QString("%1: %2 clients are connected, the most that MaxConnections allows")
                       .arg(what)
                       .arg(maxConnections_));
  refused_ = 0;
  refusalTimer_.start();
}

// Serves what the client sent. A synchronous client (one byte, then wait
// for the reply) has mostly sent its next byte by the time its reply has
// gone out: the reply wakes it, and it answers while this call returns. So
// once a batch's replies are all out, the socket is read again at once; when
// nothing is there yet, the processor is offered to the client once (it may
// be waiting to run on this very processor) and the socket read one more
// time. Only then does the event loop wait for the socket. An exchange
// costs a receive and a send, like an echo server's, instead of a wait in
// the event loop besides. One client is served this way for a short while
// at most, so the others and the window go on.
void FddServer::Serve(Client* c) {
  const auto until = std::chrono::steady_clock::now() + kServeSlice;
  for (int round = 0; round < kRoundsPerEvent && std::chrono::steady_clock::now() < until; ++round) {
    Served s = ServeOnce(c);
    if (s == Served::kNothing && round > 0) {
      std::this_thread::yield();
      s = ServeOnce(c);
    }
    if (s != Served::kAgain) return;
  }
}

// Takes one chunk, exchanges every byte and sends the replies.
FddServer::Served FddServer::ServeOnce(Client* c) {
  std::uint8_t in[kChunk];
  const platform::IoResult r = platform::ReceiveSome(c->socket, in);
  if (r.state == platform::IoState::kWouldBlock) return Served::kNothing;
  if (r.state == platform::IoState::kClosed && !c->pending.empty()) {
    // The client has stopped sending but still reads: every byte it sent
    // gets its reply before the connection ends.
    c->ended = true;
    c->reader->setEnabled(false);
    return Served::kWait;
  }
  if (r.state != platform::IoState::kDone) {
    Drop(c);  // the client left
    return Served::kGone;
  }
  const std::size_t n = r.bytes;
  std::uint8_t out[kChunk];
  char lines[kChunk * kLogLineBytes];
  for (std::size_t i = 0; i < n; ++i) {
    out[i] = BiosExchange(drive_, in[i]);
    if (log_) PutLogLine(lines + i * kLogLineBytes, in[i], out[i]);
  }
  transfer_ = true;
  if (log_) {
    std::fwrite(lines, kLogLineBytes, n, log_);
    logDirty_ = true;
  }
  c->pending.insert(c->pending.end(), out, out + n);
  if (!SendPending(c)) return Served::kGone;
  return c->pending.empty() ? Served::kAgain : Served::kWait;
}

bool FddServer::SendPending(Client* c) {
  std::size_t sent = 0;
  while (sent < c->pending.size()) {
    const platform::IoResult w =
        platform::SendSome(c->socket, std::span<const std::uint8_t>(c->pending).subspan(sent));
    if (w.state == platform::IoState::kFailed) {
      Drop(c);  // the connection broke
      return false;
    }
    if (w.state != platform::IoState::kDone) break;  // the socket is full for now
    sent += w.bytes;
  }
  c->pending.erase(c->pending.begin(), c->pending.begin() + static_cast<std::ptrdiff_t>(sent));
  if (c->ended) {
    if (!c->pending.empty()) return true;
    Drop(c);
    return false;
  }
  // Replies the client does not read pile up here only up to a limit; then
  // its bytes are left in the kernel until it catches up.
  c->writer->setEnabled(!c->pending.empty());
  c->reader->setEnabled(static_cast<qint64>(c->pending.size()) < kMaxUnsent);
  return true;
}

void FddServer::Drop(Client* c) {
  LogEvent("disconnected");
  FlushLog();
  if (clients_.size() == 1) {
    connectionLamp_ = false;
    emit connectionLampChanged(false);
  }
  // The notifier that called us is deleted later, outside its own signal.
  c->reader->setEnabled(false);
  c->writer->setEnabled(false);
  c->reader.release()->deleteLater();
  c->writer.release()->deleteLater();
  std::erase_if(clients_, [c](const std::unique_ptr<Client>& p) { return p.get() == c; });
}

void FddServer::LogEvent(const char* text) {
  if (!log_) return;
  std::fputs(text, log_);
  std::fputs("\r\n", log_);
  logDirty_ = true;
}

void FddServer::FlushLog() {
  if (log_ && logDirty_) std::fflush(log_);
  logDirty_ = false;
}

}  // namespace pellum
