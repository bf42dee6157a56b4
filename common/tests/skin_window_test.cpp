// The skinned main window without a machine: frameless and centred, the
// scale, the actions by key and in the context menu, the close sequence run
// once on every way of closing, the slow-machine notice once, and the
// built-in skin for a folder that lacks one.
#include "common/qt/SkinWindow.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace common::qt {
namespace {

void EnsureApplication() {
  static int argc = 1;
  static char name[] = "pocket_qt_widgets_tests";
  static char* argv[] = {name, nullptr};
  if (QApplication::instance() == nullptr) new QApplication(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
}

class Window final : public SkinWindow {
 public:
  explicit Window(QStringList& messages, int scale = 1)
      : SkinWindow("Toy", qRgb(1, 2, 3), [&messages](QWidget*, MessageKind, const QString& t) { messages << t; }) {
    SetPanel(QSize(100, 50), scale);
    SetRunControl(&run);
    AddAction({"Debug Window", Qt::Key_F3, Qt::NoModifier, [this] { ++debugs; }});
    AddAction({"Close", Qt::Key_Q, Qt::ControlModifier, [this] { close(); }});
  }
  ~Window() override { CloseAtDestruction(); }

  void OnRunTimer() override {
    ++ticks;
    run.hostTime.ticksCut = 1;  // as if the host could not keep up
  }
  bool Key(int key, Qt::KeyboardModifiers modifiers) { return RunActionKey(key, modifiers); }
  QImage Skin(const std::filesystem::path& dir, const char* name, const QString& builtin) {
    return LoadSkin(dir, name, builtin);
  }
  void Start() { StartTimers(); }

  RunControl run;
  int debugs = 0;
  int ticks = 0;
  int shows = 0;
  int saves = 0;
  bool saveWorks = true;

  std::vector<QPoint> downs;
  int ups = 0, keyDowns = 0, keyUps = 0, deactivations = 0;

 protected:
  void FormMouseDown(QPoint p) override { downs.push_back(p); }
  void FormMouseMove(QPoint) override {}
  void FormMouseUp() override { ++ups; }
  void FormKeyDown(const QKeyEvent&) override { ++keyDowns; }
  void FormKeyUp() override { ++keyUps; }
  void FormDeactivate() override { ++deactivations; }
  void FormShow() override { ++shows; }
  bool SaveMachine() override {
    ++saves;
    return saveWorks;
  }
};

class SkinWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { EnsureApplication(); }
  QStringList messages;
};

TEST_F(SkinWindowTest, FramelessCentredAndScaled) {
  for (int scale : {0, 1, 3, 9}) {
    Window w(messages, scale);
    const int expected = std::clamp(scale, 1, 4);
    EXPECT_EQ(w.Scale(), expected);
    EXPECT_EQ(w.size(), QSize(100 * expected, 50 * expected));
    EXPECT_EQ(w.BackBuffer().size(), QSize(100, 50));
    EXPECT_EQ(w.BackBuffer().pixel(0, 0), qRgb(1, 2, 3));
    EXPECT_TRUE(w.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(w.windowTitle(), "Toy");
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE(std::abs(w.geometry().center().x() - screen.center().x()), 1);
  }
}

TEST_F(SkinWindowTest, ActionsRunByTheirKeysAndFromTheMenu) {
  Window w(messages);
  // F3 needs no modifier and takes any; Ctrl+Q needs Ctrl.
  EXPECT_TRUE(w.Key(Qt::Key_F3, Qt::NoModifier));
  EXPECT_TRUE(w.Key(Qt::Key_F3, Qt::ShiftModifier));
  EXPECT_EQ(w.debugs, 2);
  EXPECT_FALSE(w.Key(Qt::Key_Q, Qt::NoModifier));
  EXPECT_FALSE(w.Key(Qt::Key_F4, Qt::NoModifier));
  EXPECT_FALSE(w.IsClosed());

  QMenu* menu = w.ContextMenu();
  ASSERT_EQ(menu->actions().size(), 2);
  EXPECT_TRUE(menu->actions()[0]->text().startsWith("Debug Window\tF3"));
  EXPECT_TRUE(menu->actions()[1]->text().startsWith("Close\t"));
  EXPECT_TRUE(menu->actions()[1]->text().contains("Q"));
  menu->actions()[0]->trigger();
  EXPECT_EQ(w.debugs, 3);

  // Right-click opens the menu without blocking.
  w.show();
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), w.mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(&w, &event);
  EXPECT_TRUE(menu->isVisible());
  menu->hide();
  menu->actions()[1]->trigger();
  EXPECT_TRUE(w.IsClosed());
}

// The left button reaches the window's events in panel pixels, the right
// one only opens the menu; keys that run actions do not reach the machine,
// an auto-repeated release is no release.
TEST_F(SkinWindowTest, EventsReachTheProgramAsItsOwn) {
  Window w(messages, 2);
  w.show();
  QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(21, 9));
  QTest::mouseClick(&w, Qt::RightButton, {}, QPoint(40, 40));
  w.ContextMenu()->hide();
  ASSERT_EQ(w.downs.size(), 1u);
  EXPECT_EQ(w.downs[0], QPoint(10, 4));
  EXPECT_EQ(w.ups, 1);
  QTest::keyClick(&w, Qt::Key_F3);
  EXPECT_EQ(w.debugs, 1);
  EXPECT_EQ(w.keyDowns, 0);
  QTest::keyPress(&w, Qt::Key_A);
  QKeyEvent repeat(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a", true);
  QApplication::sendEvent(&w, &repeat);
  EXPECT_EQ(w.keyDowns, 1);
  const int ups = w.keyUps;
  QTest::keyRelease(&w, Qt::Key_A);
  EXPECT_EQ(w.keyUps, ups + 1);
  QEvent deactivate(QEvent::WindowDeactivate);
  QApplication::sendEvent(&w, &deactivate);
  EXPECT_EQ(w.deactivations, 1);
}

TEST_F(SkinWindowTest, TheCloseSequenceRunsOnceOnEveryWay) {
  enum class How { Close, Key, Destroy, DestroyUnshown };
  for (How how : {How::Close, How::Key, How::Destroy, How::DestroyUnshown}) {
    auto w = std::make_unique<Window>(messages);
    Window* raw = w.get();
    int saves = 0;
    QObject::connect(raw, &SkinWindow::closed, [&saves, raw] { saves = raw->saves; });
    if (how != How::DestroyUnshown) {
      w->show();
      EXPECT_EQ(w->shows, 1);
      w->Start();
      EXPECT_TRUE(w->TimersActive());
    }
    if (how == How::Close) w->close();
    if (how == How::Key) w->Key(Qt::Key_Q, Qt::ControlModifier);
    if (how == How::Close || how == How::Key) {
      EXPECT_TRUE(w->IsClosed());
      EXPECT_FALSE(w->TimersActive());
      EXPECT_TRUE(w->run.StopFlag);
      w->close();  // a second close saves nothing more
      w->show();   // nor does showing again
      EXPECT_EQ(w->shows, 1);
    }
    w.reset();
    // A window never shown is not saved at its destruction.
    EXPECT_EQ(saves, how == How::DestroyUnshown ? 0 : 1);
  }
}

TEST_F(SkinWindowTest, AFailedSaveIsRemembered) {
  Window w(messages);
  w.saveWorks = false;
  w.show();
  EXPECT_FALSE(w.SaveFailed());
  w.close();
  EXPECT_TRUE(w.SaveFailed());
}

TEST_F(SkinWindowTest, SlowMachineNoticeComesOnce) {
  Window w(messages);
  EXPECT_EQ(w.run.hostTime.perTickNs, kTickHostTimeNs);  // the window's ticks are bounded
  w.show();
  w.Start();
  QTest::qWait(100);
  EXPECT_GT(w.ticks, 2);
  EXPECT_EQ(messages, QStringList{SlowMachineNotice()});
  w.close();
}

TEST_F(SkinWindowTest, MissingSkinsComeFromTheBuiltInFolder) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("skin_window_" + std::to_string(QCoreApplication::applicationPid()));
  std::filesystem::create_directories(dir);
  const QString builtin = QString::fromStdString((dir / "builtin").string());
  std::filesystem::create_directories(dir / "builtin");
  QImage picture(4, 3, QImage::Format_RGB32);
  picture.fill(qRgb(9, 8, 7));
  ASSERT_TRUE(picture.save(builtin + "/face.bmp"));

  Window w(messages);
  EXPECT_EQ(w.Skin(dir, "face.bmp", builtin).size(), QSize(4, 3));
  EXPECT_EQ(messages, QStringList({"Failed to load the file face.bmp", "Using the built-in face.bmp instead"}));
  // Where the folder has the file, the folder's is taken, silently.
  messages.clear();
  picture.fill(qRgb(1, 1, 1));
  ASSERT_TRUE(picture.scaled(2, 2).save(QString::fromStdString((dir / "face.bmp").string())));
  EXPECT_EQ(w.Skin(dir, "face.bmp", builtin).size(), QSize(2, 2));
  EXPECT_TRUE(messages.isEmpty());
  // Neither: the warning alone and no picture.
  EXPECT_TRUE(w.Skin(dir, "keys.bmp", builtin).isNull());
  EXPECT_EQ(messages, QStringList{"Failed to load the file keys.bmp"});
  std::filesystem::remove_all(dir);
}

// Where the screen has room, beside means beside: right, else left, below,
// above, without covering the main window; else never over the display.
TEST(PlaceBeside, RightLeftBelowAboveOrLeavingTheDisplayInView) {
  const QRect area(0, 0, 2000, 1000);
  const QRect frame(0, 0, 200, 350);
  const QRect none;
  EXPECT_EQ(PlaceBeside(QRect(100, 100, 700, 280), frame, area, none), QPoint(808, 100));
  EXPECT_EQ(PlaceBeside(QRect(1290, 100, 700, 280), frame, area, none), QPoint(1082, 100));
  EXPECT_EQ(PlaceBeside(QRect(0, 100, 2000, 280), frame, area, none), QPoint(0, 388));
  EXPECT_EQ(PlaceBeside(QRect(0, 600, 2000, 280), frame, area, none), QPoint(0, 242));
  // No room anywhere (a 709 x 280 window centred on 800 x 600): the right
  // side, which leaves the display at (99, 196) in view.
  const QRect main(45, 160, 709, 280), display(99, 196, 384, 64);
  const QPoint p = PlaceBeside(main, frame, QRect(0, 0, 800, 600), display);
  EXPECT_FALSE(QRect(p, frame.size()).intersects(display));
  EXPECT_EQ(p, QPoint(600, 160));
}

}  // namespace
}  // namespace common::qt
