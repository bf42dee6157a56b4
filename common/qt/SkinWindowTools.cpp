// The tools every emulator window has beside its machine: text typed as key
// presses (Paste, drops), speed and pause, screenshots, the keyboard help
// and the status line that shows what is going on.
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeySequence>
#include <QLabel>
#include <QMimeData>
#include <QScrollArea>
#include <QStringList>
#include <QUrl>
#include <QVBoxLayout>

#include "common/qt/SavePng.h"
#include "common/qt/SkinWindow.h"

namespace common::qt {
namespace {

// How long a status message stays. ShowStatusMessage restarts the single-shot timer, so a newer
// message gets its own full 4 seconds.
constexpr int kMessageMs = 4000;

QString KeyText(int key, Qt::KeyboardModifiers modifiers) {
  return QKeySequence(static_cast<int>(modifiers) | key).toString(QKeySequence::NativeText);
}

QString Escaped(const QString& s) { return s.toHtmlEscaped(); }

}  // namespace

void SkinWindow::InitTools() {
  status_ = new QLabel(this);
  status_->setAutoFillBackground(true);
  status_->setStyleSheet("QLabel { background: #FFFFE0; color: black; padding: 1px 4px; }");
  status_->hide();
  messageTimer_.setSingleShot(true);
  // When the timer fires, only the message is dropped; pause, speed and typing progress stay in
  // the line.
  connect(&messageTimer_, &QTimer::timeout, this, [this] {
    message_.clear();
    UpdateStatus();
  });
}

void SkinWindow::AddToolActions(const std::filesystem::path& dataDir) {
  dataDir_ = dataDir;
  setAcceptDrops(AcceptsDrops());
  AddAction({"Paste", Qt::Key_V, Qt::ControlModifier, [this] { TypeText(QApplication::clipboard()->text()); }});
  AddAction({"Next Speed", Qt::Key_F10, Qt::NoModifier, [this] { SetSpeed(NextSpeed(speed_.speed)); }});
  AddAction({"Real Time", Qt::Key_F10, Qt::ShiftModifier, [this] { SetSpeed(RunSpeed::Real); }});
  AddAction({"Pause/Resume", Qt::Key_F11, Qt::NoModifier, [this] { SetPaused(!speed_.paused); }});
  AddAction({"Screenshot of the LCD", Qt::Key_F12, Qt::NoModifier, [this] { SaveScreenshot(false); }});
  AddAction({"Screenshot of the Window", Qt::Key_F12, Qt::ShiftModifier, [this] { SaveScreenshot(true); }});
  AddAction({"Keyboard Help", Qt::Key_F1, Qt::NoModifier, [this] { ShowKeyboardHelp(); }});
}

// ---------------------------------------------------------------------------
// Typing.

void SkinWindow::TypeText(const QString& text) {
  // Converted to UTF-32 so characters outside the basic plane reach TypedKeys as one char32_t
  // instead of two surrogate halves.
  const std::u32string chars(reinterpret_cast<const char32_t*>(text.toUcs4().constData()),
                             static_cast<std::size_t>(text.toUcs4().size()));
  // PlanTyping asks the form for each character's keys; characters with none end up in the skipped
  // notice.
  TypingPlan plan = PlanTyping(chars, [this](char32_t c) { return TypedKeys(c); }, typingTimes_);
  const std::string skipped = SkippedNotice(plan);
  // Timed from typingMs_, the machine time of the ticks run rather than wall time, so typing
  // follows speed and pause.
  typist_.Start(std::move(plan), typingMs_, [this](TypedKey k, bool press) { ApplyTypedKey(k, press); });
  if (!skipped.empty()) ShowStatusMessage(QString::fromStdString(skipped));
  UpdateStatus();
}

void SkinWindow::StopTyping() {
  if (!typist_.Active()) return;
  typist_.Cancel([this](TypedKey k, bool press) { ApplyTypedKey(k, press); });
  ShowStatusMessage("Typing stopped");
}

void SkinWindow::ApplyTypedKey(TypedKey key, bool press) { TypeKey(key, press); }

// One tick of the run timer with the typing: the keys due go down or up
// first; the tick's 10 ms count as machine time only when it ran.
TickEnd SkinWindow::ToolTick() {
  // Whether this tick runs the machine is read before OnRunTimer, which may set StopFlag. A
  // stopped or skipped tick still polls the typist but does not advance typing time.
  const bool runs = !run_->StopFlag && run_->SkipTicks <= 0;
  typist_.Poll(typingMs_, [this](TypedKey k, bool press) { ApplyTypedKey(k, press); });
  OnRunTimer();
  if (!runs) return TickEnd::Skipped;
  typingMs_ += kTickMilliseconds;
  // A StopFlag set during this tick still counts the tick's time, then reports StepCount instead
  // of Done.
  return run_->StopFlag ? TickEnd::StepCount : TickEnd::Done;
}

// ---------------------------------------------------------------------------
// Speed and pause.

void SkinWindow::SetSpeed(RunSpeed speed) {
  speed_.speed = speed;
  speed_.secondTicks = 0;
  UpdateStatus();
}

void SkinWindow::SetPaused(bool paused) {
  speed_.paused = paused;
  UpdateStatus();
}

// ---------------------------------------------------------------------------
// Screenshots.

QString SkinWindow::SaveScreenshot(bool wholeWindow) {
  // Saves the LCD part, unless the whole window was asked for or no display rectangle was set;
  // then the whole back buffer is saved.
  const QImage part = wholeWindow || displayRect_.isEmpty() ? backBuffer_ : backBuffer_.copy(displayRect_);
  // Scaled by the whole factor with FastTransformation, so each panel pixel becomes a sharp block
  // as on screen: 60x20 at scale 2 gives 120x40.
  const QImage image = part.scaled(part.size() * scale_, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  const QString stamp = QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss");
  const QString base = QString(wholeWindow ? "window-" : "screenshot-") + stamp;
  std::filesystem::path path = dataDir_ / (base + ".png").toStdString();
  // Two in the same second: the second one gets a number.
  for (int n = 2; std::filesystem::exists(path); ++n) path = dataDir_ / (base + '-' + QString::number(n) + ".png").toStdString();
  const SaveResult saved = SavePng(image, path);
  const QString shown = QString::fromStdString(std::filesystem::absolute(path).lexically_normal().string());
  if (!saved.ok()) {
    Warn("The screenshot could not be saved\n" + shown + ": " + QString::fromStdString(saved.reason));
    return {};
  }
  ShowStatusMessage("Saved " + shown);
  return shown;
}

// ---------------------------------------------------------------------------
// The status line and the keyboard help.

void SkinWindow::ShowStatusMessage(const QString& text) {
  message_ = text;
  messageTimer_.start(kMessageMs);
  UpdateStatus();
}

QString SkinWindow::StatusText() const {
  QStringList parts;
  if (speed_.paused) parts << "Paused";
  if (speed_.speed != RunSpeed::Real) parts << QString::fromUtf8(SpeedName(speed_.speed));
  // Progress appears only once Total() reaches kTypingProgressFrom, so a short paste shows
  // nothing.
  if (typist_.Active() && typist_.Total() >= kTypingProgressFrom)
    parts << QString("Typing %1 of %2 (Esc stops)").arg(typist_.Done()).arg(typist_.Total());
  if (!message_.isEmpty()) parts << message_;
  return parts.join("  \u00B7  ");
}

void SkinWindow::UpdateStatus() {
  if (status_ == nullptr) return;
  const QString text = StatusText();
  // Skips the relayout when neither the text nor the visibility would change, the usual case since
  // this runs after every run tick.
  if (text == status_->text() && status_->isVisible() == !text.isEmpty()) return;
  status_->setText(text);
  status_->setVisible(!text.isEmpty());
  status_->adjustSize();
  // Anchored to the bottom-right corner after adjustSize has given the label its new size.
  status_->move(width() - status_->width(), height() - status_->height());
}

QString SkinWindow::KeyboardHelpText() const {
  // Built as HTML, with every name and key escaped, so a character such as < or & shows as text.
  QString html = "<h3>Actions</h3><table>";
  for (const WindowAction& a : actions_)
    html += "<tr><td>" + Escaped(a.key ? KeyText(a.key, a.modifiers) : QString()) + "</td><td>" + Escaped(a.name) +
            "</td></tr>";
  html += "</table><h3>PC keys</h3><table>";
  for (const KeyHelpRow& r : KeyboardHelpRows())
    html += "<tr><td>" + Escaped(r.pcKey) + "</td><td>" + Escaped(r.machineKey) + "</td></tr>";
  return html + "</table>";
}

void SkinWindow::ShowKeyboardHelp() {
  // Made once and kept as a child of the window; later calls only refill the text, which picks up
  // actions added since.
  if (help_ == nullptr) {
    auto* dialog = new QDialog(this);
    dialog->setWindowTitle(windowTitle() + " Keyboard");
    auto* label = new QLabel(dialog);
    label->setTextFormat(Qt::RichText);
    label->setObjectName("helpText");
    auto* scroll = new QScrollArea(dialog);
    scroll->setWidget(label);
    scroll->setWidgetResizable(true);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(scroll);
    dialog->resize(420, 520);
    help_ = dialog;
  }
  help_->findChild<QLabel*>("helpText")->setText(KeyboardHelpText());
  help_->show();
  help_->raise();
}

// ---------------------------------------------------------------------------
// Drops.

void SkinWindow::dragEnterEvent(QDragEnterEvent* event) {
  // Accepted if any URL is a local file; otherwise the drag is ignored and no drop is offered.
  if (!AcceptsDrops() || !event->mimeData()->hasUrls()) return;
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) {
      event->acceptProposedAction();
      return;
    }
}

void SkinWindow::dropEvent(QDropEvent* event) {
  if (!AcceptsDrops()) return;
  for (const QUrl& url : event->mimeData()->urls()) {
    if (!url.isLocalFile()) continue;
    // Only the first local file is passed to DropFile; further dropped files are ignored.
    event->acceptProposedAction();
    DropFile(url.toLocalFile());
    return;
  }
}

}  // namespace common::qt
