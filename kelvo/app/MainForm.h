// The main window, "FX-870P": the machine itself. A skinned borderless
// window (common/qt/SkinWindow) of the front panel's size (709 x 280, times
// the "Scale" setting) showing "face.bmp" with the LCD at (54, 36) and the
// keys pressed with the mouse or the PC keyboard.
//
// The window owns the machine and its timers: RunTimer (the 10 ms run slice),
// RefreshTimer (50 ms, the LCD) and SecTimer (1 s, the machine's clock).
// Its actions (keys and context menu): F3 the debugger, F4 the Comm. Window,
// F9 reset, F2 / Shift+F2 quick save and load, Ctrl+S / Ctrl+O save and
// load a state with a file dialog, Ctrl+Q close. Closing it, by any way, stops the timers and saves
// "register.bin" and "ram0.bin".
#pragma once

#include <QImage>
#include <QPointer>
#include <QTimer>

#include <filesystem>
#include <memory>

#include "common/qt/Messages.h"
#include "common/qt/SkinWindow.h"
#include "common/qt/StateActions.h"
#include "kelvo/shell/FrontPanel.h"
#include "kelvo/shell/LcdPicture.h"
#include "kelvo/core/Machine.h"

namespace kelvo::app {

using common::qt::MessageKind;
using common::qt::MessageSink;
using common::qt::PaintStats;

// Set in the environment, it keeps the message boxes away.
inline constexpr char kNoDialogsVariable[] = "KELVO_NO_DIALOGS";
// Boxes, and standard error as "kelvo: ...".
MessageSink DefaultMessageSink();

// Where the program's own skins and font are kept (Qt resources), for a
// folder that lacks them.
inline constexpr char kBuiltinFolder[] = ":/kelvo";

class TDebugForm;
class TCommForm;

struct MainFormOptions {
  // The folder the machine's files are read from and saved into.
  std::filesystem::path dir = ".";
  // Where load and save warnings go; empty: DefaultMessageSink().
  MessageSink messages;
  // False: the timers are never started and the caller runs the handlers
  // (tests that need the machine to move in exact steps).
  bool startTimers = true;
};

class TMainForm final : public common::qt::SkinWindow {
  Q_OBJECT

 public:
  explicit TMainForm(MainFormOptions options);
  ~TMainForm() override;

  // The debugger and serial windows that F3 and F4 show (either may be null).
  void SetWindows(TDebugForm* debug, TCommForm* comm);

  Machine& machine() { return *machine_; }
  // The save-state actions' yes/no question and file dialog (tests answer
  // them); by default the boxes and dialogs of common/qt/StateActions.
  void SetStateDialogs(common::qt::QuestionSink ask, common::qt::StateFileChooser choose) {
    stateAsk_ = std::move(ask);
    stateChooser_ = std::move(choose);
  }

 public slots:
  void OnRunTimer() override;
  void OnRefreshTimer();
  void OnSecTimer();

 protected:
  // Shown: the skins, then the machine started; closed: the Debug and Comm.
  // windows hidden, "register.bin" and "ram0.bin" saved.
  void FormShow() override;
  void CloseToolWindows() override;
  bool SaveMachine() override;
  // The PC keyboard holds one key at a time, with the key interrupt check
  // at every press (Esc holds the power key without waking the machine).
  void FormKeyDown(const QKeyEvent& event) override;
  void FormKeyUp() override;
  // The mouse presses panel keys, the minimize and close buttons (acting
  // when the button goes up, as the power key's wake does) and drags the
  // window off the keys; losing the focus lets go of both keys.
  void FormMouseDown(QPoint p) override;
  void FormMouseMove(QPoint p) override;
  void FormMouseUp() override;
  void FormDeactivate() override;
  // The tools (MainFormTools.cpp): typing through the core's table, the
  // clock at other speeds, the keyboard help and tooltips, and a dropped
  // file sent through the Comm. Window.
  std::optional<common::CharKeys> TypedKeys(char32_t c) const override;
  void TypeKey(common::TypedKey key, bool press) override;
  void OnMachineSecond() override;
  std::vector<common::qt::KeyHelpRow> KeyboardHelpRows() const override;
  QString KeyTip(QPoint panel) const override;
  bool AcceptsDrops() const override { return true; }
  void DropFile(const QString& path) override;

 private:
  void FormCreate();
  void SetUpTools();
  void FormKeyPress(const QString& text);

  void LoadFiles();
  // The save-state actions' view of this window (MainFormState.cpp).
  common::qt::StateHooks StateHooks();
  void ShowLcdChanges();
  void ReleaseMouseKeyAt(int x, int y);
  void MoveKeyFace(const PanelKey& key, int from, int to);
  void DrawKeyFrame(const PanelKey& key, bool pressed);

  MainFormOptions options_;
  common::qt::QuestionSink stateAsk_ = common::qt::DefaultQuestionSink("kelvo", kNoDialogsVariable);
  common::qt::StateFileChooser stateChooser_ = common::qt::DefaultStateFileChooser();
  std::unique_ptr<Machine> machine_;
  LcdPicture lcdPicture_;
  // "keys.bmp" with white made transparent.
  QImage keyFrames_;
  // Null once the windows are gone, whatever the order of destruction.
  QPointer<TDebugForm> debug_;
  QPointer<TCommForm> comm_;
  QTimer refreshTimer_;
  QTimer secTimer_;
};

}  // namespace kelvo::app
