#include "kelvo/app/MainForm.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <array>
#include <cmath>

#include "common/ini.h"
#include "common/qt/ScaledBlit.h"
#include "kelvo/app/CommForm.h"
#include "kelvo/app/DebugForm.h"
#include "kelvo/core/Cpu.h"
#include "kelvo/core/Keyboard.h"
#include "kelvo/core/RunSlice.h"

namespace kelvo::app {
namespace {

constexpr int kRunIntervalMs = 10;
constexpr int kRefreshIntervalMs = 50;
constexpr int kSecIntervalMs = 1000;
// Where no "face.bmp" was drawn the panel is plain dark grey.
constexpr QRgb kNoFace = qRgb(0x30, 0x30, 0x30);

// The PC keys that are not typed characters.
struct QtSpecialKey {
  int qtKey;
  PcSpecialKey key;
};
constexpr std::array<QtSpecialKey, 14> kQtSpecialKeys{{
    {Qt::Key_Backspace, PcSpecialKey::Backspace},
    {Qt::Key_Return, PcSpecialKey::Enter},
    {Qt::Key_Enter, PcSpecialKey::Enter},
    {Qt::Key_Escape, PcSpecialKey::Escape},
    {Qt::Key_PageUp, PcSpecialKey::PageUp},
    {Qt::Key_PageDown, PcSpecialKey::PageDown},
    {Qt::Key_Left, PcSpecialKey::Left},
    {Qt::Key_Up, PcSpecialKey::Up},
    {Qt::Key_Right, PcSpecialKey::Right},
    {Qt::Key_Down, PcSpecialKey::Down},
    {Qt::Key_Insert, PcSpecialKey::Insert},
    {Qt::Key_F3, PcSpecialKey::F3},
    {Qt::Key_F4, PcSpecialKey::F4},
    {Qt::Key_F9, PcSpecialKey::F9},
}};

void ShowWindow(QWidget* w) {
  if (w == nullptr) return;
  w->show();
  w->raise();
  w->activateWindow();
}

// The part of the LCD picture's rectangle r whose pixels differ from what the
// back buffer shows: the picture is redrawn whole whenever the processor
// changes the LCD control byte, but the screen only needs what looks
// different. Null when nothing does.
QRect ChangedPart(const QImage& lcd, const QImage& backBuffer, const common::Rect& r) {
  int left = r.Right(), right = r.x - 1, top = r.Bottom(), bottom = r.y - 1;
  for (int y = r.y; y < r.Bottom(); ++y) {
    const auto* shown = reinterpret_cast<const QRgb*>(backBuffer.constScanLine(kPanelLcdTop + y)) + kPanelLcdLeft;
    const auto* drawn = reinterpret_cast<const QRgb*>(lcd.constScanLine(y));
    for (int x = r.x; x < r.Right(); ++x) {
      if (drawn[x] == shown[x]) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = y;
    }
  }
  return right < left ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

}  // namespace

MessageSink DefaultMessageSink() { return common::qt::DefaultMessageSink("kelvo", kNoDialogsVariable); }

TMainForm::TMainForm(MainFormOptions options)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
      options_(std::move(options)),
      machine_(std::make_unique<Machine>()) {
  if (!options_.messages) options_.messages = DefaultMessageSink();
  FormCreate();
}

TMainForm::~TMainForm() {
  // A program ended without closing its window (the application quit) still
  // saves the machine.
  if (shown_ && !closed_) FormClose();
}

void TMainForm::SetWindows(TDebugForm* debug, TCommForm* comm) {
  debug_ = debug;
  comm_ = comm;
}

void TMainForm::Warn(const QString& text) { options_.messages(this, MessageKind::Warning, text); }

void TMainForm::FormCreate() {
  // Every pixel comes from the back buffer: the system never erases it.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  setWindowTitle("FX-870P");
  setFocusPolicy(Qt::StrongFocus);
  backBuffer_ = QImage(kPanelWidth, kPanelHeight, QImage::Format_RGB32);
  backBuffer_.fill(kNoFace);

  std::vector<std::string> notices;
  for (const std::string& warning : MachineLoadFiles(*machine_, options_.dir, &notices))
    Warn(QString::fromStdString(warning));
  for (const std::string& notice : notices) common::qt::PrintNotice("kelvo", notice);
  scale_ = PanelScaleSetting(common::IniLoad(options_.dir / "kelvo.ini"));

  setFixedSize(kPanelWidth * scale_, kPanelHeight * scale_);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());

  runTimer_.setSingleShot(true);
  runTimer_.setTimerType(Qt::PreciseTimer);
  runTimer_.setInterval(kRunIntervalMs);
  refreshTimer_.setInterval(kRefreshIntervalMs);
  secTimer_.setInterval(kSecIntervalMs);
  connect(&runTimer_, &QTimer::timeout, this, &TMainForm::OnRunTimer);
  connect(&refreshTimer_, &QTimer::timeout, this, &TMainForm::OnRefreshTimer);
  connect(&secTimer_, &QTimer::timeout, this, &TMainForm::OnSecTimer);
}

// A missing or unreadable bitmap gives the load warning and a null image.
QImage TMainForm::LoadBitmap(const char* name) {
  QImage image;
  const QString path = QString::fromStdString((options_.dir / name).string());
  if (!QFileInfo(path).isFile() || !image.load(path)) {
    Warn(QString("Failed to load the file ") + name);
    return {};
  }
  return image;
}

void TMainForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!shown_) FormShow();
}

void TMainForm::FormShow() {
  shown_ = true;
  keyFrames_ = LoadBitmap("keys.bmp").convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < keyFrames_.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(keyFrames_.scanLine(y));
    for (int x = 0; x < keyFrames_.width(); ++x)
      if ((line[x] & 0xFFFFFF) == 0xFFFFFF) line[x] = 0;  // white is transparent
  }
  const QImage face = LoadBitmap("face.bmp");
  if (!face.isNull()) QPainter(&backBuffer_).drawImage(0, 0, face);

  MachineStart(*machine_);
  LcdPictureReset(lcdPicture_, machine_->lcd.LcdControl);
  ShowLcdChanges();
  update();

  if (options_.startTimers) {
    running_ = true;
    runTimer_.start();
    refreshTimer_.start();
    secTimer_.start();
  }
}

void TMainForm::OnRunTimer() {
  const SliceEnd end = kelvo::OnRunTimer(*machine_);
  if (end == SliceEnd::TraceDone || end == SliceEnd::Breakpoint) ShowWindow(debug_);
  if (running_) runTimer_.start();  // the next tick waits a whole interval from now
}

void TMainForm::OnSecTimer() { kelvo::OnSecTimer(*machine_); }

void TMainForm::OnRefreshTimer() {
  LcdRender(machine_->lcd);
  DrawLcd(lcdPicture_, machine_->lcd.LcdControl, machine_->lcd.screen);
  if (lcdPicture_.changed) ShowLcdChanges();
}

// Copies what changed in the LCD picture since the last time into the back
// buffer and repaints just that on the window.
void TMainForm::ShowLcdChanges() {
  const QImage lcd(reinterpret_cast<const uchar*>(lcdPicture_.pixels.data()), kLcdPictureWidth, kLcdPictureHeight,
                   kLcdPictureWidth * 4, QImage::Format_RGB32);
  for (const common::Rect& r : LcdTakeDirty(lcdPicture_)) {
    const QRect source = ChangedPart(lcd, backBuffer_, r);
    if (source.isNull()) continue;
    const QPoint target = source.topLeft() + QPoint(kPanelLcdLeft, kPanelLcdTop);
    QPainter painter(&backBuffer_);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(target, lcd, source);
    painter.end();
    UpdatePanel(QRect(target, source.size()));
  }
  lcdPicture_.changed = false;
}

void TMainForm::UpdatePanel(const QRect& panelRect) {
  update(QRect(panelRect.topLeft() * scale_, panelRect.size() * scale_));
}

void TMainForm::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  for (const QRect& r : event->region()) {
    ++paintStats_.paints;
    paintStats_.pixels += static_cast<std::uint64_t>(r.width()) * static_cast<std::uint64_t>(r.height());
    common::qt::DrawScaledRect(painter, backBuffer_, r, scale_);
  }
}

void TMainForm::closeEvent(QCloseEvent* event) {
  if (!closed_) FormClose();
  event->accept();
}

void TMainForm::FormClose() {
  closed_ = true;
  if (debug_) debug_->hide();
  if (comm_) comm_->hide();
  running_ = false;
  machine_->run.StopFlag = true;
  runTimer_.stop();
  refreshTimer_.stop();
  secTimer_.stop();
  for (const std::string& warning : MachineSaveFiles(*machine_, options_.dir)) Warn(QString::fromStdString(warning));
  emit closed();
}

// ---------------------------------------------------------------------------
// PC keyboard.

void TMainForm::keyPressEvent(QKeyEvent* event) {
  FormKeyDown(event->key());
  FormKeyPress(event->text());
}

void TMainForm::keyReleaseEvent(QKeyEvent* event) {
  // An auto-repeated key goes on being held: only the real release lets go.
  if (!event->isAutoRepeat()) PcKeyRelease(machine_->keys);
}

void TMainForm::FormKeyDown(int qtKey) {
  for (const QtSpecialKey& k : kQtSpecialKeys) {
    if (k.qtKey != qtKey) continue;
    const PcKeyEffect effect = PcSpecialKeyEffect(k.key);
    switch (effect.action) {
      case PcKeyAction::HoldKey:
        machine_->keys.PcKey = effect.code;
        KeyInterruptCheck(*machine_);
        break;
      case PcKeyAction::ShowDebugger: ShowWindow(debug_); break;
      case PcKeyAction::ShowComm: ShowWindow(comm_); break;
      case PcKeyAction::ResetMachine: MachineReset(*machine_); break;
    }
    return;
  }
}

void TMainForm::FormKeyPress(const QString& text) {
  for (const char32_t ch : text.toUcs4())
    if (PcKeyPress(machine_->keys, ch)) KeyInterruptCheck(*machine_);
}

// ---------------------------------------------------------------------------
// Mouse on the front panel.

QPoint TMainForm::ToPanel(QPointF windowPos) const {
  return QPoint(static_cast<int>(std::floor(windowPos.x() / scale_)), static_cast<int>(std::floor(windowPos.y() / scale_)));
}

void TMainForm::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) FormMouseDown(ToPanel(event->position()));
}

void TMainForm::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = ToPanel(event->position());
  ReleaseMouseKeyAt(p.x(), p.y());
}

void TMainForm::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) FormMouseUp();
}

void TMainForm::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange && !isActiveWindow()) FormDeactivate();
  QWidget::changeEvent(event);
}

void TMainForm::FormMouseDown(QPoint p) {
  ReleaseMouseKeyAt(-1, -1);
  const int code = PressMouseKey(*machine_, p.x(), p.y());
  if (code == 0) {
    // Off the keys: the window system drags the borderless window.
    if (QWindow* w = windowHandle()) w->startSystemMove();
    emit dragStarted();
    return;
  }
  const PanelKey key = PanelKeyOf(code);
  if (!key.hasFrames) return;
  MoveKeyFace(key, 4, 5);
  DrawKeyFrame(key, true);
}

void TMainForm::FormMouseUp() {
  std::optional<PanelKey> released;
  const PanelAction action = MouseButtonUp(*machine_, released);
  if (released) {
    MoveKeyFace(*released, 5, 4);
    DrawKeyFrame(*released, false);
  }
  if (action == PanelAction::Minimize) showMinimized();
  if (action == PanelAction::Close) close();
}

void TMainForm::FormDeactivate() {
  ReleaseMouseKeyAt(-1, -1);
  PcKeyRelease(machine_->keys);
}

void TMainForm::ReleaseMouseKeyAt(int x, int y) {
  if (const auto key = ReleaseMouseKey(machine_->keys, x, y)) {
    MoveKeyFace(*key, 5, 4);
    DrawKeyFrame(*key, false);
  }
}

// Moves the key's face (inside its 4-pixel rim) by one pixel: from (4, 4) to
// (5, 5) into the key to press it, back to release it.
void TMainForm::MoveKeyFace(const PanelKey& key, int from, int to) {
  const common::Rect& r = key.rect;
  const QImage face = backBuffer_.copy(r.x + from, r.y + from, r.w - 8, r.h - 8);
  QPainter(&backBuffer_).drawImage(r.x + to, r.y + to, face);
}

// Lays the group's pressed or released frame over the key, white being
// transparent, and shows the key.
void TMainForm::DrawKeyFrame(const PanelKey& key, bool pressed) {
  const KeyGroup& g = kKeyGroups[key.group];
  const QRect source(g.frameX + (pressed ? 0 : g.width), g.frameY, g.width, g.height);
  const common::Rect& r = key.rect;
  if (!keyFrames_.isNull()) QPainter(&backBuffer_).drawImage(QPoint(r.x, r.y), keyFrames_, source);
  UpdatePanel(QRect(r.x, r.y, r.w, r.h));
}

}  // namespace kelvo::app
