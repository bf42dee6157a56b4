// The main window on the offscreen platform: mouse and PC keys reach the
// machine as on the front panel, keys are drawn pressed and released, F9
// resets, the close sequence saves, and the LCD shows what the machine drew.
#include "kelvo/app/MainForm.h"

#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QMouseEvent>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "kelvo/app/CommForm.h"
#include "testsupport/run_tool.h"
#include "testsupport/temp_dir.h"
#include "kelvo/app/DebugForm.h"
#include "kelvo/core/Def.h"
#include "kelvo/core/RunSlice.h"
#include "kelvo/core/State.h"
#include "kelvo/tests/gui/gui_test_support.h"

namespace kelvo::app::test {
namespace {

class MainFormTest : public DataFolder {
 protected:
  void SetUp() override {
    DataFolder::SetUp();
    CopyBuildData({"face.bmp", "keys.bmp", "charset.bin", "rom0.bin", "rom1.bin"});
  }

  // The window as the program starts it, shown; its timers stay off so the
  // test moves the machine itself.
  std::unique_ptr<TMainForm> Open(bool startTimers = false) {
    auto form = std::make_unique<TMainForm>(MainFormOptions{dir, Collector(), startTimers});
    form->show();
    return form;
  }

  static void SendMouse(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButtons held) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(p), QPointF(w->mapToGlobal(p)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
  }
  static void Press(QWidget* w, QPoint p) { SendMouse(w, QEvent::MouseButtonPress, p, Qt::LeftButton); }
  static void Move(QWidget* w, QPoint p) { SendMouse(w, QEvent::MouseMove, p, Qt::LeftButton); }
  static void Release(QWidget* w, QPoint p) { SendMouse(w, QEvent::MouseButtonRelease, p, Qt::NoButton); }

  static void Key(QWidget* w, QEvent::Type type, int key, const QString& text, bool autoRepeat = false) {
    QKeyEvent event(type, key, Qt::NoModifier, text, autoRepeat);
    QApplication::sendEvent(w, &event);
  }
};

QImage Grab(QWidget* w) { return w->grab().toImage().convertToFormat(QImage::Format_RGB32); }

TEST_F(MainFormTest, StartsWithTheCaptionsAndSizeOfTheMachine) {
  auto form = Open();
  EXPECT_EQ(form->windowTitle(), "FX-870P");
  EXPECT_TRUE(form->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(form->size(), QSize(709, 280));
  EXPECT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
  // Shown: the machine was reset with only the switch bit in F.
  EXPECT_EQ(form->machine().cpu.F, 0x08);
  EXPECT_EQ(form->machine().run.CyclesPerTick, 9100);
  TDebugForm debug(form->machine());
  TCommForm comm(form->machine().line, dir, Collector(), form.get());
  EXPECT_EQ(debug.windowTitle(), "Debug Window");
  EXPECT_EQ(comm.windowTitle(), "Comm. Window");
}

TEST_F(MainFormTest, MousePressesHoldTheKeyUnderThePointerAtEveryScale) {
  struct Case {
    int x, y, code;
  };
  const Case cases[] = {{60, 145, 4}, {60, 211, 14}, {20, 244, 3}, {20, 178, 0}, {93, 145, 0}, {31, 178, 24},
                        {5, 5, 82},   {657, 118, 67}, {35, 219, 1}};
  for (int scale : {1, 2, 3}) {
    WriteFile(dir / "kelvo.ini", "[Settings]\nScale=" + std::to_string(scale) + "\n");
    auto form = Open();
    ASSERT_EQ(form->Scale(), scale);
    EXPECT_EQ(form->size(), QSize(709 * scale, 280 * scale));
    QSignalSpy drags(form.get(), &TMainForm::dragStarted);
    int expectedDrags = 0;
    for (const Case& c : cases) {
      // The last window pixel of the panel pixel still belongs to it.
      const QPoint at(c.x * scale + scale - 1, c.y * scale + scale - 1);
      Press(form.get(), at);
      EXPECT_EQ(form->machine().keys.MouseKey, c.code) << c.x << "," << c.y << " scale " << scale;
      expectedDrags += c.code == 0;
      EXPECT_EQ(drags.count(), expectedDrags);
      Release(form.get(), at);
    }
  }
}

TEST_F(MainFormTest, PressDrawsTheKeySunkAndReleaseRedrawsIt) {
  auto form = Open();
  const QImage before = Grab(form.get());
  const PanelKey key = PanelKeyOf(24);
  const QRect keyRect(key.rect.x, key.rect.y, key.rect.w, key.rect.h);

  Press(form.get(), QPoint(31, 178));
  const QImage pressed = Grab(form.get());
  bool changed = false;
  for (int y = 0; y < 280; ++y)
    for (int x = 0; x < 709; ++x) {
      if (pressed.pixel(x, y) == before.pixel(x, y)) continue;
      ASSERT_TRUE(keyRect.contains(x, y)) << "changed outside the key at " << x << "," << y;
      changed = true;
    }
  EXPECT_TRUE(changed);
  // The key's face moved one pixel right and down.
  const QPoint centre = keyRect.center();
  EXPECT_EQ(pressed.pixel(centre + QPoint(1, 1)), before.pixel(centre));

  // Moving off the key with the button held lets go of it and restores it.
  Move(form.get(), QPoint(31, 200));
  EXPECT_EQ(form->machine().keys.MouseKey, 0);
  EXPECT_EQ(Grab(form.get()), before);

  // So does the button going up on it; group 0's spot stays held.
  Press(form.get(), QPoint(60, 145));
  Release(form.get(), QPoint(60, 145));
  EXPECT_EQ(form->machine().keys.MouseKey, 0);
  EXPECT_EQ(Grab(form.get()), before);
  Press(form.get(), QPoint(35, 219));
  Move(form.get(), QPoint(300, 250));
  Release(form.get(), QPoint(300, 250));
  EXPECT_EQ(form->machine().keys.MouseKey, 1);
}

TEST_F(MainFormTest, ScaledWindowShowsEveryPanelPixelAsASquare) {
  WriteFile(dir / "kelvo.ini", "[Settings]\nScale=2\n");
  auto form = Open();
  form->OnRefreshTimer();
  Press(form.get(), QPoint(2 * 481, 2 * 118));
  const QImage expected = form->BackBuffer().scaled(709 * 2, 280 * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  EXPECT_EQ(Grab(form.get()), expected.convertToFormat(QImage::Format_RGB32));
}

// The window repaints only what changed: an LCD pixel is 2 x 2 panel pixels
// (times the scale squared in window pixels).
TEST_F(MainFormTest, RefreshRepaintsOnlyWhatChanged) {
  for (int scale : {1, 2}) {
    WriteFile(dir / "kelvo.ini", "[Settings]\nScale=" + std::to_string(scale) + "\n");
    auto form = Open();
    Machine& m = form->machine();
    m.lcd.LcdControl = 0x86;
    m.lcd.DisplayOn = true;
    form->OnRefreshTimer();
    QCoreApplication::processEvents();
    const PaintStats start = form->Paints();
    ASSERT_GT(start.paints, 0u) << "the platform paints on processEvents";

    form->OnRefreshTimer();  // nothing changed: nothing repainted
    QCoreApplication::processEvents();
    EXPECT_EQ(form->Paints().pixels, start.pixels);

    // A new control byte redraws the whole picture, but nothing looks
    // different: nothing is repainted.
    m.lcd.LcdControl = 0x87;
    form->OnRefreshTimer();
    QCoreApplication::processEvents();
    EXPECT_EQ(form->Paints().pixels, start.pixels);

    m.lcd.ram[1][2 * 192 + 10] = 0x9;  // controller 1, row 2, column 5: pixels 0 and 3 of 4
    m.lcd.ram[0][3 * 192 + 1] = 0x1;   // controller 0, row 3, column 0: the bottom pixel
    form->OnRefreshTimer();
    QCoreApplication::processEvents();
    EXPECT_EQ(form->Paints().pixels - start.pixels, (2u * 8 + 2 * 2) * scale * scale);
    const QImage shown = Grab(form.get());
    EXPECT_EQ(shown.pixel((54 + 202) * scale, (36 + 32) * scale), qRgb(0, 0, 0));
    EXPECT_EQ(shown.pixel((54 + 202) * scale, (36 + 34) * scale), qRgb(255, 255, 255));
  }
}

TEST_F(MainFormTest, PcKeysHoldTheirCodesUntilAnyKeyIsReleased) {
  auto form = Open();
  Keyboard& keys = form->machine().keys;
  struct Case {
    int key;
    const char* text;
    int code;
  };
  const Case cases[] = {{Qt::Key_A, "a", 14},         {Qt::Key_A, "A", 14},        {Qt::Key_Plus, "+", 76},
                        {Qt::Key_Space, " ", 44},     {Qt::Key_Return, "\r", 81},  {Qt::Key_Enter, "\r", 81},
                        {Qt::Key_Backspace, "\b", 66}, {Qt::Key_Escape, "\x1b", 67}, {Qt::Key_PageUp, "", 13},
                        {Qt::Key_PageDown, "", 3},    {Qt::Key_Left, "", 10},      {Qt::Key_Up, "", 8},
                        {Qt::Key_Right, "", 11},      {Qt::Key_Down, "", 9},       {Qt::Key_Insert, "", 12},
                        {Qt::Key_Period, ".", 79}};
  for (const Case& c : cases) {
    Key(form.get(), QEvent::KeyPress, c.key, c.text);
    EXPECT_EQ(keys.PcKey, c.code) << c.text;
    // The auto-repeat's release keeps the key; a real release of any key lets go.
    Key(form.get(), QEvent::KeyRelease, c.key, c.text, true);
    EXPECT_EQ(keys.PcKey, c.code);
    Key(form.get(), QEvent::KeyRelease, Qt::Key_Shift, "");
    EXPECT_EQ(keys.PcKey, 0);
  }
  // Unmapped keys hold nothing.
  Key(form.get(), QEvent::KeyPress, Qt::Key_Tab, "\t");
  Key(form.get(), QEvent::KeyPress, Qt::Key_Exclam, "!");
  EXPECT_EQ(keys.PcKey, 0);
}

TEST_F(MainFormTest, KeyInterruptOnlyWhenTheMachineAsksForIt) {
  auto form = Open();
  Machine& m = form->machine();
  m.cpu.IE = 0x40;
  struct Case {
    std::uint8_t ia;
    bool raised;
  };
  for (const Case& c : {Case{0x91, true}, Case{0x81, false}, Case{0x11, false}}) {
    m.cpu.IB = 0;
    m.cpu.IA = c.ia;
    Key(form.get(), QEvent::KeyPress, Qt::Key_Escape, "\x1b");
    EXPECT_EQ((m.cpu.IB & 0x08) != 0, c.raised) << int(c.ia);
    Key(form.get(), QEvent::KeyRelease, Qt::Key_Escape, "\x1b");
  }
  // Esc holds the power key but only the mouse's release of it wakes.
  m.cpu.Halted = true;
  Key(form.get(), QEvent::KeyPress, Qt::Key_Escape, "\x1b");
  Key(form.get(), QEvent::KeyRelease, Qt::Key_Escape, "\x1b");
  EXPECT_TRUE(m.cpu.Halted);
  Press(form.get(), QPoint(657, 118));
  EXPECT_TRUE(m.cpu.Halted);
  Release(form.get(), QPoint(657, 118));
  EXPECT_FALSE(m.cpu.Halted);
}

TEST_F(MainFormTest, FunctionKeysShowTheWindowsAndResetTheMachine) {
  auto form = Open();
  Machine& m = form->machine();
  TDebugForm debug(m);
  TCommForm comm(m.line, dir, Collector(), form.get());
  form->SetWindows(&debug, &comm);

  Key(form.get(), QEvent::KeyPress, Qt::Key_F4, "");
  EXPECT_TRUE(comm.isVisible());
  Key(form.get(), QEvent::KeyPress, Qt::Key_F3, "");
  EXPECT_TRUE(debug.isVisible());
  EXPECT_TRUE(m.run.StopFlag);
  EXPECT_EQ(kelvo::RunTick(m), TickEnd::Stopped);
  debug.close();
  EXPECT_FALSE(m.run.StopFlag);
  EXPECT_EQ(m.run.SkipTicks, kResumeSkipTicks);

  // F9: the machine reset; the powered LCD goes silver at the next refresh.
  m.cpu.PC = 0x1234;
  m.cpu.IE = 0xFF;
  m.cpu.Halted = true;
  m.lcd.LcdControl = 0xC6;
  m.lcd.ram[0][0] = 0xF;
  m.lcd.DisplayOn = true;
  form->OnRefreshTimer();
  EXPECT_EQ(Grab(form.get()).pixel(54, 36), qRgb(0, 0, 0));
  Key(form.get(), QEvent::KeyPress, Qt::Key_F9, "");
  EXPECT_EQ(m.cpu.PC, 0);
  EXPECT_EQ(m.cpu.IE, 0);
  EXPECT_FALSE(m.cpu.Halted);
  EXPECT_EQ(m.lcd.LcdControl, 0);
  EXPECT_EQ(m.lcd.ram[0][0], 0);
  form->OnRefreshTimer();
  EXPECT_EQ(Grab(form.get()).pixel(54, 36), qRgb(0xC0, 0xC0, 0xC0));
}

TEST_F(MainFormTest, DeactivationLetsGoOfTheHeldKeys) {
  auto form = Open();
  QApplication::setActiveWindow(form.get());
  Press(form.get(), QPoint(31, 178));
  Key(form.get(), QEvent::KeyPress, Qt::Key_A, "a");
  ASSERT_EQ(form->machine().keys.MouseKey, 24);
  ASSERT_EQ(form->machine().keys.PcKey, 14);
  const QImage held = Grab(form.get());
  QWidget other;
  other.show();
  QApplication::setActiveWindow(&other);
  EXPECT_EQ(form->machine().keys.MouseKey, 0);
  EXPECT_EQ(form->machine().keys.PcKey, 0);
  EXPECT_NE(Grab(form.get()), held);
}

TEST_F(MainFormTest, ClosingByAnyWaySavesTheMachineWhereTheNextStartFindsIt) {
  enum class How { Close, CloseButton, Destroy };
  for (How how : {How::Close, How::CloseButton, How::Destroy}) {
    fs::remove(dir / "ram0.bin");
    fs::remove(dir / "register.bin");
    auto form = Open(true);
    QSignalSpy closed(form.get(), &TMainForm::closed);
    Machine& m = form->machine();
    RegionImage(m, 2)[0x100] = 0x5A;
    m.cpu.R[3] = 0x77;
    m.cpu.US = 0xBEEF;
    if (how == How::Close) form->close();
    if (how == How::CloseButton) {
      Press(form.get(), QPoint(23, 5));
      EXPECT_EQ(closed.count(), 0);  // the button acts when it goes up
      Release(form.get(), QPoint(23, 5));
    }
    if (how == How::Close || how == How::CloseButton) {
      EXPECT_EQ(closed.count(), 1);
      EXPECT_TRUE(m.run.StopFlag);
      EXPECT_FALSE(form->TimersActive());
    }
    form.reset();
    const std::string regs = ReadFile(dir / "register.bin");
    ASSERT_EQ(regs.size(), 36u);
    EXPECT_EQ(static_cast<std::uint8_t>(regs[3]), 0x77);
    EXPECT_EQ(static_cast<std::uint8_t>(regs[34]), 0xEF);
    EXPECT_EQ(static_cast<std::uint8_t>(regs[35]), 0xBE);
    EXPECT_EQ(fs::file_size(dir / "ram0.bin"), RegionSize(kMemoryRegions[2]));

    auto again = std::make_unique<TMainForm>(MainFormOptions{dir, Collector(), false});
    EXPECT_EQ(RegionImage(again->machine(), 2)[0x100], 0x5A);
    EXPECT_EQ(again->machine().cpu.R[3], 0x77);
  }
  EXPECT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
}

TEST_F(MainFormTest, MissingOrBrokenFilesAreReportedAndTheMachineStillRuns) {
  for (const char* n : {"charset.bin", "rom0.bin", "rom1.bin", "keys.bmp"}) fs::remove(dir / n);
  WriteFile(dir / "face.bmp", "BM this is not a bitmap");
  WriteFile(dir / "kelvo.ini", "garbage\n[Settings]\nOscFreq=1820\nScale=9\n");
  fs::create_directory(dir / "ram0.bin");  // can be neither read nor saved over
  {
    auto form = Open();
    // "rom1.bin" holds two regions of the memory map: one warning for each;
    // "ram0.bin" is reported in the order of the regions. Each names its
    // reason on a second line. The font and the skins come from the
    // program's own copies, and it says so.
    EXPECT_EQ(messages, QStringList({"Failed to load the file charset.bin\ncharset.bin: missing",
                                     "Using the built-in charset.bin instead",
                                     "Failed to load the file rom0.bin\nrom0.bin: missing",
                                     "Failed to load the file rom1.bin\nrom1.bin: missing",
                                     "Failed to load the file ram0.bin\nram0.bin: not a regular file",
                                     "Failed to load the file rom1.bin\nrom1.bin: missing",
                                     "Failed to load the file keys.bmp", "Using the built-in keys.bmp instead",
                                     "Failed to load the file face.bmp", "Using the built-in face.bmp instead"}));
    EXPECT_EQ(form->Scale(), 4);
    EXPECT_EQ(form->machine().run.CyclesPerTick, 18200);
    form->OnRunTimer();
    EXPECT_GT(form->machine().run.stepsRun, 0u);
    Press(form.get(), QPoint(4 * 60, 4 * 145));
    EXPECT_EQ(form->machine().keys.MouseKey, 4);
    messages.clear();
    form->close();
  }
  // The registers belong with the RAM that could not be read: neither is
  // saved, and the messages say so rather than "Failed to save".
  EXPECT_EQ(messages, QStringList({"The file register.bin was not saved: it belongs with ram0.bin, which could not "
                                   "be read at start",
                                   "The file ram0.bin was not saved: it could not be read at start"}));
  EXPECT_FALSE(fs::exists(dir / "register.bin"));
}

// A folder without skins and font shows the program's own: the same panel
// and the same glyphs as the build's files.
TEST_F(MainFormTest, AFolderWithoutSkinsShowsTheBuiltInOnes) {
  auto withFiles = Open();
  const QImage expected = Grab(withFiles.get());
  const auto glyphs = withFiles->machine().lcd.glyphs;
  withFiles.reset();
  for (const char* n : {"charset.bin", "keys.bmp", "face.bmp"}) fs::remove(dir / n);
  messages.clear();
  auto form = Open();
  EXPECT_EQ(Grab(form.get()), expected);
  EXPECT_EQ(form->machine().lcd.glyphs, glyphs);
  EXPECT_EQ(messages.size(), 6) << messages.join("; ").toStdString();
}

// Every action is in the context menu with its key, and Ctrl+Q closes the
// window as the close button does: the machine is saved.
TEST_F(MainFormTest, ContextMenuListsTheActionsAndCtrlQCloses) {
  auto form = Open();
  TDebugForm debug(form->machine());
  TCommForm comm(form->machine().line, dir, Collector(), form.get());
  form->SetWindows(&debug, &comm);
  QStringList entries;
  for (const QAction* a : form->ContextMenu()->actions()) entries << a->text().section('\t', 0, 0);
  EXPECT_EQ(entries, QStringList({"Debug Window", "Comm. Window", "Reset", "Paste", "Next Speed", "Real Time",
                                  "Pause/Resume", "Screenshot of the LCD", "Screenshot of the Window", "Keyboard Help",
                                  "Quick save", "Quick load", QString::fromUtf8("Save state\u2026"),
                                  QString::fromUtf8("Load state\u2026"), "Close", "PC Keys"}));
  EXPECT_TRUE(form->ContextMenu()->actions()[1]->text().endsWith("F4"));
  form->ContextMenu()->actions()[1]->trigger();
  EXPECT_TRUE(comm.isVisible());
  // The right button presses no key.
  QMouseEvent right(QEvent::MouseButtonPress, QPointF(60, 145), QPointF(form->mapToGlobal(QPoint(60, 145))),
                    Qt::RightButton, Qt::RightButton, Qt::NoModifier);
  QApplication::sendEvent(form.get(), &right);
  EXPECT_EQ(form->machine().keys.MouseKey, 0);

  QSignalSpy closed(form.get(), &TMainForm::closed);
  QKeyEvent ctrlQ(QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier, "\x11");
  QApplication::sendEvent(form.get(), &ctrlQ);
  EXPECT_EQ(closed.count(), 1);
  EXPECT_FALSE(comm.isVisible());
  EXPECT_EQ(ReadFile(dir / "register.bin").size(), 36u);
}

// F2 saves the machine into "quick.state" of the data folder, Shift+F2 brings
// it back, the LCD included; Ctrl+S and Ctrl+O go through the file dialog.
// A damaged file, or a state of other ROM images the user does not want,
// leaves the machine running as it was.
TEST_F(MainFormTest, SaveStatesByKeysAndDialogs) {
  auto form = Open();
  Machine& m = form->machine();
  QString chosen;
  bool answer = false;
  QStringList questions;
  form->SetStateDialogs(
      [&](QWidget*, const QString& q) {
        questions << q;
        return answer;
      },
      [&](QWidget*, bool, const QString& folder) {
        EXPECT_EQ(folder.toStdString(), dir.string());
        return chosen;
      });
  auto ticks = [&](int n) {
    for (int i = 0; i < n; ++i) form->OnRunTimer();
    form->OnRefreshTimer();
  };
  auto sendKey = [&](int key, Qt::KeyboardModifiers mods) {
    QKeyEvent event(QEvent::KeyPress, key, mods, "");
    QApplication::sendEvent(form.get(), &event);
  };
  ticks(120);
  sendKey(Qt::Key_F2, Qt::NoModifier);
  ASSERT_TRUE(std::filesystem::exists(dir / "quick.state"));
  const std::vector<std::uint8_t> saved = SaveState(m);
  const QImage shown = Grab(form.get());
  ticks(80);
  EXPECT_NE(SaveState(m), saved);
  sendKey(Qt::Key_F2, Qt::ShiftModifier);
  EXPECT_EQ(SaveState(m), saved);
  EXPECT_FALSE(m.run.StopFlag);
  EXPECT_EQ(Grab(form.get()), shown);

  chosen = QString::fromStdString((dir / "mine.state").string());
  const std::uint64_t stepsAtSave = m.run.stepsRun;
  sendKey(Qt::Key_S, Qt::ControlModifier);
  ASSERT_TRUE(std::filesystem::exists(dir / "mine.state"));
  EXPECT_FALSE(m.run.StopFlag);
  ticks(10);
  const std::vector<std::uint8_t> running = SaveState(m);
  testsupport::WriteBytes(dir / "bad.state", {1, 2, 3});
  chosen = QString::fromStdString((dir / "bad.state").string());
  sendKey(Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(messages, QStringList({"The state file is damaged"}));
  EXPECT_EQ(SaveState(m), running);

  // The same state, with another rom0.bin under the machine.
  RegionImage(m, 0)[10] ^= 0x01;
  const std::vector<std::uint8_t> otherRoms = SaveState(m);
  chosen = QString::fromStdString((dir / "mine.state").string());
  sendKey(Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(questions, QStringList({"This state was saved with other ROM images.\nLoad it all the same?"}));
  EXPECT_EQ(SaveState(m), otherRoms);
  answer = true;
  sendKey(Qt::Key_O, Qt::ControlModifier);
  EXPECT_NE(SaveState(m), otherRoms);
  EXPECT_EQ(m.run.stepsRun, stepsAtSave);
  EXPECT_EQ(messages.size(), 1);
}

// The Comm. Window opens beside the main window, never over its LCD.
TEST_F(MainFormTest, CommWindowOpensBesideTheMainWindow) {
  auto form = Open();
  TCommForm comm(form->machine().line, dir, Collector(), form.get());
  form->SetWindows(nullptr, &comm);
  Key(form.get(), QEvent::KeyPress, Qt::Key_F4, "");
  ASSERT_TRUE(comm.isVisible());
  const QRect lcd(form->geometry().topLeft() + QPoint(54, 36), QSize(384, 64));
  EXPECT_FALSE(comm.frameGeometry().intersects(lcd)) << comm.frameGeometry().x() << "," << comm.frameGeometry().y();
  const QRect screen = form->screen()->availableGeometry();
  EXPECT_TRUE(screen.contains(comm.frameGeometry()));
}

TEST_F(MainFormTest, TimersRunTheMachineInRealTime) {
  if (!HaveBuildData({"rom0.bin", "rom1.bin"})) GTEST_SKIP() << "no demo firmware in " << kBuildData;
  QElapsedTimer clock;
  clock.start();
  auto form = Open(true);
  QTest::qWait(300);
  const Machine& m = form->machine();
  const auto elapsedMs = static_cast<std::uint64_t>(clock.elapsed());
  EXPECT_GT(m.run.stepsRun, 0u);
  // A tick comes 10 ms after the previous one ended: never more cycles than
  // the ticks that fit in the time (plus one tick's overshoot).
  EXPECT_LE(m.run.cyclesRun, 9100u * (elapsedMs / 10 + 1) + 100);
  EXPECT_TRUE(m.lcd.LcdControl & 0x80) << "the firmware turns the display on";
  EXPECT_TRUE(form->TimersActive());
}

// The LCD area of the window after the demo firmware ran for three emulated
// seconds is, pixel for pixel, kelvo-cli's picture of the same run.
TEST_F(MainFormTest, LcdAreaShowsWhatTheFirmwareDrew) {
  if (!HaveBuildData({"rom0.bin", "rom1.bin"})) GTEST_SKIP() << "no demo firmware in " << kBuildData;
  const fs::path cliDir = dir / "cli";
  fs::create_directory(cliDir);
  CopyBuildData({"charset.bin", "rom0.bin", "rom1.bin"}, cliDir);
  QProcess cli;
  cli.start(QString(POCKET_BIN_DIR) + "/kelvo-cli",
            {"run", "--dir", QString::fromStdString(cliDir.string()), "--ticks", "300", "--lcd",
             QString::fromStdString((dir / "lcd.png").string())});
  ASSERT_TRUE(cli.waitForFinished(60000));
  ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
  const QImage expected = QImage(QString::fromStdString((dir / "lcd.png").string())).convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(expected.size(), QSize(384, 64));

  auto form = Open();
  for (int tick = 1; tick <= 300; ++tick) {
    form->OnRunTimer();
    if (tick % 100 == 0) form->OnSecTimer();
    if (tick % 5 == 0) form->OnRefreshTimer();
  }
  form->OnRefreshTimer();
  const QImage lcd = Grab(form.get()).copy(54, 36, 384, 64);
  EXPECT_EQ(lcd, expected);
  int black = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 384; ++x) black += lcd.pixel(x, y) == qRgb(0, 0, 0);
  EXPECT_GT(black, 100) << "the banner is on the first text row";
}

}  // namespace
}  // namespace kelvo::app::test

// The program's own arguments follow the tools' convention.
TEST(KelvoProgram, ArgumentsFollowTheToolsConvention) {
  struct Case {
    std::vector<std::string> args;
    const char* err;
  };
  const Case cases[] = {{{"--dir"}, "kelvo: --dir needs a value"}, {{"--bogus"}, "kelvo: unknown option --bogus"}};
  for (const Case& c : cases) {
    const testsupport::ToolResult r = testsupport::RunTool("kelvo", c.args);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("usage: kelvo"), std::string::npos) << r.err;
  }
}
