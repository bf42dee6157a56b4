// The skinned main window both emulators are drawn in: a borderless window
// of the front panel's size times the "Scale" setting (1 to 4), centred on
// the screen, whose every pixel comes from a back buffer of panel pixels
// (drawn magnified, only where something changed). A press off the keys
// drags it; right-click (or the keyboard's menu key) opens a menu of the
// window's actions, each with the PC key that runs it.
//
// The window owns the run timer (10 ms after the previous tick returned, so
// ticks never overlap) and the program's other timers, and runs the close
// sequence exactly once, on every way of closing: the window system's close,
// the program's own close key or action, Ctrl+C, SIGTERM or SIGHUP (through
// CloseSignals and RunMainWindow), and the destruction of a window that was
// shown. The close sequence stops the timers and the machine and saves;
// SaveFailed() then tells the program to end with a failure status.
//
// A program's TMainForm derives from it and keeps only what is its own: its
// machine, its drawing, its keys and its files.
#pragma once

#include <QApplication>
#include <QImage>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "common/qt/Messages.h"
#include "common/run_control.h"
#include "common/typing.h"

class QKeyEvent;
class QLabel;
class QMenu;

namespace common::qt {

class CloseSignals;

// One of the window's actions: its name in the context menu, the PC key that
// runs it (0: the menu only) with the modifiers it needs (others may be held
// too), and what it does.
struct WindowAction {
  QString name;
  int key = 0;
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
  std::function<void()> run;
};

// One PC key of a window's key table: the Qt key and what it stands for.
template <class Key>
struct QtKey {
  int qtKey;
  Key key;
};

// One line of the keyboard help: a PC key (or typed character) and what it
// does on the machine.
struct KeyHelpRow {
  QString pcKey;
  QString machineKey;
};

// What the window repainted, for the CPU-usage benchmark and the tests.
struct PaintStats {
  std::uint64_t paints = 0;
  std::uint64_t pixels = 0;  // window pixels repainted, summed
};

class SkinWindow : public QWidget {
  Q_OBJECT

 public:
  ~SkinWindow() override;

  int Scale() const { return scale_; }
  // The whole window's picture in panel pixels.
  const QImage& BackBuffer() const { return backBuffer_; }
  const PaintStats& Paints() const { return paintStats_; }
  bool IsClosed() const { return closed_; }
  // The close sequence ran and a save failed.
  bool SaveFailed() const { return saveFailed_; }
  bool TimersActive() const;

  const std::vector<WindowAction>& Actions() const { return actions_; }
  // The menu right-click shows: every action with its key.
  QMenu* ContextMenu();
  // Runs the action of that name (as its menu entry does); false when none.
  bool TriggerAction(const QString& name);

  // Moves another of the program's windows beside this one, leaving the
  // machine's display in view (see PlaceBeside).
  void PlaceToolWindow(QWidget* tool) const;

  // ---- the tools every emulator window has (SkinWindowTools.cpp) ----
  // Types text into the machine as key presses (common/typing.h), through
  // the program's TypedKeys and TypeKey, timed in machine time; what the
  // machine cannot type is skipped and named in the status line.
  void TypeText(const QString& text);
  void StopTyping();
  bool Typing() const { return typist_.Active(); }
  const common::Typist& Typist() const { return typist_; }
  // Speed and pause (common/run_control.h); the status line shows a speed
  // other than 1x and the pause.
  void SetSpeed(RunSpeed speed);
  void SetPaused(bool paused);
  const SpeedControl& Speed() const { return speed_; }
  // Saves the LCD (at the window's scale) or the whole window into the data
  // folder as "screenshot-YYYYMMDD-HHMMSS.png" or "window-...png" and says
  // where in the status line; the file's path, or empty when it failed
  // (with a warning).
  QString SaveScreenshot(bool wholeWindow);
  // The status line in the window's corner (empty: hidden).
  QString StatusText() const;
  // Every PC key and what it does, then every action with its key: the
  // keyboard help's text (generated from the program's tables).
  QString KeyboardHelpText() const;
  QWidget* KeyboardHelpWindow() const { return help_; }
  // The tooltip of the panel point: a key's code and its PC key.
  QString KeyTipAt(QPoint panel) const { return KeyTip(panel); }

 public slots:
  // One tick of the run timer: the program's run slice.
  virtual void OnRunTimer() = 0;
  // One event of the run timer as the timer runs it: the typed keys due,
  // then as many ticks as the speed says (none while paused).
  void RunTimerTick();

 signals:
  // A press off the keys handed the window to the window system to move.
  void dragStarted();
  // The close sequence has run: the machine is saved.
  void closed();

 protected:
  // title: the window's caption; blank: the back buffer's colour where no
  // skin is drawn; messages: where warnings go.
  SkinWindow(const QString& title, QRgb blank, MessageSink messages);

  // Sizes the window to the panel times scale (clamped to 1-4), makes the
  // back buffer, and centres the window on the screen.
  void SetPanel(QSize panelSize, int scale);
  QImage& Buffer() { return backBuffer_; }
  // The machine's display on the panel, which other windows leave in view.
  void SetDisplayRect(const QRect& panelRect) { displayRect_ = panelRect; }
  // Repaints the window over a rectangle of panel pixels.
  void UpdatePanel(const QRect& panelRect);
  // The panel pixel under a window position.
  QPoint ToPanel(QPointF windowPos) const;
  // Lets the window system move the borderless window with the mouse.
  void StartDrag();

  void Warn(const QString& text);
  // A skin file of dir: the picture, or, when it is missing or no picture,
  // the load warning ("Failed to load the file NAME"), then the program's
  // own copy from builtinFolder (a resource folder such as ":/kelvo") and a
  // line that says so. Null only when neither can be had.
  QImage LoadSkin(const std::filesystem::path& dir, const char* name, const QString& builtinFolder);

  void AddAction(WindowAction action);
  // Paste (Ctrl+V), the speeds (F10, Shift+F10), pause (F11), the
  // screenshots (F12, Shift+F12) and the keyboard help (F1); screenshots
  // go into dataDir.
  void AddToolActions(const std::filesystem::path& dataDir);
  // The hold, release and Enter times of typed keys (the "Typing" settings).
  void SetTypingTimes(const common::TypingTimes& times) { typingTimes_ = times; }
  // Shows a message in the status line for a few seconds.
  void ShowStatusMessage(const QString& text);

  // The program's parts of typing and help. TypedKeys: the machine's
  // table (nothing: the character cannot be typed); TypeKey: a typed key
  // goes down or up (through the core's PressKey/ReleaseKey with
  // KeySource::Text). OnMachineSecond: the machine's one-second clock while
  // it follows the ticks run (speeds other than 1x). KeyboardHelpRows: every
  // PC key and what it does; KeyTip: the tooltip of a panel point.
  virtual std::optional<common::CharKeys> TypedKeys(char32_t) const { return std::nullopt; }
  virtual void TypeKey(common::TypedKey, bool) {}
  virtual void OnMachineSecond() {}
  virtual std::vector<KeyHelpRow> KeyboardHelpRows() const { return {}; }
  virtual QString KeyTip(QPoint) const { return {}; }
  // A file dropped on the window; false: the window takes no drops.
  virtual bool AcceptsDrops() const { return false; }
  virtual void DropFile(const QString&) {}
  // A key press that runs an action: true when it did.
  bool RunActionKey(int key, Qt::KeyboardModifiers modifiers);

  // The run control the window stops at close; the window's ticks are
  // bounded by host time, and the first tick that is cut gives the notice
  // that the machine runs slower than set.
  void SetRunControl(RunControl* run);
  // The program's other timers, started and stopped with the run timer.
  void AddTimer(QTimer& timer, int intervalMs, std::function<void()> onTimeout);
  void StartTimers();

  // Derived windows call this from their destructor: a window that was
  // shown and not closed runs the close sequence (the program ended
  // without closing it).
  void CloseAtDestruction();

  // The program's own parts of showing and closing. FormShow runs once, at
  // the first show; CloseToolWindows hides the program's other windows
  // before the machine is stopped; SaveMachine saves and warns, and returns
  // false when a save failed.
  virtual void FormShow() = 0;
  virtual void CloseToolWindows() {}
  virtual bool SaveMachine() = 0;
  // Brings the back buffer up to date before it is painted.
  virtual void FormPaint() {}

  // The window's mouse and key events, as the programs handle them: the
  // left button in panel pixels (the right one opens the menu), a key press
  // that no action took, the real release of a key (an auto-repeated one
  // keeps the key held), and the window losing the focus.
  virtual void FormMouseDown(QPoint panel) = 0;
  virtual void FormMouseMove(QPoint panel) = 0;
  virtual void FormMouseUp() = 0;
  virtual void FormKeyDown(const QKeyEvent& event) = 0;
  virtual void FormKeyUp() = 0;
  virtual void FormDeactivate() = 0;

  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void CloseSequence();
  void InitTools();
  TickEnd ToolTick();
  void ApplyTypedKey(common::TypedKey key, bool press);
  void UpdateStatus();
  void ShowKeyboardHelp();

  MessageSink messages_;
  QRgb blank_;
  int scale_ = 1;
  QImage backBuffer_;
  QRect displayRect_;
  std::vector<WindowAction> actions_;
  QMenu* menu_ = nullptr;
  RunControl* run_ = nullptr;
  QTimer runTimer_;
  std::vector<QTimer*> timers_;
  bool shown_ = false;
  bool running_ = false;
  bool closed_ = false;
  bool saveFailed_ = false;
  PaintStats paintStats_;
  // The tools.
  SpeedControl speed_;
  common::Typist typist_;
  common::TypingTimes typingTimes_;
  std::int64_t typingMs_ = 0;  // machine time of the ticks run, for typing
  std::filesystem::path dataDir_ = ".";
  QLabel* status_ = nullptr;
  QString message_;
  QTimer messageTimer_;
  QWidget* help_ = nullptr;
};

// Where a window of frame goes beside the main window main (both in screen
// coordinates) within the screen area: right of main, else left, below or
// above, whichever first fits the area without covering main; else, of those
// places moved into the area, one that leaves keepClear (the display) in
// view and covers the least of main.
QPoint PlaceBeside(const QRect& main, const QRect& frame, const QRect& area, const QRect& keepClear);

// The text of the notice that the machine runs slower than set.
QString SlowMachineNotice();

// The application of a desktop program: blocks the close signals before the
// application starts any thread (CloseSignals::BlockEarly), then names the
// program. The name goes to the desktop (the window class that task bars
// group by) and heads the warning boxes; it is not a display name, which
// the window system would append to every caption.
class EarlyBlock {
 protected:
  EarlyBlock();
};
class DesktopApplication final : private EarlyBlock, public QApplication {
 public:
  DesktopApplication(int& argc, char** argv, const char* name);
};

// Ends the start-up warning box showing when a close signal arrives, and
// keeps the later messages off boxes (call before the windows are made).
void DismissBoxesOnSignal(CloseSignals& closer, const char* noDialogs);

// Shows the program's main window and runs the program until it closes: a
// close signal closes the window (also one that came while a start-up
// warning was open), and the window's close ends the event loop. Returns the
// program's exit status: 1 when the close sequence could not save, else
// what the event loop returned.
int RunMainWindow(SkinWindow& window, CloseSignals& closer);

}  // namespace common::qt
