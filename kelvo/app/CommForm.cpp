/*
 * Builds the Comm. Window by hand from fixed geometry and wires its controls to two members, a
 * CommTransfer and a SerialLink; the shared SerialLine points at one of them as its endpoint.
 * Buttons start a send, a receive or a link, and a 50 ms timer then calls SyncView. SyncView
 * mirrors the transfer's progress and status and the link's state into the controls, and stops the
 * timer once the transfer is idle and no link is open. While a link is open the transfer buttons
 * are disabled, and PollLink serves the link, handing the line back to the transfers when the link
 * closes.
 */
#include "kelvo/app/CommForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QStatusBar>

#include <algorithm>
#include <array>

#include "common/qt/Messages.h"

namespace kelvo::app {
namespace {

// Client size in pixels; the width is only a floor, widened to fit the controls' texts.
constexpr int kClientWidth = 195;
constexpr int kClientHeight = 351;
// How often the timer refreshes the view while a transfer or a link is active.
constexpr int kWatchIntervalMs = 50;

template <typename W>
W* Place(W* widget, const char* name, int x, int y, int w, int h) {
  widget->setObjectName(name);
  widget->setGeometry(x, y, w, h);
  // Buttons and check boxes are clicked, never reached by tabbing.
  widget->setFocusPolicy(Qt::ClickFocus);
  return widget;
}

// The far ends the window offers: the first is its own transfers.
struct FarEnd {
  const char* caption;
  const char* field;    // what the edit box holds
  const char* initial;  // its first text
  LinkKind kind;
};
// Index 0 is the window's own transfers; its kind is never used, because opening a link refuses
// index 0.
constexpr std::array<FarEnd, 4> kFarEnds{{
    {"Comm. Window transfers", "", "", LinkKind::Pty},
    {"Pseudo-terminal", "Link name (optional):", "", LinkKind::Pty},
    {"TCP listen", "[Address:]port:", "5555", LinkKind::Listen},
    {"TCP connect", "Host:port:", "localhost:5555", LinkKind::Connect},
}};
constexpr int kFarEndWidth = 174;

QString DefaultChooser(QWidget* parent, bool forWriting, const QString& folder) {
  return forWriting ? QFileDialog::getSaveFileName(parent, "Receive into", folder)
                    : QFileDialog::getOpenFileName(parent, "Send", folder);
}

}  // namespace

TCommForm::TCommForm(SerialLine& line, const std::filesystem::path& folder, MessageSink messages,
                     common::qt::SkinWindow* besideOf)
    : QWidget(nullptr, Qt::Window),
      line_(line),
      transfer_(line),
      messages_(std::move(messages)),
      besideOf_(besideOf),
      folder_(QString::fromStdString(folder.string())) {
  CommFormCreate();
  // The endpoint is set once the controls exist, so from construction on the line feeds this
  // window's transfer.
  line_.endpoint = &transfer_;
}

TCommForm::~TCommForm() {
  // Clears the endpoint only when it is one of this window's own objects, leaving an endpoint set
  // elsewhere alone.
  if (line_.endpoint == &transfer_ || line_.endpoint == &link_) line_.endpoint = nullptr;
}

void TCommForm::CommFormCreate() {
  setWindowTitle("Comm. Window");
  // Closing this window must not end the application.
  setAttribute(Qt::WA_QuitOnClose, false);
  // SetFileChooser can replace this default chooser, which lets callers bypass the dialogs.
  chooseFile_ = [this](bool forWriting, const QString& folder) { return DefaultChooser(this, forWriting, folder); };

  sendProgressBar_ = Place(new QProgressBar(this), "SendProgressBar", 24, 24, 145, 17);
  sendProgressBar_->setRange(0, 100);
  sendProgressBar_->setTextVisible(false);
  sendProgressBar_->hide();
  sendButton_ = Place(new QPushButton("Send", this), "SendButton", 40, 56, 113, 25);
  Place(new QLabel("Char delay:", this), "DelayLabel", 24, 100, 68, 16)->setFocusPolicy(Qt::NoFocus);
  delaySpinEdit_ = Place(new QSpinBox(this), "DelaySpinEdit", 112, 96, 57, 26);
  delaySpinEdit_->setRange(0, kCommMaxCharDelay);
  delaySpinEdit_->setFocusPolicy(Qt::StrongFocus);
  flowCheckBox_ = Place(new QCheckBox("Xon/Xoff", this), "FlowCheckBox", 24, 128, 137, 17);
  appendEofCheckBox_ = Place(new QCheckBox("Append EOF", this), "AppendEofCheckBox", 24, 152, 137, 17);
  recvButton_ = Place(new QPushButton("Receive", this), "RecvButton", 40, 192, 113, 25);
  stopButton_ = Place(new QPushButton("Stop", this), "StopButton", 40, 256, 113, 25);
  stopEofCheckBox_ = Place(new QCheckBox("Stop upon EOF", this), "StopEofCheckBox", 24, 296, 137, 17);
  // Wide enough for its controls' texts in the system's font.
  int width = kClientWidth;
  // Uses each direct child's x plus its preferred width plus a 16 px margin; for example, a check
  // box at x 24 wanting 170 px raises the width from 195 to 210.
  for (const QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    width = std::max(width, w->x() + w->sizeHint().width() + 16);
  // The far-end column is added to the right and its width is returned, so the status bar below
  // spans both columns.
  width += CreateFarEndControls(width);
  setFixedSize(width, kClientHeight);
  // Created last, after the width is known; until then commStatusBar_ stays null, which
  // FarEndChanged checks.
  commStatusBar_ = Place(new QStatusBar(this), "CommStatusBar", 0, 332, width, 19);
  commStatusBar_->setSizeGripEnabled(false);

  // The controls take their values from the transfer before any signal is connected, so these
  // settings do not write back.
  flowCheckBox_->setChecked(transfer_.xonXoff);
  appendEofCheckBox_->setChecked(transfer_.appendEof);
  stopEofCheckBox_->setChecked(transfer_.stopUponEof);
  delaySpinEdit_->setValue(transfer_.charDelay);

  connect(sendButton_, &QPushButton::clicked, this, &TCommForm::SendButtonClick);
  connect(recvButton_, &QPushButton::clicked, this, &TCommForm::RecvButtonClick);
  connect(stopButton_, &QPushButton::clicked, this, &TCommForm::StopButtonClick);
  connect(delaySpinEdit_, &QSpinBox::valueChanged, this, [this](int v) { transfer_.charDelay = v; });
  // Flow control applies both to the window's transfers and to the link.
  connect(flowCheckBox_, &QCheckBox::toggled, this, [this](bool on) { transfer_.xonXoff = link_.xonXoff = on; });
  connect(appendEofCheckBox_, &QCheckBox::toggled, this, [this](bool on) { transfer_.appendEof = on; });
  connect(stopEofCheckBox_, &QCheckBox::toggled, this, [this](bool on) { transfer_.stopUponEof = on; });

  watch_.setInterval(kWatchIntervalMs);
  connect(&watch_, &QTimer::timeout, this, &TCommForm::SyncView);
  SyncView();
}

// The far-end choice, in a column right of the transfer controls.
int TCommForm::CreateFarEndControls(int left) {
  const int x = left + 4;
  farEndBox_ = new QComboBox(this);
  for (const FarEnd& f : kFarEnds) farEndBox_->addItem(f.caption);
  // Wide enough for the longest choice in the system's font.
  const int w = std::max(kFarEndWidth, farEndBox_->sizeHint().width());
  Place(farEndBox_, "FarEndBox", x, 44, w, 25);
  Place(new QLabel("Far end:", this), "FarEndTitle", x, 24, w, 16)->setFocusPolicy(Qt::NoFocus);
  farEndLabel_ = Place(new QLabel(this), "FarEndLabel", x, 80, w, 16);
  farEndLabel_->setFocusPolicy(Qt::NoFocus);
  farEndEdit_ = Place(new QLineEdit(this), "FarEndEdit", x, 98, w, 25);
  farEndEdit_->setFocusPolicy(Qt::StrongFocus);
  // The 113 px button is centred in the column by offsetting it half of w - 113.
  linkButton_ = Place(new QPushButton("Open", this), "LinkButton", x + (w - 113) / 2, 136, 113, 25);
  linkStatusLabel_ = Place(new QLabel(this), "LinkStatusLabel", x, 172, w, 120);
  linkStatusLabel_->setWordWrap(true);
  linkStatusLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  linkStatusLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // The link starts with the same Xon/Xoff choice that the check box shows.
  link_.xonXoff = transfer_.xonXoff;
  connect(farEndBox_, &QComboBox::currentIndexChanged, this, &TCommForm::FarEndChanged);
  connect(linkButton_, &QPushButton::clicked, this, &TCommForm::LinkButtonClick);
  // Called directly because the items were added before the signal was connected, so no change
  // signal has filled the label and edit yet.
  FarEndChanged(0);
  // The extra 16 is the gap after the column.
  return w + 16;
}

void TCommForm::FarEndChanged(int index) {
  // The clamp turns -1, sent when the box has no current item, into 0, so the table is never
  // indexed out of range.
  const FarEnd& f = kFarEnds[static_cast<std::size_t>(std::clamp<int>(index, 0, kFarEnds.size() - 1))];
  farEndLabel_->setText(f.field);
  farEndEdit_->setText(f.initial);
  // During construction the status bar is still null, and SyncView would dereference it.
  if (commStatusBar_) SyncView();
}

void TCommForm::LinkButtonClick() {
  // A click while a link is open closes it; the button then reads Close.
  if (linkOpen_) {
    link_.Close();
    EndLink();
    return;
  }
  const int index = farEndBox_->currentIndex();
  // Index 0 means the window's own transfers, so there is nothing to open; a running transfer also
  // blocks opening.
  if (index <= 0 || transfer_.State() != CommState::Idle) return;
  const FarEnd& f = kFarEnds[static_cast<std::size_t>(index)];
  // Open returns a reason on failure and nothing on success; the edit's text is trimmed of
  // surrounding spaces first.
  if (const auto why = link_.Open({f.kind, farEndEdit_->text().trimmed().toStdString()})) {
    messages_(this, MessageKind::Error, QString::fromStdString("Cannot open the far end: " + *why));
    SyncView();
    return;
  }
  linkOpen_ = true;
  // From here on the machine's serial bytes go to the link instead of the transfer.
  line_.endpoint = &link_;
  // One poll right away serves the link and collects its first events before the view is
  // refreshed.
  PollLink();
  SyncView();
  // The timer keeps running while the link is open, since SyncView stops it only when no link is
  // open.
  watch_.start();
}

// Back to the window's own transfers.
void TCommForm::EndLink() {
  linkOpen_ = false;
  // Restores the transfer only if the link is still the endpoint, so an endpoint set elsewhere in
  // the meantime stays.
  if (line_.endpoint == &link_) line_.endpoint = &transfer_;
  SyncView();
}

void TCommForm::PollLink() {
  if (!linkOpen_) return;
  link_.Poll();
  // Each event goes to standard error under the program's name.
  for (const std::string& e : link_.TakeEvents()) common::qt::PrintNotice("kelvo", e);
  // A connection to a host that has ended leaves the window's transfers.
  if (link_.State() == LinkState::Closed) EndLink();
}

QString TCommForm::LinkStatusText() const { return linkStatusLabel_->text(); }

QString TCommForm::StatusText() const { return commStatusBar_->currentMessage(); }

void TCommForm::SendButtonClick() {
  const QString name = chooseFile_(false, folder_);
  if (name.isEmpty()) return;
  SendFile(name);
}

bool TCommForm::SendFile(const QString& name) {
  // One far end at a time: not while a transfer runs or a PC link is open.
  if (transfer_.State() != CommState::Idle || linkOpen_) return false;
  folder_ = QFileInfo(name).absolutePath();
  const CommSendResult result = transfer_.StartSend(name.toStdString());
  // A file that cannot be opened is reported, yet true is still returned; StartWatching starts the
  // timer only if the transfer has left Idle.
  if (result == CommSendResult::OpenFailed)
    messages_(this, MessageKind::Error, "Cannot open the file " + QFileInfo(name).fileName());
  StartWatching();
  return true;
}

void TCommForm::RecvButtonClick() {
  const QString name = chooseFile_(true, folder_);
  if (name.isEmpty()) return;
  folder_ = QFileInfo(name).absolutePath();
  // There is no busy check here: SyncView disables the Receive button while a transfer runs or a
  // link is open.
  transfer_.StartReceive(name.toStdString());
  StartWatching();
}

void TCommForm::StopButtonClick() {
  transfer_.StopTransfer();
  SyncView();
}

void TCommForm::StartWatching() {
  SyncView();
  // SyncView runs first, so a transfer that has already ended leaves the timer off.
  if (transfer_.State() != CommState::Idle) watch_.start();
}

void TCommForm::SyncView() {
  const bool idle = transfer_.State() == CommState::Idle;
  sendButton_->setEnabled(idle && !linkOpen_);
  recvButton_->setEnabled(idle && !linkOpen_);
  stopButton_->setEnabled(!idle);
  // Index 0, the window's own transfers, counts as no link chosen.
  const bool linkChosen = farEndBox_->currentIndex() > 0;
  farEndBox_->setEnabled(idle && !linkOpen_);
  farEndEdit_->setEnabled(linkChosen && !linkOpen_);
  // While a link is open the choice box is disabled, so linkChosen stays true and the Close button
  // stays clickable.
  linkButton_->setEnabled(idle && linkChosen);
  linkButton_->setText(linkOpen_ ? "Close" : "Open");
  // The text is blank when the window's own transfers are chosen and no link is open.
  const QString linkText = linkChosen || linkOpen_ ? QString::fromStdString(link_.StatusText()) : QString();
  // The text is set only when it changes, since this runs every 50 ms.
  if (linkStatusLabel_->text() != linkText) linkStatusLabel_->setText(linkText);
  const CommProgress& p = transfer_.Progress();
  sendProgressBar_->setRange(p.min, p.max);
  sendProgressBar_->setValue(p.position);
  sendProgressBar_->setVisible(p.visible);
  const QString status = QString::fromStdString(transfer_.StatusText());
  if (commStatusBar_->currentMessage() != status) commStatusBar_->showMessage(status);
  // The timer stops itself once nothing needs watching.
  if (idle && !linkOpen_) watch_.stop();
}

void TCommForm::showEvent(QShowEvent* event) {
  // The window is placed once, on the first show; later shows leave its position as it is.
  if (!placed_ && besideOf_ != nullptr) {
    placed_ = true;
    besideOf_->PlaceToolWindow(this);
  }
  QWidget::showEvent(event);
}

}  // namespace kelvo::app
