// zirna: the desktop program. Starts the machine from the files in its
// folder (the current folder, or --dir DIR): "zirna.ini", "rom.bin",
// "ram.bin", "face.bmp" and "digits.bmp"; saves "ram.bin" there when it
// closes, whichever way it is closed.
#include <QApplication>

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
#include "zirna/app/DebugForm.h"
#include "zirna/app/MainForm.h"

namespace {

constexpr const char* kUsage =
    "usage: zirna [--dir DIR]\n"
    "\n"
    "The Zirna pocket computer. Its files are read from DIR (default: the\n"
    "current folder; for the installed program its data folder\n"
    "$XDG_DATA_HOME/zirna or ~/.local/share/zirna, made on the first start with\n"
    "the default files) and \"ram.bin\" is saved there when the program closes.\n"
    "Click the keys on the front panel or type on the PC keyboard; drag the\n"
    "window by any place off the keys. The HALT key puts the machine into halt\n"
    "mode when released, the OFF key closes the program. F3 opens the debugger\n"
    "window. Ctrl+Q, Ctrl+C, SIGTERM or SIGHUP close the program and save, as\n"
    "OFF does; right-click the window for a menu of these actions. The exit\n"
    "status is 1 when \"ram.bin\" could not be saved.\n"
    "\n"
    "  --version  print the program's name and version\n";

// 0 to go on, -1 to end successfully, otherwise the exit status.
int ParseArguments(const QStringList& args, std::filesystem::path& dir) {
  std::vector<std::string> words;
  for (int i = 1; i < args.size(); ++i) words.push_back(args[i].toStdString());
  using common::cli::OptionDef;
  common::cli::ArgReader reader(words, {{"-h", OptionDef::kFlag, "--help"}, {"--dir", OptionDef::kValue}});
  std::optional<std::filesystem::path> dirOption;
  while (!reader.Done()) {
    const common::cli::Arg a = reader.Next();
    if (a.kind == common::cli::Arg::kError) return common::cli::UsageError("zirna", a.text, kUsage);
    if (a.kind == common::cli::Arg::kPlain) return common::cli::UsageError("zirna", "unexpected argument " + a.text, kUsage);
    if (a.name == "-h") {
      std::fputs(kUsage, stdout);
      return -1;
    }
    dirOption = *a.value;
  }
  const common::DataFolderStart folder =
      common::StartInDataFolder("zirna", dirOption, common::platform::ExecutablePath(), std::getenv);
  for (const std::string& note : folder.notes) std::fprintf(stderr, "zirna: %s\n", note.c_str());
  if (!folder.error.empty()) {
    std::fprintf(stderr, "zirna: %s\n", folder.error.c_str());
    return 2;
  }
  dir = folder.dir;
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) {
    std::fprintf(stderr, "zirna: %s is not a folder\n", dir.string().c_str());
    return 2;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (common::cli::AnswerVersion("zirna", argc, argv)) return 0;
  // The windows are called exactly by their captions; the program's name
  // heads the warning boxes.
  common::qt::DesktopApplication app(argc, argv, "Elektronika Zirna Emulator");
  // The menu entry's name: the window system shows its icon for the window.
  QGuiApplication::setDesktopFileName(POCKET_DESKTOP_ID);
  // The same fonts on every machine: the ones the program carries.
  common::fonts::UseProgramFonts();
  // The main window's close ends the program, whatever other window is open.
  QApplication::setQuitOnLastWindowClosed(false);

  std::filesystem::path dir = ".";
  if (const int status = ParseArguments(QApplication::arguments(), dir); status != 0) return status < 0 ? 0 : status;

  common::qt::CloseSignals closer;
  common::qt::DismissBoxesOnSignal(closer, zirna::app::kNoDialogsVariable);
  zirna::app::MainFormOptions options;
  options.dir = dir;
  zirna::app::TMainForm mainForm(options);
  zirna::app::TDebugForm debugForm(mainForm.machine(), mainForm.run(), dir);
  mainForm.SetDebugForm(&debugForm);
  return common::qt::RunMainWindow(mainForm, closer);
}
