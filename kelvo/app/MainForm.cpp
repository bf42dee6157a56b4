#include "kelvo/app/MainForm.h"

#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <array>
#include <span>

#include "common/ini.h"
#include "kelvo/app/CommForm.h"
#include "kelvo/app/DebugForm.h"
#include "kelvo/app/PcKeys.h"
#include "kelvo/core/Cpu.h"
#include "kelvo/core/Keyboard.h"
#include "kelvo/core/RunSlice.h"

namespace kelvo::app {
namespace {

constexpr int kRefreshIntervalMs = 50;
constexpr int kSecIntervalMs = 1000;
// Where no "face.bmp" was drawn the panel is plain dark grey.
constexpr QRgb kNoFace = qRgb(0x30, 0x30, 0x30);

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
    : SkinWindow("FX-870P", kNoFace, options.messages ? options.messages : DefaultMessageSink()),
      options_(std::move(options)),
      machine_(std::make_unique<Machine>()) {
  FormCreate();
}

// A program ended without closing its window (the application quit) still
// saves the machine.
TMainForm::~TMainForm() { CloseAtDestruction(); }

void TMainForm::SetWindows(TDebugForm* debug, TCommForm* comm) {
  debug_ = debug;
  comm_ = comm;
}

void TMainForm::FormCreate() {
  LoadFiles();
  SetPanel(QSize(kPanelWidth, kPanelHeight), PanelScaleSetting(common::IniLoad(options_.dir / "kelvo.ini")));
  SetDisplayRect(QRect(kPanelLcdLeft, kPanelLcdTop, kLcdPictureWidth, kLcdPictureHeight));
  SetRunControl(&machine_->run);
  AddTimer(refreshTimer_, kRefreshIntervalMs, [this] { OnRefreshTimer(); });
  AddTimer(secTimer_, kSecIntervalMs, [this] { OnSecTimer(); });
  AddAction({"Debug Window", Qt::Key_F3, Qt::NoModifier, [this] { ShowWindow(debug_); }});
  AddAction({"Comm. Window", Qt::Key_F4, Qt::NoModifier, [this] { ShowWindow(comm_); }});
  AddAction({"Reset", Qt::Key_F9, Qt::NoModifier, [this] { MachineReset(*machine_); }});
  SetUpTools();
  for (common::qt::WindowAction& a : common::qt::StateActions(this, StateHooks())) AddAction(std::move(a));
  AddAction({"Close", Qt::Key_Q, Qt::ControlModifier, [this] { close(); }});
}

// The machine's files; a folder without "charset.bin" gets the program's own
// font, which the built-in skins show their keys with.
void TMainForm::LoadFiles() {
  std::vector<std::string> notices;
  for (const std::string& warning : MachineLoadFiles(*machine_, options_.dir, &notices)) {
    Warn(QString::fromStdString(warning));
    // The warning's first line names the file; a second line gives the reason.
    if (warning.substr(0, warning.find('\n')) != "Failed to load the file charset.bin") continue;
    QFile builtin(QString(kBuiltinFolder) + "/charset.bin");
    if (!builtin.open(QIODevice::ReadOnly)) continue;
    const QByteArray bytes = builtin.readAll();
    LcdSetCharset(machine_->lcd, std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                           static_cast<std::size_t>(bytes.size())));
    Warn("Using the built-in charset.bin instead");
  }
  for (const std::string& notice : notices) common::qt::PrintNotice("kelvo", notice);
}

void TMainForm::FormShow() {
  keyFrames_ = LoadSkin(options_.dir, "keys.bmp", kBuiltinFolder).convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < keyFrames_.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(keyFrames_.scanLine(y));
    for (int x = 0; x < keyFrames_.width(); ++x)
      if ((line[x] & 0xFFFFFF) == 0xFFFFFF) line[x] = 0;  // white is transparent
  }
  const QImage face = LoadSkin(options_.dir, "face.bmp", kBuiltinFolder);
  if (!face.isNull()) QPainter(&Buffer()).drawImage(0, 0, face);

  MachineStart(*machine_);
  LcdPictureReset(lcdPicture_, machine_->lcd.LcdControl);
  ShowLcdChanges();
  update();
  if (options_.startTimers) StartTimers();
}

void TMainForm::OnRunTimer() {
  if (common::StopsForDebugger(RunTick(*machine_))) ShowWindow(debug_);
  if (comm_) comm_->PollLink();
}

// At 1x; at other speeds and while paused the clock follows the ticks run
// (OnMachineSecond).
void TMainForm::OnSecTimer() {
  if (!common::SecondsFollowTicks(Speed())) kelvo::OnSecTimer(*machine_);
}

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
    const QRect source = ChangedPart(lcd, BackBuffer(), r);
    if (source.isNull()) continue;
    const QPoint target = source.topLeft() + QPoint(kPanelLcdLeft, kPanelLcdTop);
    QPainter painter(&Buffer());
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(target, lcd, source);
    painter.end();
    UpdatePanel(QRect(target, source.size()));
  }
  lcdPicture_.changed = false;
}

void TMainForm::CloseToolWindows() {
  if (debug_) debug_->hide();
  if (comm_) comm_->hide();
}

bool TMainForm::SaveMachine() {
  const std::vector<std::string> warnings = MachineSaveFiles(*machine_, options_.dir);
  for (const std::string& warning : warnings) Warn(QString::fromStdString(warning));
  return warnings.empty();
}

// ---------------------------------------------------------------------------
// PC keyboard.

// A key no action took: a special key holds its machine key, then the
// characters it types hold theirs.
void TMainForm::FormKeyDown(const QKeyEvent& event) {
  for (const auto& k : kQtSpecialKeys)
    if (k.qtKey == event.key()) PressKey(*machine_, common::KeySource::Keyboard, PcSpecialKeyCode(k.key));
  FormKeyPress(event.text());
}

// Any real release of a PC key lets go of the held key.
void TMainForm::FormKeyUp() { ReleaseKey(*machine_, common::KeySource::Keyboard, 0); }

void TMainForm::FormKeyPress(const QString& text) {
  for (const char32_t ch : text.toUcs4()) PcKeyPress(*machine_, ch);
}

// ---------------------------------------------------------------------------
// Mouse on the front panel.

void TMainForm::FormMouseMove(QPoint p) { ReleaseMouseKeyAt(p.x(), p.y()); }

void TMainForm::FormMouseDown(QPoint p) {
  ReleaseMouseKeyAt(-1, -1);
  const int code = PressMouseKey(*machine_, p.x(), p.y());
  if (code == 0) {
    StartDrag();  // off the keys: the window system drags the borderless window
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
  ReleaseKey(*machine_, common::KeySource::Keyboard, 0);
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
  const QImage face = BackBuffer().copy(r.x + from, r.y + from, r.w - 8, r.h - 8);
  QPainter(&Buffer()).drawImage(r.x + to, r.y + to, face);
}

// Lays the group's pressed or released frame over the key, white being
// transparent, and shows the key.
void TMainForm::DrawKeyFrame(const PanelKey& key, bool pressed) {
  const KeyGroup& g = kKeyGroups[key.group];
  const QRect source(g.frameX + (pressed ? 0 : g.width), g.frameY, g.width, g.height);
  const common::Rect& r = key.rect;
  if (!keyFrames_.isNull()) QPainter(&Buffer()).drawImage(QPoint(r.x, r.y), keyFrames_, source);
  UpdatePanel(QRect(r.x, r.y, r.w, r.h));
}

}  // namespace kelvo::app
