// The main window's tools: Paste typing through the machine's keys, Esc
// stopping it, speed and pause with the clock following the machine's time,
// screenshots, the keyboard help and key tooltips from the window's tables,
// and a file dropped on the window sent through the Comm. Window.
#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QRegularExpression>
#include <QUrl>

#include "kelvo/app/CommForm.h"
#include "kelvo/core/Keyboard.h"
#include "kelvo/tests/gui/gui_test_support.h"

namespace kelvo::app::test {
namespace {

// Fixture for the window's tools: each test gets a scratch folder with the build's skins, font and
// ROM images, and collects warnings instead of showing them.
class ToolsTest : public DataFolder {
 protected:
  void SetUp() override {
    DataFolder::SetUp();
    CopyBuildData({"face.bmp", "keys.bmp", "charset.bin", "rom0.bin", "rom1.bin"});
  }
  // The false flag keeps the window's timers off, so the machine moves only when a test calls
  // RunTimerTick or OnSecTimer itself.
  std::unique_ptr<TMainForm> Open() {
    auto form = std::make_unique<TMainForm>(MainFormOptions{dir, Collector(), false});
    form->show();
    return form;
  }
  // Sends a press with empty text and no release, so a key the window maps to the machine stays
  // held afterwards.
  static void Key(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent event(QEvent::KeyPress, key, mods, "");
    QApplication::sendEvent(w, &event);
  }
};

// In "S1#\n" the '#' has no key: it is reported before typing starts and skipped, leaving three
// keys to type: 15, the '1' key and Enter.
TEST_F(ToolsTest, PasteTypesTheClipboardThroughTheKeysAndEscStopsIt) {
  auto form = Open();
  Machine& m = form->machine();
  QApplication::clipboard()->setText("S1#\n");
  ASSERT_TRUE(form->TriggerAction("Paste"));
  EXPECT_TRUE(form->Typing());
  EXPECT_TRUE(form->StatusText().contains("1 character cannot be typed and was skipped: #")) << form->StatusText().toStdString();
  std::vector<int> pressed;
  // Only changes of the held code are recorded, so a key held over several ticks counts once and
  // the zero gaps between keys are ignored; 100 ticks cover the three characters.
  for (int i = 0; i < 100; ++i) {
    form->RunTimerTick();
    if (m.keys.PcKey != 0 && (pressed.empty() || pressed.back() != m.keys.PcKey)) pressed.push_back(m.keys.PcKey);
  }
  EXPECT_EQ(pressed, (std::vector<int>{15, PcCharKey(U'1'), kKeyEnter}));
  EXPECT_FALSE(form->Typing());

  // A long text shows its progress; Esc stops it and lets go of the key,
  // without pressing the machine's Esc (power) key.
  form->TypeText(QString(200, 'A'));
  // Thirty ticks into 200 characters the typing is still under way, so the status line shows its
  // progress.
  for (int i = 0; i < 30; ++i) form->RunTimerTick();
  EXPECT_TRUE(form->StatusText().contains("Typing ")) << form->StatusText().toStdString();
  // While typing, Esc only stops the paste and lets go of the held key.
  Key(form.get(), Qt::Key_Escape);
  EXPECT_FALSE(form->Typing());
  EXPECT_EQ(m.keys.PcKey, 0);
  Key(form.get(), Qt::Key_Escape);  // now the machine's key again
  EXPECT_EQ(m.keys.PcKey, kKeyPower);
}

TEST_F(ToolsTest, SpeedKeysPauseAndTheClockFollowsTheMachine) {
  auto form = Open();
  Machine& m = form->machine();
  m.run.hostTime.clock = [] { return std::int64_t{0}; };  // the host keeps up, however busy it is
  // One tick at normal speed gives the cycles per tick that the speed check below multiplies by
  // eight.
  form->RunTimerTick();
  const std::uint64_t perTick = m.run.cyclesRun;
  ASSERT_GT(perTick, 0u);
  // Each F10 moves to the next speed; three presses from normal reach the eightfold speed.
  Key(form.get(), Qt::Key_F10);
  Key(form.get(), Qt::Key_F10);
  Key(form.get(), Qt::Key_F10);  // 8x
  EXPECT_EQ(form->Speed().speed, common::RunSpeed::Octuple);
  EXPECT_TRUE(form->StatusText().contains(QString::fromUtf8("8\u00D7")));
  const std::uint8_t tm = m.cpu.TM;
  std::uint64_t before = m.run.cyclesRun;
  form->RunTimerTick();
  // At eightfold speed one tick runs about eight normal ticks' cycles, within 50 cycles.
  EXPECT_NEAR(static_cast<double>(m.run.cyclesRun - before), 8.0 * perTick, 50.0);
  // The first tick plus these 99 make 100 ticks, eight emulated seconds at 8x, so TM rises by 8
  // from the ticks alone.
  for (int i = 0; i < 99; ++i) form->RunTimerTick();
  form->OnSecTimer();  // the 1 s timer of the host leaves the clock to the ticks
  EXPECT_EQ(m.cpu.TM, tm + 8);
  Key(form.get(), Qt::Key_F11);
  EXPECT_TRUE(form->Speed().paused);
  EXPECT_TRUE(form->StatusText().contains("Paused"));
  before = m.run.cyclesRun;
  // While paused, 200 ticks and a second timer run no cycles and leave TM as it was.
  for (int i = 0; i < 200; ++i) form->RunTimerTick();
  form->OnSecTimer();
  EXPECT_EQ(m.run.cyclesRun, before);
  EXPECT_EQ(m.cpu.TM, tm + 8);
  // F11 resumes and Shift+F10 returns to the default speed; at normal speed the second timer
  // advances TM again, to tm + 9.
  Key(form.get(), Qt::Key_F11);
  Key(form.get(), Qt::Key_F10, Qt::ShiftModifier);
  EXPECT_EQ(form->Speed(), common::SpeedControl{});
  EXPECT_EQ(form->StatusText(), "");
  form->OnSecTimer();
  EXPECT_EQ(m.cpu.TM, tm + 9);
}

TEST_F(ToolsTest, ScreenshotsOfTheLcdAndOfTheWindow) {
  WriteFile(dir / "kelvo.ini", "[Settings]\nScale=2\n");
  auto form = Open();
  // At scale 2, F12 saves the LCD at 768 x 128 and Shift+F12 the whole window at 1418 x 560; the
  // names carry eight and six digits.
  Key(form.get(), Qt::Key_F12);
  Key(form.get(), Qt::Key_F12, Qt::ShiftModifier);
  const QStringList lcd = QDir(QString::fromStdString(dir.string())).entryList({"screenshot-*.png"});
  const QStringList window = QDir(QString::fromStdString(dir.string())).entryList({"window-*.png"});
  ASSERT_EQ(lcd.size(), 1);
  ASSERT_EQ(window.size(), 1);
  EXPECT_TRUE(QRegularExpression("^screenshot-\\d{8}-\\d{6}\\.png$").match(lcd[0]).hasMatch()) << lcd[0].toStdString();
  EXPECT_EQ(QImage(QString::fromStdString((dir / lcd[0].toStdString()).string())).size(), QSize(768, 128));
  EXPECT_EQ(QImage(QString::fromStdString((dir / window[0].toStdString()).string())).size(), QSize(1418, 560));
  // The status line names the file of the last shot, the window's.
  EXPECT_TRUE(form->StatusText().contains(window[0]));
}

TEST_F(ToolsTest, KeyboardHelpAndTooltipsComeFromTheKeyTables) {
  auto form = Open();
  // F1 opens the help window; its text holds both the actions and the machine key codes.
  Key(form.get(), Qt::Key_F1);
  ASSERT_NE(form->KeyboardHelpWindow(), nullptr);
  EXPECT_TRUE(form->KeyboardHelpWindow()->isVisible());
  const QString help = form->KeyboardHelpText();
  for (const char* part : {"Next Speed", "Paste", "Keyboard Help", "key 14", "key 81"})
    EXPECT_TRUE(help.contains(part)) << part;
  // The context menu lists the same PC keys.
  QMenu* keys = nullptr;
  // The loop keeps the last action that has a submenu, the PC key list.
  for (QAction* a : form->ContextMenu()->actions())
    if (a->menu() != nullptr) keys = a->menu();
  ASSERT_NE(keys, nullptr);
  bool found = false;
  for (const QAction* a : keys->actions()) found = found || a->text() == "A\tkey 14";
  EXPECT_TRUE(found);

  // The middle of a key's panel rectangle, so KeyTipAt is asked at panel coordinates.
  const auto centre = [](int code) {
    const common::Rect r = PanelKeyOf(code).rect;
    return QPoint(r.x + r.w / 2, r.y + r.h / 2);
  };
  EXPECT_EQ(form->KeyTipAt(centre(14)), "Key code 14\nPC key: A");
  EXPECT_EQ(form->KeyTipAt(centre(kKeyEnter)), "Key code 81\nPC key: Return, Enter");
  EXPECT_EQ(form->KeyTipAt(centre(45)), "Key code 45\nno PC key");  // a blank key
  // A point on no key gives an empty tip.
  EXPECT_EQ(form->KeyTipAt(QPoint(2, 270)), "");
}

TEST_F(ToolsTest, ADroppedFileIsSentThroughTheCommWindow) {
  auto form = Open();
  TCommForm comm(form->machine().line, dir, Collector(), form.get());
  form->SetWindows(nullptr, &comm);
  WriteFile(dir / "prog.txt", "10 PRINT 1\r\n");
  // The drop opens the Comm. Window and starts sending the dropped file, shown by its status text.
  ASSERT_TRUE(form->acceptDrops());
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(QString::fromStdString((dir / "prog.txt").string()))});
  QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  static_cast<QObject*>(form.get())->event(&drop);  // past the toolkit's drag bookkeeping
  EXPECT_TRUE(drop.isAccepted());
  EXPECT_TRUE(comm.isVisible());
  EXPECT_EQ(comm.StatusText(), "Sending: prog.txt");
}

}  // namespace
}  // namespace kelvo::app::test
