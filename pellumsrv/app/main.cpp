// pellumsrv [--headless] [--dir DIR] [IMAGE]
// The floppy drive server: the "Fdd Server" window, or with --headless the
// same server without a window (for servers and tests), which prints
// "listening on ADDRESS:PORT" once it listens and stops on SIGINT/SIGTERM.
// Without any display to open the window on, it runs headless and says so.
// Started with --dir, or installed, it works in its data folder (settings,
// log and the default image "disk0.bin"); otherwise in the current folder.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include <QCoreApplication>
#include <QStringList>

#include "common/cli.h"
#include "common/data_folder.h"
#include "common/file_io.h"
#include "common/platform/Platform.h"
#include "common/qt/CloseSignals.h"
#include "pellumsrv/server/FddServer.h"
#include "pellumsrv/server/Settings.h"

#ifdef PELLUM_WITH_WINDOW
#include <QApplication>

#include "common/fonts/ProgramFonts.h"
#include "pellumsrv/app/MainForm.h"
#endif

namespace {

constexpr char kUsage[] =
    "usage: pellumsrv [--headless] [--dir DIR] [IMAGE]\n"
    "  IMAGE       disk image to insert at start-up\n"
    "  --headless  run the server without a window (also done, with a notice,\n"
    "              when there is no display)\n"
    "  --dir DIR   work in the data folder DIR: its pellumsrv.ini, and its\n"
    "              disk0.bin when no IMAGE is named\n"
    "  --version   program name and version\n"
    "  -h, --help  this text\n"
    "The installed program works in its data folder $XDG_DATA_HOME/pellumsrv\n"
    "or ~/.local/share/pellumsrv (made on the first start with the default\n"
    "files) unless --dir names another.\n"
    "Settings: pellumsrv.ini in the current folder, section [PELLUM]:\n"
    "  Port (0: chosen by the system), Bind (default 127.0.0.1), LogFile,\n"
    "  MaxConnections (default 64; more connections are refused).\n"
    "Exit status: 0 stopped, 1 could not listen, 2 bad usage.\n";

struct Options {
  bool headless = false;
  bool help = false;
  std::optional<std::filesystem::path> dir;
  QString image;
  QString error;
};

Options ParseOptions(int argc, char** argv) {
  Options o;
  bool haveImage = false;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (std::strcmp(a, "--headless") == 0) {
      o.headless = true;
    } else if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
      o.help = true;
    } else if (std::strcmp(a, "--dir") == 0 || std::strncmp(a, "--dir=", 6) == 0) {
      if (a[5] == '=') o.dir = std::filesystem::path(a + 6);
      else if (i + 1 < argc) o.dir = std::filesystem::path(argv[++i]);
      else if (o.error.isEmpty()) o.error = "--dir needs a value";
    } else if (a[0] == '-' && a[1] != '\0') {
      if (o.error.isEmpty()) o.error = QString("unknown option %1").arg(a);
    } else if (!haveImage) {
      o.image = QString::fromLocal8Bit(a);
      haveImage = true;
    } else if (o.error.isEmpty()) {
      o.error = QString("one disk image only; %1 is one too many").arg(a);
    }
  }
  return o;
}

void PrintNotice(const QString& text) {
  std::fprintf(stderr, "pellumsrv: %s\n", text.toLocal8Bit().constData());
  std::fflush(stderr);
}

int RunHeadless(int argc, char** argv, const Options& options) {
  QCoreApplication app(argc, argv);
  common::qt::CloseSignals stop;
  QObject::connect(&stop, &common::qt::CloseSignals::closeRequested, &app, &QCoreApplication::quit);
  pellum::FddServer server;
  QObject::connect(&server, &pellum::FddServer::noticeAdded, &server, PrintNotice);
  if (!server.Start(pellum::LoadServerSettings(pellum::kSettingsFile), options.image)) {
    server.Close();
    return 1;
  }
  std::printf("listening on %s\n", server.addressText().toLocal8Bit().constData());
  std::fflush(stdout);
  app.exec();
  server.Close();
  return 0;
}

// The data folder (from --dir, or the installed program's own): the image
// named on the command line is taken relative to where the program was
// started, then the folder becomes the current one, where the settings and
// the log are; without an image the folder's "disk0.bin" goes in. Run from
// the build without --dir, nothing changes. 0 to go on, else the exit status.
int EnterDataFolder(Options& options) {
  const common::DataFolderStart folder =
      common::StartInDataFolder("pellumsrv", options.dir, common::platform::ExecutablePath(), std::getenv);
  for (const std::string& note : folder.notes) PrintNotice(QString::fromStdString(note));
  if (!folder.error.empty()) {
    PrintNotice(QString::fromStdString(folder.error));
    return 2;
  }
  if (!options.dir && folder.dir == ".") return 0;
  std::error_code ec;
  if (!options.image.isEmpty())
    options.image = QString::fromStdString(std::filesystem::absolute(options.image.toStdString(), ec).string());
  if (std::filesystem::is_directory(folder.dir, ec)) std::filesystem::current_path(folder.dir, ec);
  else ec = std::make_error_code(std::errc::not_a_directory);
  if (ec) {
    PrintNotice(QString("cannot work in %1: %2")
                    .arg(QString::fromStdString(folder.dir.string()), QString::fromStdString(common::ErrnoReason(ec.value()))));
    return 2;
  }
  if (options.image.isEmpty() && std::filesystem::exists(pellum::kDefaultImage, ec)) options.image = pellum::kDefaultImage;
  return 0;
}

#ifdef PELLUM_WITH_WINDOW
bool Set(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

// No window system to show the window on, and no platform chosen for Qt.
bool NoDisplay() { return !Set("QT_QPA_PLATFORM") && !Set("DISPLAY") && !Set("WAYLAND_DISPLAY"); }

// While the window's application starts: Qt's own complaints about the
// display are kept, and its fatal one (which would abort the program) is
// replaced by a message that says what to do.
struct DisplayProbe {
  static inline QString reason;
  static void Handler(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type != QtFatalMsg) {
      if (reason.isEmpty()) reason = text;
      return;
    }
    std::fprintf(stderr,
                 "pellumsrv: no display could be opened for the window (%s)\n"
                 "pellumsrv: run it without a window: pellumsrv --headless [IMAGE]\n",
                 (reason.isEmpty() ? text : reason).toLocal8Bit().constData());
    std::fflush(stderr);
    std::_Exit(1);
  }
};

int RunWindow(int argc, char** argv, const Options& options) {
  const QtMessageHandler previous = qInstallMessageHandler(DisplayProbe::Handler);
  QApplication app(argc, argv);
  qInstallMessageHandler(previous);
  // The application's name, not a display name: the window system would
  // append that to every caption, the About box's included.
  QApplication::setApplicationName("Fdd Server");
  // The menu entry's name: the window system shows its icon for the window.
  QGuiApplication::setDesktopFileName(POCKET_DESKTOP_ID);
  // The same fonts on every machine: the ones the program carries.
  common::fonts::UseProgramFonts();
  common::qt::CloseSignals stop;
  QObject::connect(&stop, &common::qt::CloseSignals::closeRequested, &app, &QCoreApplication::quit);
  pellum::TMainForm form(options.image);
  form.show();
  const int code = app.exec();
  form.FormClose();
  return code;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  if (common::cli::AnswerVersion("pellumsrv", argc, argv)) return 0;
  common::qt::CloseSignals::BlockEarly();
  common::platform::IgnoreBrokenPipes();
  Options options = ParseOptions(argc, argv);
  if (!options.error.isEmpty()) {
    std::fprintf(stderr, "pellumsrv: %s\n%s", options.error.toLocal8Bit().constData(), kUsage);
    return 2;
  }
  if (options.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (const int status = EnterDataFolder(options); status != 0) return status;
  QCoreApplication::setApplicationName("pellumsrv");
#ifdef PELLUM_WITH_WINDOW
  if (!options.headless && NoDisplay()) {
    PrintNotice("no display found (DISPLAY and WAYLAND_DISPLAY are not set); running headless (--headless says so)");
  } else if (!options.headless) {
    return RunWindow(argc, argv, options);
  }
#else
  if (!options.headless) PrintNotice("built without the window; running headless");
#endif
  return RunHeadless(argc, argv, options);
}
