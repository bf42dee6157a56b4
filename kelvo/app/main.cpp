// kelvo: the FX-870P desktop program. Starts the machine from the files in
// its folder (the current folder, or --dir DIR): "charset.bin",
// "register.bin", "rom0.bin", "rom1.bin", "ram0.bin", "face.bmp",
// "keys.bmp" and "kelvo.ini", and saves "register.bin" and "ram0.bin" back
// into the same folder when it closes.
#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/cli.h"
#include "common/data_folder.h"
#include "common/fonts/ProgramFonts.h"
#include "common/platform/Platform.h"
#include "common/qt/CloseSignals.h"
#include "common/qt/Messages.h"
#include "common/qt/SkinWindow.h"
#include "kelvo/app/CommForm.h"
#include "kelvo/app/DebugForm.h"
#include "kelvo/app/MainForm.h"

namespace {

constexpr const char* kUsage =
    "usage: kelvo [--dir DIR] [--stats]\n"
    "\n"
    "The FX-870P machine. Its files are read from and saved into DIR (default:\n"
    "the current folder; for the installed program its data folder\n"
    "$XDG_DATA_HOME/kelvo or ~/.local/share/kelvo, made on the first start with\n"
    "the default files). Keys: the PC keyboard types on the machine; F3 opens\n"
    "the debugger window, F4 the serial transfer window, F9 resets the machine.\n"
    "Ctrl+Q, the close button, Ctrl+C, SIGTERM or SIGHUP close the program and\n"
    "save the machine; right-click the window for a menu of these actions. The\n"
    "exit status is 1 when the machine could not be saved.\n"
    "\n"
    "  --stats   at the end, print how much of the window was repainted and how\n"
    "            many processor cycles ran in how many seconds\n"
    "  --version print the program's name and version\n";

struct Arguments {
  std::filesystem::path dir;
  bool stats = false;
};

// Returns 0 to go on, otherwise the exit status.
int ParseArguments(const QStringList& args, Arguments& out) {
  std::vector<std::string> words;
  for (int i = 1; i < args.size(); ++i) words.push_back(args[i].toStdString());
  using common::cli::OptionDef;
  common::cli::ArgReader reader(words, {{"-h", OptionDef::kFlag, "--help"}, {"--stats"}, {"--dir", OptionDef::kValue}});
  std::optional<std::filesystem::path> dirOption;
  while (!reader.Done()) {
    const common::cli::Arg a = reader.Next();
    if (a.kind == common::cli::Arg::kError) return common::cli::UsageError("kelvo", a.text, kUsage);
    if (a.kind == common::cli::Arg::kPlain) return common::cli::UsageError("kelvo", "unexpected argument " + a.text, kUsage);
    if (a.name == "-h") {
      std::fputs(kUsage, stdout);
      return -1;
    }
    if (a.name == "--stats") out.stats = true;
    else dirOption = *a.value;
  }
  const common::DataFolderStart folder =
      common::StartInDataFolder("kelvo", dirOption, common::platform::ExecutablePath(), std::getenv);
  for (const std::string& note : folder.notes) std::fprintf(stderr, "kelvo: %s\n", note.c_str());
  if (!folder.error.empty()) {
    std::fprintf(stderr, "kelvo: %s\n", folder.error.c_str());
    return 2;
  }
  out.dir = folder.dir;
  std::error_code ec;
  if (!std::filesystem::is_directory(out.dir, ec)) {
    std::fprintf(stderr, "kelvo: %s is not a folder\n", out.dir.string().c_str());
    return 2;
  }
  out.dir = std::filesystem::absolute(out.dir, ec);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (common::cli::AnswerVersion("kelvo", argc, argv)) return 0;
  // The windows are called exactly by their captions; the program's name
  // heads the warning boxes.
  common::qt::DesktopApplication app(argc, argv, "Casio Kelvo Emulator");
  // The menu entry's name: the window system shows its icon for the window.
  QGuiApplication::setDesktopFileName(POCKET_DESKTOP_ID);
  // The same fonts on every machine: the ones the program carries.
  common::fonts::UseProgramFonts();

  Arguments args;
  if (const int status = ParseArguments(QApplication::arguments(), args); status != 0) return status < 0 ? 0 : status;

  common::qt::CloseSignals closer;
  common::qt::DismissBoxesOnSignal(closer, kelvo::app::kNoDialogsVariable);
  const kelvo::app::MessageSink messages = kelvo::app::DefaultMessageSink();
  kelvo::app::TMainForm mainForm({args.dir, messages, true});
  kelvo::app::TDebugForm debugForm(mainForm.machine(), args.dir);
  kelvo::app::TCommForm commForm(mainForm.machine().line, args.dir, messages, &mainForm);
  mainForm.SetWindows(&debugForm, &commForm);

  QElapsedTimer clock;
  clock.start();
  const int status = common::qt::RunMainWindow(mainForm, closer);
  if (args.stats) {
    const kelvo::app::PaintStats& p = mainForm.Paints();
    std::fprintf(stderr, "kelvo: stats paints=%llu pixels=%llu window=%d cycles=%llu seconds=%.3f\n",
                 static_cast<unsigned long long>(p.paints), static_cast<unsigned long long>(p.pixels),
                 mainForm.width() * mainForm.height(),
                 static_cast<unsigned long long>(mainForm.machine().run.cyclesRun), clock.elapsed() / 1000.0);
  }
  return status;
}
