#include "kelvo/app/CommForm.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QStatusBar>

#include <algorithm>

namespace kelvo::app {
namespace {

constexpr int kClientWidth = 195;
constexpr int kClientHeight = 351;
constexpr int kWatchIntervalMs = 50;

template <typename W>
W* Place(W* widget, const char* name, int x, int y, int w, int h) {
  widget->setObjectName(name);
  widget->setGeometry(x, y, w, h);
  // Buttons and check boxes are clicked, never reached by tabbing.
  widget->setFocusPolicy(Qt::ClickFocus);
  return widget;
}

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
  line_.endpoint = &transfer_;
}

TCommForm::~TCommForm() {
  if (line_.endpoint == &transfer_) line_.endpoint = nullptr;
}

void TCommForm::CommFormCreate() {
  setWindowTitle("Comm. Window");
  setAttribute(Qt::WA_QuitOnClose, false);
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
  for (const QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    width = std::max(width, w->x() + w->sizeHint().width() + 16);
  setFixedSize(width, kClientHeight);
  commStatusBar_ = Place(new QStatusBar(this), "CommStatusBar", 0, 332, width, 19);
  commStatusBar_->setSizeGripEnabled(false);

  flowCheckBox_->setChecked(transfer_.xonXoff);
  appendEofCheckBox_->setChecked(transfer_.appendEof);
  stopEofCheckBox_->setChecked(transfer_.stopUponEof);
  delaySpinEdit_->setValue(transfer_.charDelay);

  connect(sendButton_, &QPushButton::clicked, this, &TCommForm::SendButtonClick);
  connect(recvButton_, &QPushButton::clicked, this, &TCommForm::RecvButtonClick);
  connect(stopButton_, &QPushButton::clicked, this, &TCommForm::StopButtonClick);
  connect(delaySpinEdit_, &QSpinBox::valueChanged, this, [this](int v) { transfer_.charDelay = v; });
  connect(flowCheckBox_, &QCheckBox::toggled, this, [this](bool on) { transfer_.xonXoff = on; });
  connect(appendEofCheckBox_, &QCheckBox::toggled, this, [this](bool on) { transfer_.appendEof = on; });
  connect(stopEofCheckBox_, &QCheckBox::toggled, this, [this](bool on) { transfer_.stopUponEof = on; });

  watch_.setInterval(kWatchIntervalMs);
  connect(&watch_, &QTimer::timeout, this, &TCommForm::SyncView);
  SyncView();
}

QString TCommForm::StatusText() const { return commStatusBar_->currentMessage(); }

void TCommForm::SendButtonClick() {
  const QString name = chooseFile_(false, folder_);
  if (name.isEmpty()) return;
  SendFile(name);
}

bool TCommForm::SendFile(const QString& name) {
  if (transfer_.State() != CommState::Idle) return false;
  folder_ = QFileInfo(name).absolutePath();
  const CommSendResult result = transfer_.StartSend(name.toStdString());
  if (result == CommSendResult::OpenFailed)
    messages_(this, MessageKind::Error, "Cannot open the file " + QFileInfo(name).fileName());
  StartWatching();
  return true;
}

void TCommForm::RecvButtonClick() {
  const QString name = chooseFile_(true, folder_);
  if (name.isEmpty()) return;
  folder_ = QFileInfo(name).absolutePath();
  transfer_.StartReceive(name.toStdString());
  StartWatching();
}

void TCommForm::StopButtonClick() {
  transfer_.StopTransfer();
  SyncView();
}

void TCommForm::StartWatching() {
  SyncView();
  if (transfer_.State() != CommState::Idle) watch_.start();
}

void TCommForm::SyncView() {
  const bool idle = transfer_.State() == CommState::Idle;
  sendButton_->setEnabled(idle);
  recvButton_->setEnabled(idle);
  stopButton_->setEnabled(!idle);
  const CommProgress& p = transfer_.Progress();
  sendProgressBar_->setRange(p.min, p.max);
  sendProgressBar_->setValue(p.position);
  sendProgressBar_->setVisible(p.visible);
  const QString status = QString::fromStdString(transfer_.StatusText());
  if (commStatusBar_->currentMessage() != status) commStatusBar_->showMessage(status);
  if (idle) watch_.stop();
}

void TCommForm::showEvent(QShowEvent* event) {
  if (!placed_ && besideOf_ != nullptr) {
    placed_ = true;
    besideOf_->PlaceToolWindow(this);
  }
  QWidget::showEvent(event);
}

}  // namespace kelvo::app
