/*
 * Implements the skinned window. A single-shot run timer drives the machine, and paint events copy
 * the back buffer magnified. Mouse and key events are turned into panel coordinates and handed,
 * after the action table has had its chance, to the derived form's virtual methods. Every way of
 * closing funnels into CloseSequence, which runs once: it stops typing, tool windows, the machine
 * and timers, then saves and emits closed. RunMainWindow connects CloseSignals to the window's
 * close, and the window's closed signal to the event loop's quit.
 */
#include "common/qt/SkinWindow.h"

#include <bit>

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QToolTip>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cmath>

#include "common/qt/CloseSignals.h"
#include "common/qt/ScaledBlit.h"

namespace common::qt {
namespace {

// Upper limit of SetPanel's clamp: scale 0 becomes 1 and scale 9 becomes 4.
constexpr int kMaxScale = 4;

// "Name<tab>Key": the menu shows the key in its shortcut column. The key is
// only shown, not bound: the window's key handler runs the actions.
QString MenuText(const WindowAction& a) {
  if (a.key == 0) return a.name;
  // Modifier flags and key are OR-ed into the single int QKeySequence takes, so the shortcut
  // column shows the whole combination, such as Shift+F12.
  return a.name + '\t' + QKeySequence(static_cast<int>(a.modifiers) | a.key).toString(QKeySequence::NativeText);
}

}  // namespace

SkinWindow::SkinWindow(const QString& title, QRgb blank, MessageSink messages)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), messages_(std::move(messages)), blank_(blank) {
  setWindowTitle(title);
  // Every pixel comes from the back buffer: the system never erases it.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::StrongFocus);
  // Single-shot, and restarted at the end of RunTimerTick, so the interval is measured from when a
  // tick returned and slow ticks never queue up.
  runTimer_.setSingleShot(true);
  runTimer_.setTimerType(Qt::PreciseTimer);
  runTimer_.setInterval(kTickMilliseconds);
  connect(&runTimer_, &QTimer::timeout, this, &SkinWindow::RunTimerTick);
  InitTools();
}

SkinWindow::~SkinWindow() = default;

void SkinWindow::SetPanel(QSize panelSize, int scale) {
  scale_ = std::clamp(scale, 1, kMaxScale);
  backBuffer_ = QImage(panelSize, QImage::Format_RGB32);
  backBuffer_.fill(blank_);
  setFixedSize(panelSize * scale_);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

void SkinWindow::UpdatePanel(const QRect& panelRect) {
  // Panel (10,5) of size 4x2 at scale 3 repaints window (30,15) of size 12x6.
  update(QRect(panelRect.topLeft() * scale_, panelRect.size() * scale_));
}

QPoint SkinWindow::ToPanel(QPointF windowPos) const {
  // This uses floor, not truncation: window x -1 at scale 2 gives panel -1, so positions left of
  // or above the window do not fold onto pixel 0.
  return QPoint(static_cast<int>(std::floor(windowPos.x() / scale_)),
                static_cast<int>(std::floor(windowPos.y() / scale_)));
}

void SkinWindow::StartDrag() {
  if (QWindow* w = windowHandle()) w->startSystemMove();
  emit dragStarted();
}

void SkinWindow::Warn(const QString& text) { messages_(this, MessageKind::Warning, text); }

QImage SkinWindow::LoadSkin(const std::filesystem::path& dir, const char* name, const QString& builtinFolder) {
  QImage image;
  const QString path = QString::fromStdString((dir / name).string());
  if (QFileInfo(path).isFile() && image.load(path)) return image;
  Warn(QString("Failed to load the file ") + name);
  // If the built-in copy fails too, the null image is returned and only the first warning has been
  // given.
  if (image.load(builtinFolder + '/' + name)) Warn(QString("Using the built-in ") + name + " instead");
  return image;
}

// ---------------------------------------------------------------------------
// Actions and the context menu.

void SkinWindow::AddAction(WindowAction action) {
  actions_.push_back(std::move(action));
  delete menu_;  // built again with the new entry when next shown
  menu_ = nullptr;
}

// Of the actions on a key, the one that needs the most of the modifiers held
// runs (Shift+F2 is not F2's action when both exist).
bool SkinWindow::RunActionKey(int key, Qt::KeyboardModifiers modifiers) {
  const WindowAction* best = nullptr;
  for (const WindowAction& a : actions_) {
    // Every modifier the action needs must be held; extra ones are allowed, so Ctrl+Shift+V still
    // matches the Ctrl+V action.
    if (a.key == 0 || a.key != key || (modifiers & a.modifiers) != a.modifiers) continue;
    // The most modifier bits wins. With Shift and F10 held, both Next Speed (no modifier) and Real
    // Time (Shift) match, and Real Time runs. On a tie the earlier action stays.
    if (best == nullptr || std::popcount(static_cast<unsigned>(a.modifiers.toInt())) > std::popcount(static_cast<unsigned>(best->modifiers.toInt()))) best = &a;
  }
  if (best == nullptr) return false;
  best->run();
  return true;
}

QMenu* SkinWindow::ContextMenu() {
  if (menu_ != nullptr) return menu_;
  menu_ = new QMenu(this);
  for (const WindowAction& a : actions_) {
    // The entry keeps only the name and goes through TriggerAction, which runs the first action of
    // that name.
    const QString name = a.name;
    menu_->addAction(MenuText(a), this, [this, name] { TriggerAction(name); });
  }
  // Every PC key and what it does, from the program's own tables.
  const std::vector<KeyHelpRow> rows = KeyboardHelpRows();
  if (!rows.empty()) {
    QMenu* keys = menu_->addMenu("PC Keys");
    for (const KeyHelpRow& r : rows) keys->addAction(r.pcKey + '\t' + r.machineKey)->setEnabled(false);
  }
  return menu_;
}

bool SkinWindow::TriggerAction(const QString& name) {
  for (const WindowAction& a : actions_) {
    if (a.name != name) continue;
    a.run();
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Mouse and keys.

void SkinWindow::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) FormMouseDown(ToPanel(event->position()));
}

void SkinWindow::mouseMoveEvent(QMouseEvent* event) { FormMouseMove(ToPanel(event->position())); }

void SkinWindow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) FormMouseUp();
}

void SkinWindow::keyPressEvent(QKeyEvent* event) {
  // Esc stops the typing while there is some; otherwise it is the machine's.
  if (event->key() == Qt::Key_Escape && typist_.Active()) {
    StopTyping();
    return;
  }
  // A key taken by an action never reaches FormKeyDown, whatever the machine would make of it.
  if (!RunActionKey(event->key(), event->modifiers())) FormKeyDown(*event);
}

void SkinWindow::keyReleaseEvent(QKeyEvent* event) {
  if (!event->isAutoRepeat()) FormKeyUp();
}

bool SkinWindow::event(QEvent* event) {
  if (event->type() == QEvent::WindowDeactivate) FormDeactivate();
  if (event->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(event);
    const QString tip = KeyTip(ToPanel(help->pos()));
    if (tip.isEmpty()) QToolTip::hideText();
    else QToolTip::showText(help->globalPos(), tip, this);
    // The event is handled here even with an empty tip, which hides a tooltip left over from
    // another panel point.
    return true;
  }
  return QWidget::event(event);
}

void SkinWindow::contextMenuEvent(QContextMenuEvent* event) {
  // popup, not exec: the machine keeps running while the menu is open.
  ContextMenu()->popup(event->globalPos());
  event->accept();
}

// ---------------------------------------------------------------------------
// Timers.

void SkinWindow::SetRunControl(RunControl* run) {
  run_ = run;
  if (run_ != nullptr) run_->hostTime.perTickNs = kTickHostTimeNs;
}

void SkinWindow::AddTimer(QTimer& timer, int intervalMs, std::function<void()> onTimeout) {
  timer.setInterval(intervalMs);
  // Connected now, but started only by StartTimers and stopped by CloseSequence. Only a pointer is
  // kept, so the timer must outlive the window's use of it.
  connect(&timer, &QTimer::timeout, this, std::move(onTimeout));
  timers_.push_back(&timer);
}

void SkinWindow::StartTimers() {
  running_ = true;
  runTimer_.start();
  for (QTimer* t : timers_) t->start();
}

bool SkinWindow::TimersActive() const {
  return runTimer_.isActive() || std::any_of(timers_.begin(), timers_.end(), [](QTimer* t) { return t->isActive(); });
}

void SkinWindow::RunTimerTick() {
  // Without a run control, the form's OnRunTimer is the whole tick. With one, RunTimerEvent is
  // given the speed and ToolTick as the step of each tick.
  if (run_ == nullptr) OnRunTimer();
  else RunTimerEvent(*run_, speed_, [this] { return ToolTick(); }, [this] { OnMachineSecond(); });
  UpdateStatus();
  // running_ is false once CloseSequence has run, so a tick during closing does not restart the
  // timer.
  if (running_) runTimer_.start();  // the next tick waits a whole interval from now
  if (run_ != nullptr && TakeSlowNotice(*run_)) Warn(SlowMachineNotice());
}

// ---------------------------------------------------------------------------
// Showing, painting, closing.

void SkinWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Qt sends a show event again after a hide or minimise; FormShow runs at the first one only, and
  // never after a close.
  if (shown_ || closed_) return;
  shown_ = true;
  FormShow();
}

void SkinWindow::paintEvent(QPaintEvent* event) {
  // The form brings the back buffer up to date first. Then only the rectangles of the requested
  // region are copied and counted.
  FormPaint();
  QPainter painter(this);
  for (const QRect& r : event->region()) {
    ++paintStats_.paints;
    paintStats_.pixels += static_cast<std::uint64_t>(r.width()) * static_cast<std::uint64_t>(r.height());
    DrawScaledRect(painter, backBuffer_, r, scale_);
  }
}

void SkinWindow::closeEvent(QCloseEvent* event) {
  CloseSequence();
  event->accept();
}

void SkinWindow::CloseAtDestruction() {
  if (shown_) CloseSequence();
}

void SkinWindow::CloseSequence() {
  // The close event, a close signal and destruction can all arrive; only the first does anything.
  if (closed_) return;
  closed_ = true;
  // Typing is cancelled while the machine still runs, so its key changes reach it. Tool windows
  // close next, then StopFlag and the timers stop ticks before SaveMachine, so no later tick
  // alters the saved state.
  StopTyping();
  CloseToolWindows();
  running_ = false;
  if (run_ != nullptr) run_->StopFlag = true;
  runTimer_.stop();
  for (QTimer* t : timers_) t->stop();
  // Set before closed is emitted, so RunMainWindow sees the result after the queued quit ends the
  // event loop.
  saveFailed_ = !SaveMachine();
  emit closed();
}

void SkinWindow::PlaceToolWindow(QWidget* tool) const {
  const QScreen* screen = this->screen();
  const QRect area = screen != nullptr ? screen->availableGeometry() : QRect();
  const QRect display(mapToGlobal(displayRect_.topLeft() * scale_), displayRect_.size() * scale_);
  tool->move(PlaceBeside(frameGeometry(), tool->frameGeometry(), area, display));
}

QPoint PlaceBeside(const QRect& main, const QRect& frame, const QRect& area, const QRect& keepClear) {
  constexpr int kGap = 8;
  const QSize size = frame.size();
  const QPoint candidates[] = {
      {main.right() + 1 + kGap, main.top()},
      {main.left() - kGap - size.width(), main.top()},
      {main.left(), main.bottom() + 1 + kGap},
      {main.left(), main.top() - kGap - size.height()},
  };
  const auto inside = [&](QPoint p) {
    if (area.isEmpty()) return p;
    // Clamps a place into the area; max pins a window wider or taller than the area to its left or
    // top edge. With an area 1920 wide and a window 400 wide, x 1700 becomes 1520.
    return QPoint(std::clamp(p.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width())),
                  std::clamp(p.y(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height())));
  };
  // Covering the display counts more than any amount of the rest.
  const auto cost = [&](QPoint p) {
    const QRect r(p, size);
    const QRect covered = r.intersected(main);
    const long long rest = covered.isEmpty() ? 0 : static_cast<long long>(covered.width()) * covered.height();
    // 1 << 40 outweighs the overlap of any screen-sized area, so a place that leaves keepClear in
    // view beats one that covers less of main.
    return (r.intersects(keepClear) ? 1LL << 40 : 0) + rest;
  };
  QPoint best = inside(candidates[0]);
  for (const QPoint p : candidates) {
    const QPoint q = inside(p);
    // A place that needed no clamping and costs nothing is taken at once; otherwise the cheapest
    // wins, and the earlier one on a tie.
    if (q == p && cost(q) == 0) return q;
    if (cost(q) < cost(best)) best = q;
  }
  return best;
}

// This runs before QApplication's constructor because DesktopApplication lists EarlyBlock first
// among its bases, and bases are constructed in that order.
EarlyBlock::EarlyBlock() { CloseSignals::BlockEarly(); }

DesktopApplication::DesktopApplication(int& argc, char** argv, const char* name) : QApplication(argc, argv) {
  setApplicationName(name);
}

QString SlowMachineNotice() {
  return "The machine runs slower than set: this computer cannot keep up with the speed in the settings";
}

void DismissBoxesOnSignal(CloseSignals& closer, const char* noDialogs) {
  QObject::connect(&closer, &CloseSignals::closeRequested, &closer, [noDialogs] { DismissBoxes(noDialogs); });
}

int RunMainWindow(SkinWindow& window, CloseSignals& closer) {
  // A close signal takes the same closeEvent path as the window system's close, so the close
  // sequence runs there.
  QObject::connect(&closer, &CloseSignals::closeRequested, &window, &QWidget::close);
  QObject::connect(&window, &SkinWindow::closed, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
  // A signal that arrived while a start-up warning was open.
  if (closer.Requested()) window.close();
  if (!window.IsClosed()) {
    window.show();
    // Closed by a signal while a warning of the start was open.
    if (!window.IsClosed()) {
      const int status = QApplication::exec();
      if (!window.SaveFailed()) return status;
    }
  }
  // Reached when the window closed before or during show, or when exec ended after a failed save:
  // 1 in the failed case, otherwise 0.
  return window.SaveFailed() ? 1 : 0;
}

}  // namespace common::qt
