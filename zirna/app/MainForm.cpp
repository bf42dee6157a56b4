#include "zirna/app/MainForm.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <array>
#include <cmath>
#include <optional>

#include "common/qt/Messages.h"
#include "common/qt/ScaledBlit.h"
#include "zirna/app/DebugForm.h"
#include "zirna/picture/Picture.h"
#include "zirna/core/FrontPanel.h"

namespace zirna::app {
namespace {

constexpr int kRefreshIntervalMs = 32;
constexpr int kCursorIntervalMs = 400;
constexpr int kWatchIntervalMs = 167;
// Without "face.bmp" the panel is blank.
constexpr QRgb kBlankPanel = qRgb(0xFF, 0xFF, 0xFF);

// The PC keys that are not typed characters, by Qt key.
struct QtPcKey {
  int qtKey;
  PcKeyCode key;
};
constexpr std::array<QtPcKey, 20> kQtPcKeys{{
    {Qt::Key_Backspace, PcKeyCode::Backspace}, {Qt::Key_Return, PcKeyCode::Enter}, {Qt::Key_Enter, PcKeyCode::Enter},
    {Qt::Key_End, PcKeyCode::End},             {Qt::Key_Home, PcKeyCode::Home},    {Qt::Key_Left, PcKeyCode::Left},
    {Qt::Key_Up, PcKeyCode::Up},               {Qt::Key_Right, PcKeyCode::Right},  {Qt::Key_Down, PcKeyCode::Down},
    {Qt::Key_Insert, PcKeyCode::Insert},       {Qt::Key_Delete, PcKeyCode::Delete}, {Qt::Key_F3, PcKeyCode::F3},
    {Qt::Key_F5, PcKeyCode::F5},               {Qt::Key_F6, PcKeyCode::F6},        {Qt::Key_F7, PcKeyCode::F7},
    {Qt::Key_F8, PcKeyCode::F8},
    // The main keyboard's "=" and "-" keys, also with Shift (on the keypad
    // they are other keys).
    {Qt::Key_Equal, PcKeyCode::Equals},        {Qt::Key_Plus, PcKeyCode::Equals},  {Qt::Key_Minus, PcKeyCode::Minus},
    {Qt::Key_Underscore, PcKeyCode::Minus},
}};

std::optional<PcKeyCode> PcKeyOf(const QKeyEvent& e) {
  for (const QtPcKey& k : kQtPcKeys) {
    if (k.qtKey != e.key()) continue;
    const bool typedSign = k.key == PcKeyCode::Equals || k.key == PcKeyCode::Minus;
    if (typedSign && (e.modifiers() & Qt::KeypadModifier)) return std::nullopt;
    return k.key;
  }
  return std::nullopt;
}

// The characters a key press types. With Ctrl a letter types its control
// character (Ctrl+P is 16) and other printable characters type nothing.
std::u32string TypedCharacters(const QKeyEvent& e) {
  const bool ctrl = e.modifiers() & Qt::ControlModifier;
  std::u32string typed;
  for (const char32_t c : e.text().toUcs4()) {
    if (!ctrl || c < 0x20) typed += c;
    else if ((c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z')) typed += c & 0x1F;
  }
  return typed;
}

WatchTime LocalTime() {
  const QDateTime now = QDateTime::currentDateTime();
  const QDate date = now.date();
  const QTime time = now.time();
  // Qt counts Monday 1 to Sunday 7; the watch Sunday 1 to Saturday 7.
  return {date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second(), time.msec(),
          date.dayOfWeek() % 7 + 1};
}

}  // namespace

MessageSink DefaultMessageSink() {
  return [show = common::qt::DefaultMessageSink("zirna", kNoDialogsVariable)](QWidget* parent, const QString& text) {
    show(parent, common::qt::MessageKind::Warning, text);
  };
}

TMainForm::TMainForm(MainFormOptions options)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
      options_(std::move(options)),
      machine_(std::make_unique<Machine>()),
      display_(std::make_unique<DisplayState>()) {
  if (!options_.messages) options_.messages = DefaultMessageSink();
  if (!options_.clock) options_.clock = LocalTime;
  FormCreate();
}

TMainForm::~TMainForm() {
  // The program ended without closing the window (the application quit):
  // the RAM is saved all the same.
  if (!closed_) FormClose();
}

void TMainForm::SetDebugForm(TDebugForm* debug) { debug_ = debug; }

void TMainForm::Warn(const std::string& text) { options_.messages(this, QString::fromStdString(text)); }

void TMainForm::FormCreate() {
  setWindowTitle("ZIRNA");
  // Every pixel comes from the back buffer: the system never erases it.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::StrongFocus);
  faceBitmap_ = QImage(kFaceWidth, kFaceHeight, QImage::Format_RGB32);
  faceBitmap_.fill(kBlankPanel);

  load_ = LoadMachine(*machine_, settings_, options_.dir);
  for (const std::string& warning : load_.warnings) Warn(warning);
  for (const std::string& notice : load_.notices) common::qt::PrintNotice("zirna", notice);

  setFixedSize(kFaceWidth * Scale(), kFaceHeight * Scale());
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());

  runTimer_.setSingleShot(true);
  runTimer_.setTimerType(Qt::PreciseTimer);
  runTimer_.setInterval(kTickMilliseconds);
  refreshTimer_.setInterval(kRefreshIntervalMs);
  cursorTimer_.setInterval(kCursorIntervalMs);
  watchTimer_.setInterval(kWatchIntervalMs);
  connect(&runTimer_, &QTimer::timeout, this, &TMainForm::OnRunTimer);
  connect(&refreshTimer_, &QTimer::timeout, this, &TMainForm::OnRefreshTimer);
  connect(&cursorTimer_, &QTimer::timeout, this, &TMainForm::OnCursorTimer);
  connect(&watchTimer_, &QTimer::timeout, this, &TMainForm::OnWatchTimer);
}

void TMainForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!shown_ && !closed_) FormShow();
}

void TMainForm::FormShow() {
  shown_ = true;
  StartRunControl(run_);
  const picture::Skins skins = picture::LoadSkins(*display_, options_.dir);
  for (const std::string& warning : skins.warnings) Warn(warning);
  if (!skins.face.isNull()) {
    QPainter painter(&faceBitmap_);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, skins.face);
  }
  PowerOn(*machine_);  // no key held, the display cleared, CpuReset
  DisplayStart(*display_, machine_->DisplayMemory);
  update();

  if (options_.startTimers) {
    running_ = true;
    runTimer_.start();
    refreshTimer_.start();
    cursorTimer_.start();
    if (WatchModeShown(settings_.WatchMode)) watchTimer_.start();
  }
}

// ---------------------------------------------------------------------------
// Timers.

void TMainForm::OnRunTimer() {
  if (zirna::OnRunTimer(*machine_, run_, settings_.CpuSpeed) == TickResult::Stopped) ShowDebugWindow();
  if (running_) runTimer_.start();  // the next tick comes a whole interval after this one returned
}

void TMainForm::OnRefreshTimer() {
  RenderLcd(*display_, machine_->DisplayMemory);
  if (display_->LcdDirty) UpdatePanel(kLcdOnFace);
  display_->LcdDirty = false;
}

void TMainForm::OnCursorTimer() { zirna::OnCursorTimer(*display_); }

void TMainForm::OnWatchTimer() {
  if (RenderWatch(*display_, settings_.WatchMode, options_.clock())) UpdatePanel(kWatchOnFace);
}

void TMainForm::ShowDebugWindow() {
  if (!debug_) return;
  debug_->show();
  debug_->raise();
  debug_->activateWindow();
}

// ---------------------------------------------------------------------------
// Painting.

void TMainForm::UpdatePanel(const Rect& panelRect) {
  const int s = Scale();
  update(QRect(panelRect.x * s, panelRect.y * s, panelRect.w * s, panelRect.h * s));
}

void TMainForm::paintEvent(QPaintEvent* event) { FormPaint(event->region()); }

void TMainForm::FormPaint(const QRegion& region) {
  {
    QPainter face(&faceBitmap_);
    face.setCompositionMode(QPainter::CompositionMode_Source);
    face.drawImage(kLcdOnFace.x, kLcdOnFace.y, picture::ViewImage(display_->LcdBitmap));
    face.drawImage(kWatchOnFace.x, kWatchOnFace.y, picture::ViewImage(display_->WatchBitmap));
  }
  display_->LcdDirty = false;
  const int s = Scale();
  QPainter painter(this);
  for (const QRect& r : region) common::qt::DrawScaledRect(painter, faceBitmap_, r, s);
}

// ---------------------------------------------------------------------------
// Closing.

void TMainForm::closeEvent(QCloseEvent* event) {
  if (!closed_) FormClose();
  event->accept();
}

void TMainForm::FormClose() {
  closed_ = true;
  if (debug_) debug_->hide();
  running_ = false;
  run_.StopFlag = true;
  runTimer_.stop();
  refreshTimer_.stop();
  cursorTimer_.stop();
  watchTimer_.stop();
  if (const auto warning = SaveRamImage(*machine_, settings_.RamSize, options_.dir, load_)) Warn(*warning);
  emit closed();
}

// ---------------------------------------------------------------------------
// PC keyboard.

void TMainForm::keyPressEvent(QKeyEvent* event) {
  if (const std::optional<PcKeyCode> key = PcKeyOf(*event)) {
    if (FormKeyDown(*machine_, *key, event->modifiers() & Qt::ControlModifier)) ShowDebugWindow();
  }
  for (const char32_t c : TypedCharacters(*event)) FormKeyPress(*machine_, c);
}

void TMainForm::keyReleaseEvent(QKeyEvent* event) {
  // An auto-repeated key is still held: only the real release lets go.
  if (!event->isAutoRepeat()) FormKeyUp(*machine_);
}

bool TMainForm::event(QEvent* event) {
  if (event->type() == QEvent::WindowDeactivate) FormDeactivate(*machine_);
  return QWidget::event(event);
}

// ---------------------------------------------------------------------------
// Mouse on the front panel.

QPoint TMainForm::ToPanel(QPointF windowPos) const {
  return QPoint(static_cast<int>(std::floor(windowPos.x() / Scale())),
                static_cast<int>(std::floor(windowPos.y() / Scale())));
}

void TMainForm::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint p = ToPanel(event->position());
  if (FormMouseDown(*machine_, p.x(), p.y())) return;
  // Off the keys: the window system drags the borderless window.
  if (QWindow* w = windowHandle()) w->startSystemMove();
  emit dragStarted();
}

void TMainForm::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = ToPanel(event->position());
  MouseKeyCheck(*machine_, p.x(), p.y());
}

void TMainForm::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (FormMouseUp(*machine_) == MouseUpAction::Close) close();
}

}  // namespace zirna::app
