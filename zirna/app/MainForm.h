// The main window, "ZIRNA": the machine itself. A skinned borderless window
// (common/qt/SkinWindow) of the front panel's size (745 x 700, times the
// "Scale" setting) showing "face.bmp" with the LCD drawn at (70, 110) and
// the watch at (255, 237); keys are pressed on it with the mouse or the PC
// keyboard. The back buffer is FaceBitmap.
//
// The window owns the machine, the run control and four timers: RunTimer
// (the run loop), RefreshTimer (32 ms, the LCD), CursorTimer (400 ms, the
// cursor's blink) and WatchTimer (167 ms, the watch). Its actions (keys and
// context menu): F3 the debugger, F2 / Shift+F2 quick save and load,
// Ctrl+S / Ctrl+O save and load a state with a file dialog, Ctrl+Q close. Closing it, by any way,
// stops the timers and saves "ram.bin".
#pragma once

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>

#include "common/qt/SkinWindow.h"
#include "common/qt/StateActions.h"
#include "zirna/shell/Display.h"
#include "zirna/core/Images.h"
#include "zirna/core/RunLoop.h"

namespace zirna::app {

class TDebugForm;

// Where the program's messages go: every one is a warning about a file
// that failed to load or to save. Tests pass a sink that collects them.
using MessageSink = std::function<void(QWidget* parent, const QString& text)>;

// Set in the environment, it keeps the message boxes away.
inline constexpr char kNoDialogsVariable[] = "ZIRNA_NO_DIALOGS";
// Boxes, and standard error as "zirna: ...".
MessageSink DefaultMessageSink();

struct MainFormOptions {
  // The folder the machine's files are read from and "ram.bin" saved into.
  std::filesystem::path dir = ".";
  // Where load and save warnings go; empty: DefaultMessageSink().
  MessageSink messages;
  // False: the timers never start and the caller runs the handlers itself
  // (tests that move the machine in exact ticks).
  bool startTimers = true;
  // The watch's clock; empty: the PC's local date and time.
  std::function<WatchTime()> clock;
};

// Where the program's own skins are kept (Qt resources), for a folder that
// lacks them.
inline constexpr char kBuiltinFolder[] = ":/zirna";

class TMainForm final : public common::qt::SkinWindow {
  Q_OBJECT

 public:
  explicit TMainForm(MainFormOptions options);
  ~TMainForm() override;

  // The debugger window that F3 and the run loop's stops show (may be null).
  void SetDebugForm(TDebugForm* debug);

  Machine& machine() { return *machine_; }
  // The save-state actions' yes/no question and file dialog (tests answer
  // them); by default the boxes and dialogs of common/qt/StateActions.
  void SetStateDialogs(common::qt::QuestionSink ask, common::qt::StateFileChooser choose) {
    stateAsk_ = std::move(ask);
    stateChooser_ = std::move(choose);
  }
  RunControl& run() { return run_; }
  const Settings& settings() const { return settings_; }
  DisplayState& display() { return *display_; }
  const QImage& FaceBitmap() const { return BackBuffer(); }

 public slots:
  void OnRunTimer() override;
  void OnRefreshTimer();
  void OnCursorTimer();
  void OnWatchTimer();

 protected:
  void FormShow() override;
  void FormPaint() override;
  void CloseToolWindows() override;
  bool SaveMachine() override;
  // The mouse presses panel keys (HALT and OFF act when the button goes up)
  // and drags the window off the keys.
  void FormMouseDown(QPoint p) override;
  void FormMouseMove(QPoint p) override;
  void FormMouseUp() override;
  // PC keys and typed characters (Cyrillic letters, the machine's shift)
  // hold one key; losing the focus lets go of both keys.
  void FormKeyDown(const QKeyEvent& event) override;
  void FormKeyUp() override;
  void FormDeactivate() override;
  // The tools (MainFormTools.cpp): typing through the core's table (with
  // the Latin letter map when it is on), the keyboard help and tooltips,
  // and a dropped text file typed in.
  std::optional<common::CharKeys> TypedKeys(char32_t c) const override;
  void TypeKey(common::TypedKey key, bool press) override;
  std::vector<common::qt::KeyHelpRow> KeyboardHelpRows() const override;
  QString KeyTip(QPoint panel) const override;
  bool AcceptsDrops() const override { return true; }
  void DropFile(const QString& path) override;

 public:
  // The Latin letter map ("LatinMap" in zirna.ini, Ctrl+L): Latin letters
  // typed on the PC or pasted type the Cyrillic letters they stand for.
  bool LatinMap() const { return latinMap_; }
  void SetLatinMap(bool on);

 private:
  void FormCreate();
  void SetUpTools();
  // A character typed on the PC keyboard, through the Latin letter map when it is on.
  char32_t PcCharacter(char32_t c) const;
  void ShowDebugWindow();
  // The save-state actions' view of this window (MainFormState.cpp).
  common::qt::StateHooks StateHooks();
  void UpdatePanel(const Rect& panelRect);

  MainFormOptions options_;
  common::qt::QuestionSink stateAsk_ = common::qt::DefaultQuestionSink("zirna", kNoDialogsVariable);
  common::qt::StateFileChooser stateChooser_ = common::qt::DefaultStateFileChooser();
  std::unique_ptr<Machine> machine_;
  std::unique_ptr<DisplayState> display_;
  RunControl run_;
  Settings settings_;
  ImageLoad load_;
  QPointer<TDebugForm> debug_;
  QTimer refreshTimer_;
  QTimer cursorTimer_;
  QTimer watchTimer_;
  bool latinMap_ = false;
};

}  // namespace zirna::app
