/*
 * Builds the fixed-size "Fdd Server" window and ties it to the FddServer it owns. The constructor
 * places the widgets by absolute geometry, connects the server's signals, menus and timers, and
 * only then calls FormCreate, which starts the server and the 200 ms transfer poll. The button's
 * caption doubles as the drive state: Button1Click reads it to choose between inserting and
 * ejecting. Notices the server does not keep are shown for ten seconds, then noticeTimer_ restores
 * ShowStatus's line. FormClose runs once, whether it is reached from closeEvent or from the
 * destructor.
 */
#include "pellumsrv/app/MainForm.h"

#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QLayout>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>

#include "common/version.h"

namespace pellum {

namespace {

// Each tick colours the transfer lamp by whether any byte passed since the previous tick.
constexpr int kTransferMs = 200;
// A passing notice stays this long, then the status line is rebuilt.
constexpr int kNoticeMs = 10'000;
constexpr int kStatusMargin = 24;  // the status bar's frame and padding around its text
// These captions are also compared against in Button1Click, so the caption must be exactly one of
// them.
constexpr char kInsert[] = "Insert";
constexpr char kEject[] = "Eject";

// No layout is used: the box sits at the given rectangle inside its parent, which owns it.
QGroupBox* Box(QWidget* parent, const char* title, QRect at) {
  auto* box = new QGroupBox(title, parent);
  box->setGeometry(at);
  return box;
}

}  // namespace

TShape::TShape(QWidget* parent) : QWidget(parent) {}

void TShape::setColor(const QColor& color) {
  // The transfer timer sets the colour every 200 ms, so an unchanged colour skips the repaint.
  if (color == color_) return;
  color_ = color;
  update();
}

void TShape::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(color_);
  p.setBrush(color_);
  // The outline is drawn with the pen's right and bottom edges one pixel further out, so it is
  // shrunk by one pixel to stay inside the widget.
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

TMainForm::TMainForm(const QString& imagePath, QWidget* parent) : QMainWindow(parent) {
  setWindowTitle("Fdd Server");

  auto* client = new QWidget(this);
  client->setFixedSize(225, 150);
  setCentralWidget(client);

  auto* bevel = new QFrame(client);  // MenuBevel: the line under the menu
  bevel->setFrameShape(QFrame::HLine);
  bevel->setFrameShadow(QFrame::Sunken);
  bevel->setGeometry(0, 0, 225, 2);

  QGroupBox* connectedBox = Box(client, "Connection", {8, 8, 73, 57});
  ConnectedShape = new TShape(connectedBox);
  ConnectedShape->setGeometry(16, 16, 41, 33);
  QGroupBox* transferBox = Box(client, "Transfer", {88, 8, 73, 57});
  TransferShape = new TShape(transferBox);
  TransferShape->setGeometry(16, 16, 41, 33);
  QGroupBox* buttonBox = Box(client, "Floppy Disk", {8, 80, 105, 57});
  Button1 = new QPushButton(kInsert, buttonBox);
  Button1->setGeometry(24, 24, 57, 25);
  Button1->setFocusPolicy(Qt::NoFocus);
  connect(Button1, &QPushButton::clicked, this, &TMainForm::Button1Click);

  StatusBar1 = new QStatusBar(this);
  StatusBar1->setSizeGripEnabled(false);
  setStatusBar(StatusBar1);

  QMenu* file = menuBar()->addMenu("File");
  connect(file->addAction("Exit"), &QAction::triggered, this, &TMainForm::OnMenuExit);
  QMenu* help = menuBar()->addMenu("Help");
  connect(help->addAction("About"), &QAction::triggered, this, &TMainForm::OnMenuAbout);
  // The window then follows its size hint, so the minimum width FitStatus sets on the status bar
  // widens or narrows the window.
  layout()->setSizeConstraint(QLayout::SetFixedSize);

  ConnectedShape->setColor(ButtonFace());
  TransferShape->setColor(ButtonFace());
  connect(&server_, &FddServer::connectionLampChanged, this,
          [this](bool lit) { ConnectedShape->setColor(lit ? kLampLime : ButtonFace()); });
  connect(&server_, &FddServer::noticeAdded, this, &TMainForm::ShowNotice);
  // Single-shot and restarted by each notice, so the latest notice always gets the full ten
  // seconds.
  noticeTimer_.setSingleShot(true);
  noticeTimer_.setInterval(kNoticeMs);
  connect(&noticeTimer_, &QTimer::timeout, this, &TMainForm::ShowStatus);
  TransferTimer.setInterval(kTransferMs);
  connect(&TransferTimer, &QTimer::timeout, this, &TMainForm::OnTransferTimer);

  // Called after the connects, so notices the server emits while starting reach ShowNotice and the
  // lamp.
  FormCreate(imagePath);
  connectedBox->setToolTip(server_.listening() ? "Listening on " + server_.addressText() : server_.notices().join("\n"));
}

TMainForm::~TMainForm() { FormClose(); }

QColor TMainForm::ButtonFace() const { return palette().color(QPalette::Button); }

void TMainForm::FormCreate(const QString& imagePath) {
  setAcceptDrops(true);
  dialogFolder_ = QDir::currentPath();
  if (!imagePath.isEmpty()) {
    imageFileName_ = QFileInfo(imagePath).fileName();
    Button1->setText(kEject);
  }
  server_.Start(LoadServerSettings(kSettingsFile), imagePath);
  ShowStatus();
  TransferTimer.start();
}

// The image's file name, then anything that went wrong at start-up or
// insert (an image that cannot be opened, no log, no port).
void TMainForm::ShowStatus() {
  QStringList parts;
  const QString imageNotice = server_.imageNotice();
  parts << (imageNotice.isEmpty() ? imageFileName_ : imageNotice);
  for (const QString& n : server_.notices()) parts << n;
  // Drops empty parts so no separator dangles; with no image and one notice, only that notice
  // shows.
  parts.removeAll(QString());
  const QString text = parts.join(" \u2014 ");
  StatusBar1->showMessage(text);
  StatusBar1->setToolTip(text);
  FitStatus(text);
}

// The window grows to show the whole status text (and shrinks back with
// it), up to the width of the screen; beyond that the tooltip has it all.
void TMainForm::FitStatus(const QString& text) {
  const int wanted = StatusBar1->fontMetrics().horizontalAdvance(text) + kStatusMargin;
  const QScreen* s = screen();
  // Without a screen there is no cap. Example: text of 300 px gives wanted 324; on a 1920 px
  // screen most is 1896, so 324 is used.
  const int most = s ? s->availableGeometry().width() - kStatusMargin : wanted;
  StatusBar1->setMinimumWidth(std::min(wanted, most));
}

// A notice that is not kept by the server (a refused connection): shown for
// a while, then the status goes back to the image and the kept notices.
void TMainForm::ShowNotice(const QString& text) {
  // A kept notice is already part of the status line, so the line is rebuilt instead of showing it
  // alone.
  if (text == server_.imageNotice() || server_.notices().contains(text)) {
    ShowStatus();
    return;
  }
  StatusBar1->showMessage(text);
  StatusBar1->setToolTip(text);
  FitStatus(text);
  noticeTimer_.start();
}

void TMainForm::InsertChosenImage(const QString& path) {
  imageFileName_ = QFileInfo(path).fileName();
  server_.InsertImage(path);
  Button1->setText(kEject);
  ShowStatus();
}

void TMainForm::Button1Click() {
  if (Button1->text() == kInsert) {
    const QString path = QFileDialog::getOpenFileName(this, "Open a disk image file",
                                                      QDir(dialogFolder_).filePath("disk0.bin"));
    if (path.isEmpty()) return;  // cancelled
    // The next dialog opens in the folder of the chosen file.
    dialogFolder_ = QFileInfo(path).absolutePath();
    InsertChosenImage(path);
    return;
  }
  // The caption was "Eject": the name is cleared before ShowStatus so the line no longer shows it.
  imageFileName_.clear();
  server_.EjectImage();
  Button1->setText(kInsert);
  ShowStatus();
}

void TMainForm::OnMenuExit() { close(); }

void TMainForm::OnMenuAbout() {
  QMessageBox::information(this, "About",
                           QString("%1\nVersion %2, released %3").arg(kProgramName, QString::fromUtf8(common::ProjectVersion()), kReleaseDate));
}

// Amber for every 200 ms period in which a byte went through.
void TMainForm::OnTransferTimer() { TransferShape->setColor(server_.TakeTransfer() ? kLampAmber : ButtonFace()); }

void TMainForm::FormClose() {
  // Both closeEvent and the destructor call this, so the second call returns here.
  if (closed_) return;
  closed_ = true;
  // Stopped first so that no tick polls the server after it has closed.
  TransferTimer.stop();
  server_.Close();
}

void TMainForm::closeEvent(QCloseEvent* event) {
  FormClose();
  event->accept();
}

}  // namespace pellum
