/*
 * Builds the four save-state window actions from one shared set of hooks. Quick save and quick
 * load use a fixed slot file in the data folder, while the dialog versions hold the machine still,
 * ask for a file, then save to it or load from it. A save reports only the warning that
 * WriteStateFile returns. A load reads the file and tries it once without accepting other ROMs; if
 * that fails only because of other ROMs, it asks the user and tries again only on yes. The default
 * question and file-chooser hooks are built here too.
 */
#include "common/qt/StateActions.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace common::qt {
namespace {

// Holds the machine still while it lives (the run timer keeps firing while
// a dialog is open), then puts the stop flag back as it was.
class HeldStill {
 public:
  // A null run makes the guard do nothing; was_ keeps the earlier flag, so a hold inside another
  // hold restores true rather than false.
  explicit HeldStill(RunControl* run) : run_(run), was_(run && run->StopFlag) {
    if (run_) run_->StopFlag = true;
  }
  ~HeldStill() {
    if (run_) run_->StopFlag = was_;
  }
  HeldStill(const HeldStill&) = delete;
  HeldStill& operator=(const HeldStill&) = delete;

 private:
  RunControl* run_;
  bool was_;
};

void SaveTo(const StateHooks& h, const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  if (const auto warning = WriteStateFile(path, bytes)) h.warn(QString::fromStdString(*warning));
}

void LoadFrom(QWidget* window, const StateHooks& h, const std::filesystem::path& path) {
  const StateFileRead read = ReadStateFile(path);
  if (!read.ok()) {
    h.warn(QString::fromStdString(read.error));
    return;
  }
  // The first try refuses a state of other ROM images; the user is asked only when that is the
  // sole reason it failed, and a no returns quietly with no warning.
  StateLoad load = h.load(read.bytes, false);
  if (!load.loaded && load.otherRoms) {
    if (!h.ask(window, QString(kStateOtherRoms) + ".\nLoad it all the same?")) return;
    load = h.load(read.bytes, true);
  }
  if (!load.loaded) {
    h.warn(QString::fromStdString(load.message));
    return;
  }
  // Runs only after a successful load, so a failed load never triggers a redraw.
  h.loaded();
}

std::filesystem::path PathOf(const QString& file) { return std::filesystem::path(file.toStdString()); }

}  // namespace

QuestionSink DefaultQuestionSink(const char* program, const char* noDialogs) {
  return [program = std::string(program), noDialogs = std::string(noDialogs)](QWidget* parent,
                                                                              const QString& question) {
    const QString platform = QGuiApplication::platformName();
    // Someone can answer only when the named variable is unset and the platform is not offscreen
    // or minimal; otherwise the question goes to standard error and the answer is no.
    const bool someone = std::getenv(noDialogs.c_str()) == nullptr && platform != QLatin1String("offscreen") &&
                         platform != QLatin1String("minimal");
    if (!someone) {
      std::fprintf(stderr, "%s: %s (no)\n", program.c_str(), question.toLocal8Bit().constData());
      return false;
    }
    // No is the default button, and any result other than Yes counts as no.
    return QMessageBox::question(parent, QGuiApplication::applicationDisplayName(), question,
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
  };
}

StateFileChooser DefaultStateFileChooser() {
  return [](QWidget* parent, bool forWriting, const QString& folder) {
    const QString filter = QStringLiteral("State files (*.state);;All files (*)");
    return forWriting ? QFileDialog::getSaveFileName(parent, QStringLiteral("Save state"), folder, filter)
                      : QFileDialog::getOpenFileName(parent, QStringLiteral("Load state"), folder, filter);
  };
}

std::vector<WindowAction> StateActions(QWidget* window, StateHooks hooks) {
  // One shared copy of the hooks is captured by all four actions and lives as long as any of them.
  auto h = std::make_shared<const StateHooks>(std::move(hooks));
  const std::filesystem::path quick = h->dataDir / kQuickStateFile;
  const QString folder = QString::fromStdString(h->dataDir.string());
  return {
      {QStringLiteral("Quick save"), Qt::Key_F2, Qt::NoModifier, [h, quick] { SaveTo(*h, quick, h->save()); }},
      {QStringLiteral("Quick load"), Qt::Key_F2, Qt::ShiftModifier,
       [window, h, quick] { LoadFrom(window, *h, quick); }},
      {QString::fromUtf8("Save state\u2026"), Qt::Key_S, Qt::ControlModifier,
       [window, h, folder] {
         // The snapshot is taken before the dialog opens, so it is the machine at the key press; a
         // cancelled dialog just discards it.
         const HeldStill still(h->run);
         const std::vector<std::uint8_t> bytes = h->save();
         const QString file = h->choose(window, true, folder);
         if (!file.isEmpty()) SaveTo(*h, PathOf(file), bytes);
       }},
      {QString::fromUtf8("Load state\u2026"), Qt::Key_O, Qt::ControlModifier,
       [window, h, folder] {
         // The guard lasts until after LoadFrom returns, so the machine stays still through the
         // question about other ROMs as well.
         const HeldStill still(h->run);
         const QString file = h->choose(window, false, folder);
         if (!file.isEmpty()) LoadFrom(window, *h, PathOf(file));
       }},
  };
}

}  // namespace common::qt
