// The "Fdd Server" window, run offscreen.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QMenuBar>
#include <QMimeData>
#include <QUrl>
#include <QPushButton>
#include <QStatusBar>
#include <QTcpSocket>
#include <QTest>

#include <fstream>
#include <sstream>

#include <unistd.h>

#include "common/fonts/ProgramFonts.h"
#include "pellumsrv/testsupport/TestDisk.h"
#include "pellumsrv/app/MainForm.h"
#include "pellumsrv/cli/DiskTool.h"

namespace pellum {
namespace {

// Each test gets its own dir_ as working directory, holding a settings file and a freshly
// formatted 64-sector disk.bin, so the tests can use relative names; TearDown restores the saved
// directory.
class PellumWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!qApp) {
      // Qt requires argc and argv to stay valid while the QApplication exists, hence static; the
      // qApp check creates it once for all tests, and it is never deleted.
      static int argc = 1;
      static char name[] = "pellum_window_tests";
      static char* argv[] = {name, nullptr};
      new QApplication(argc, argv);
      common::fonts::UseProgramFonts();
    }
  }
  void SetUp() override {
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    // With Port=0 no test relies on a fixed port: the lamp test connects to whatever
    // form.server().port() reports.
    std::ofstream("pellumsrv.ini") << "[PELLUM]\nPort=0\n";
    std::ostringstream out, err;
    // ASSERT in SetUp stops the test before its body if formatting fails.
    ASSERT_EQ(DiskToolMain({"format", "disk.bin", "--sectors", "64"}, out, err), 0);
  }
  void TearDown() override { std::filesystem::current_path(old_); }

  test::TempDir dir_;
  std::filesystem::path old_;
};

TEST_F(PellumWindow, CaptionButtonAndStatusBarFollowTheImage) {
  TMainForm form("disk.bin");
  EXPECT_EQ(form.windowTitle(), "Fdd Server");
  EXPECT_EQ(form.Button1->text(), "Eject");
  EXPECT_EQ(form.StatusBar1->currentMessage(), "disk.bin");
  EXPECT_TRUE(form.server().drive().bios.diskPresent);
  EXPECT_TRUE(form.server().listening());

  // The same button toggles: with a disk it ejects and then reads "Insert".
  form.Button1->click();  // eject
  EXPECT_EQ(form.Button1->text(), "Insert");
  EXPECT_EQ(form.StatusBar1->currentMessage(), "");
  EXPECT_FALSE(form.server().drive().bios.diskPresent);

  // Inserting by full path still shows only the file name in the status bar.
  form.InsertChosenImage(QString::fromStdString((dir_ / "disk.bin").string()));
  EXPECT_EQ(form.Button1->text(), "Eject");
  EXPECT_EQ(form.StatusBar1->currentMessage(), "disk.bin");
  EXPECT_TRUE(form.server().drive().bios.diskPresent);

  QStringList menus;
  for (QAction* menu : form.menuBar()->actions()) {
    // Collects "Menu/Item" pairs so the whole menu structure is compared in one assertion.
    for (QAction* item : menu->menu()->actions()) menus << menu->text() + "/" + item->text();
  }
  EXPECT_EQ(menus, (QStringList{"File/Exit", "Help/About"}));

  // An empty image name leaves the drive without a disk but the form fully built.
  TMainForm empty("");
  EXPECT_EQ(empty.Button1->text(), "Insert");
  EXPECT_EQ(empty.StatusBar1->currentMessage(), "");
  EXPECT_FALSE(empty.server().drive().bios.diskPresent);
}

// What a file manager's drop of the file delivers to the window.
bool Drop(QWidget& w, const std::filesystem::path& file) {
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(file.string()))});
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  // QWidget::event is protected, but QObject::event is public and virtual, so the call through
  // QObject& still reaches the widget's own handler.
  static_cast<QObject&>(w).event(&drop);  // past the toolkit's drag bookkeeping
  return drop.isAccepted();
}

TEST_F(PellumWindow, ADroppedImageReplacesTheInsertedOne) {
  // A second valid image, so the drop visibly switches the status from disk.bin to other.bin.
  std::filesystem::copy_file(dir_ / "disk.bin", dir_ / "other.bin");
  TMainForm form("disk.bin");
  ASSERT_TRUE(form.acceptDrops());
  EXPECT_TRUE(Drop(form, dir_ / "other.bin"));
  EXPECT_EQ(form.Button1->text(), "Eject");
  EXPECT_EQ(form.StatusBar1->currentMessage(), "other.bin");
  EXPECT_TRUE(form.server().drive().bios.diskPresent);
  // A file that is no usable image: the same message as Insert gives it.
  TMainForm insert("");
  // A separate form inserts the missing file first to obtain the expected failure message for
  // comparison.
  insert.InsertChosenImage(QString::fromStdString((dir_ / "missing.bin").string()));
  // The drop of an unusable file is still accepted; the failure shows in the status and the disk
  // is removed.
  EXPECT_TRUE(Drop(form, dir_ / "missing.bin"));
  EXPECT_EQ(form.StatusBar1->currentMessage(), insert.StatusBar1->currentMessage());
  EXPECT_FALSE(form.server().drive().bios.diskPresent);
}

TEST_F(PellumWindow, StatusBarSaysWhyAnImageCannotBeUsed) {
  // A directory named like an image cannot be opened as one, and a log path inside a nonexistent
  // folder cannot be created; the status reports both reasons together, while the button and
  // listening server are unaffected.
  std::filesystem::create_directory("folder.bin");
  std::ofstream("pellumsrv.ini") << "[PELLUM]\nPort=0\nLogFile=no/such/folder/log.txt\n";
  TMainForm form("folder.bin");
  const QString status = form.StatusBar1->currentMessage();
  EXPECT_TRUE(status.contains("folder.bin cannot be opened for reading and writing")) << status.toStdString();
  EXPECT_TRUE(status.contains("cannot create the log file")) << status.toStdString();
  EXPECT_EQ(form.Button1->text(), "Eject");
  EXPECT_TRUE(form.server().listening());
}

// A long status (the image and a setting that could not be used) is shown
// whole: the window is as wide as the text needs.
TEST_F(PellumWindow, TheWindowIsWideEnoughForItsStatus) {
  TMainForm plain("disk.bin");
  plain.show();
  QApplication::processEvents();
  // Rewritten after plain is built, so only form reads the unusable Bind value.
  std::ofstream("pellumsrv.ini") << "[PELLUM]\nPort=0\nBind=not-an-address-at-all\n";
  TMainForm form("disk.bin");
  form.show();
  QApplication::processEvents();
  const QString text = form.StatusBar1->currentMessage();
  ASSERT_TRUE(text.startsWith("disk.bin \u2014 Bind address")) << text.toStdString();
  const int needed = form.StatusBar1->fontMetrics().horizontalAdvance(text);
  // With any font the text is wider than the design width (a machine
  // without fonts measures nothing, and the rest still holds).
  if (needed > 0) {
    EXPECT_GT(needed, plain.width());
  }
  EXPECT_GE(form.StatusBar1->width(), needed);
  EXPECT_GE(form.width(), needed);
}

TEST_F(PellumWindow, LampsFollowTheFirstConnectionAndTheTraffic) {
  TMainForm form("disk.bin");
  form.show();
  const QColor face = form.palette().color(QPalette::Button);
  EXPECT_EQ(form.ConnectedShape->color(), face);
  EXPECT_EQ(form.TransferShape->color(), face);

  QTcpSocket first;
  first.connectToHost(QHostAddress::LocalHost, form.server().port());
  // qWaitFor runs the event loop until the condition holds or the timeout passes.
  EXPECT_TRUE(QTest::qWaitFor([&] { return form.ConnectedShape->color() == kLampLime; }, 5000));
  QTcpSocket second;
  second.connectToHost(QHostAddress::LocalHost, form.server().port());
  // The lamp is already lime, so the second client is detected through clientCount instead.
  EXPECT_TRUE(QTest::qWaitFor([&] { return form.server().clientCount() == 2; }, 5000));
  first.disconnectFromHost();
  EXPECT_TRUE(QTest::qWaitFor([&] { return form.server().clientCount() == 1; }, 5000));
  EXPECT_EQ(form.ConnectedShape->color(), kLampLime);  // another client is still there

  // A one-byte request answered by a single zero byte, which should make the transfer lamp flash.
  second.write("\xD0", 1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return second.bytesAvailable() == 1; }, 5000));
  EXPECT_EQ(second.readAll(), QByteArray(1, '\0'));
  EXPECT_TRUE(QTest::qWaitFor([&] { return form.TransferShape->color() == kLampAmber; }, 1000));
  // Back to the button face within two timer periods.
  EXPECT_TRUE(QTest::qWaitFor([&] { return form.TransferShape->color() == face; }, 1000));

  second.disconnectFromHost();
  // Only when the last client leaves does the connected lamp return to the button face.
  EXPECT_TRUE(QTest::qWaitFor([&] { return form.ConnectedShape->color() == face; }, 5000));
}

}  // namespace
}  // namespace pellum
