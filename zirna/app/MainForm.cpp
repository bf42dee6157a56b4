#include "zirna/app/MainForm.h"

#include <QDateTime>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <array>
#include <optional>

#include "common/qt/Messages.h"
#include "zirna/app/DebugForm.h"
#include "zirna/app/PcKeys.h"
#include "zirna/picture/Picture.h"
#include "zirna/shell/FrontPanel.h"

namespace zirna::app {
namespace {

constexpr int kRefreshIntervalMs = 32;
constexpr int kCursorIntervalMs = 400;
constexpr int kWatchIntervalMs = 167;
// Without "face.bmp" the panel is blank.
constexpr QRgb kBlankPanel = qRgb(0xFF, 0xFF, 0xFF);

std::optional<PcKeyCode> PcKeyOf(const QKeyEvent& e) {
  for (const auto& k : kQtPcKeys) {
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

// The program's sink, or the default one, as the window's warnings.
static common::qt::MessageSink WarningSink(const MessageSink& messages) {
  return [show = messages ? messages : DefaultMessageSink()](QWidget* parent, common::qt::MessageKind,
                                                              const QString& text) { show(parent, text); };
}

TMainForm::TMainForm(MainFormOptions options)
    : SkinWindow("ZIRNA", kBlankPanel, WarningSink(options.messages)),
      options_(std::move(options)),
      machine_(std::make_unique<Machine>()),
      display_(std::make_unique<DisplayState>()) {
  if (!options_.clock) options_.clock = LocalTime;
  FormCreate();
}

// The program ended without closing the window (the application quit):
// the RAM is saved all the same.
TMainForm::~TMainForm() { CloseAtDestruction(); }

void TMainForm::SetDebugForm(TDebugForm* debug) { debug_ = debug; }

void TMainForm::FormCreate() {
  load_ = LoadMachine(*machine_, settings_, options_.dir);
  for (const std::string& warning : load_.warnings) Warn(QString::fromStdString(warning));
  for (const std::string& notice : load_.notices) common::qt::PrintNotice("zirna", notice);
  SetPanel(QSize(kFaceWidth, kFaceHeight), settings_.Scale);
  SetDisplayRect(QRect(kLcdOnFace.x, kLcdOnFace.y, kLcdOnFace.w, kLcdOnFace.h));
  SetRunControl(&run_);
  AddTimer(refreshTimer_, kRefreshIntervalMs, [this] { OnRefreshTimer(); });
  AddTimer(cursorTimer_, kCursorIntervalMs, [this] { OnCursorTimer(); });
  if (WatchModeShown(settings_.WatchMode)) AddTimer(watchTimer_, kWatchIntervalMs, [this] { OnWatchTimer(); });
  AddAction({"Debug Window", Qt::Key_F3, Qt::NoModifier, [this] { ShowDebugWindow(); }});
  SetUpTools();
  for (common::qt::WindowAction& a : common::qt::StateActions(this, StateHooks())) AddAction(std::move(a));
  AddAction({"Close", Qt::Key_Q, Qt::ControlModifier, [this] { close(); }});
}

void TMainForm::FormShow() {
  StartRunControl(run_);
  const picture::Skins skins = picture::LoadSkins(*display_, options_.dir, kBuiltinFolder);
  for (const std::string& warning : skins.warnings) Warn(QString::fromStdString(warning));
  if (!skins.face.isNull()) {
    QPainter painter(&Buffer());
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, skins.face);
  }
  PowerOn(*machine_);  // no key held, the display cleared, CpuReset
  DisplayStart(*display_, machine_->DisplayMemory);
  update();
  if (options_.startTimers) StartTimers();
}

// ---------------------------------------------------------------------------
// Timers.

void TMainForm::OnRunTimer() {
  if (common::StopsForDebugger(RunTick(*machine_, run_, settings_.CpuSpeed))) ShowDebugWindow();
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
  SkinWindow::UpdatePanel(QRect(panelRect.x, panelRect.y, panelRect.w, panelRect.h));
}

// The LCD and the watch go into the back buffer before it is shown.
void TMainForm::FormPaint() {
  QPainter face(&Buffer());
  face.setCompositionMode(QPainter::CompositionMode_Source);
  face.drawImage(kLcdOnFace.x, kLcdOnFace.y, picture::ViewImage(display_->LcdBitmap));
  face.drawImage(kWatchOnFace.x, kWatchOnFace.y, picture::ViewImage(display_->WatchBitmap));
  display_->LcdDirty = false;
}

// ---------------------------------------------------------------------------
// Closing.

void TMainForm::CloseToolWindows() {
  if (debug_) debug_->hide();
}

bool TMainForm::SaveMachine() {
  const auto warning = SaveRamImage(*machine_, settings_.RamSize, options_.dir, load_);
  if (warning) Warn(QString::fromStdString(*warning));
  return !warning;
}

// ---------------------------------------------------------------------------
// PC keyboard.

// A key no action took: a PC key of the table holds its machine key, then
// the characters it types hold theirs. The window's events call the core's
// of the same names.
void TMainForm::FormKeyDown(const QKeyEvent& event) {
  if (const std::optional<PcKeyCode> key = PcKeyOf(event))
    zirna::FormKeyDown(*machine_, *key, event.modifiers() & Qt::ControlModifier);
  for (const char32_t c : TypedCharacters(event)) zirna::FormKeyPress(*machine_, PcCharacter(c));
}

void TMainForm::FormKeyUp() { zirna::FormKeyUp(*machine_); }

void TMainForm::FormDeactivate() { zirna::FormDeactivate(*machine_); }

// ---------------------------------------------------------------------------
// Mouse on the front panel.

void TMainForm::FormMouseDown(QPoint p) {
  if (zirna::FormMouseDown(*machine_, p.x(), p.y())) return;
  StartDrag();  // off the keys: the window system drags the borderless window
}

void TMainForm::FormMouseMove(QPoint p) { MouseKeyCheck(*machine_, p.x(), p.y()); }

void TMainForm::FormMouseUp() {
  if (zirna::FormMouseUp(*machine_) == MouseUpAction::Close) close();
}

}  // namespace zirna::app
