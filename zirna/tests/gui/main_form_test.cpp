// The main window on the offscreen platform, driven with QTest as a user
// drives it: clicks on the front panel, PC keys, F3, closing; its picture is
// read back from the window. The build's skins are used, and its demo
// firmware where the banner is checked.
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <unistd.h>

#include "common/fonts/ProgramFonts.h"
#include "testsupport/temp_dir.h"

#include "zirna/app/DebugForm.h"
#include "zirna/app/MainForm.h"
#include "zirna/shell/FrontPanel.h"
#include "zirna/core/Keyboard.h"

// Readable QStrings in gtest's failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace zirna::app {
namespace {

namespace fs = std::filesystem;

const fs::path kBuildData = ZIRNA_DATA_DIR;

void EnsureApplication() {
  static int argc = 1;
  static char name[] = "zirna_gui_tests";
  static char* argv[] = {name, nullptr};
  if (QApplication::instance() != nullptr) return;
  new QApplication(argc, argv);
  common::fonts::UseProgramFonts();
  QApplication::setQuitOnLastWindowClosed(false);
}

void WriteBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A ROM of our own: reset to 0x1000, a loop of NOPs, slow clock.
std::vector<std::uint8_t> NopRom() {
  std::vector<std::uint8_t> rom(0x2000, 0);
  const auto put = [&](std::uint16_t a, std::uint16_t w) {
    rom[a] = static_cast<std::uint8_t>(w);
    rom[a + 1] = static_cast<std::uint8_t>(w >> 8);
  };
  put(0x0000, 0x1000);
  for (std::uint16_t a = 0x1000; a < 0x1FFE; a += 2) put(a, 0000240);
  put(0x1FFE, 0000777);
  return rom;
}

// 5 March 2024, 14:30:07.9, a Tuesday.
WatchTime FixedClock() { return {2024, 3, 5, 14, 30, 7, 900, 3}; }

class Window : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApplication();
  }
  void TearDown() override {
    debug.reset();
    form.reset();
  }

  void CopySkins() {
    for (const char* name : {"face.bmp", "digits.bmp"}) fs::copy_file(kBuildData / name, dir / name);
  }
  // The window as the program opens it, with its timers left to the test.
  void Open(bool startTimers = false) {
    form = std::make_unique<TMainForm>(MainFormOptions{
        dir, [this](QWidget*, const QString& text) { messages << text; }, startTimers, FixedClock});
    debug = std::make_unique<TDebugForm>(form->machine(), form->run());
    form->SetDebugForm(debug.get());
    form->show();
  }
  void OpenWithNopRom() {
    CopySkins();
    WriteBytes(dir / "rom.bin", NopRom());
    Open();
  }
  Machine& m() { return form->machine(); }
  void Click(QPoint p) {
    QTest::mousePress(form.get(), Qt::LeftButton, {}, p);
    QTest::mouseRelease(form.get(), Qt::LeftButton, {}, p);
  }
  // A move with the left button held, as the window system sends it.
  void DragTo(QPoint p) {
    QMouseEvent move(QEvent::MouseMove, p, form->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(form.get(), &move);
  }
  // Colour of a front-panel pixel in the window's picture.
  QRgb Shown(const QImage& shot, int x, int y) const { return shot.pixel(x * form->Scale(), y * form->Scale()); }

  testsupport::TempDir temp{"zirna_gui"};
  const fs::path dir = temp.path();
  QStringList messages;
  std::unique_ptr<TMainForm> form;
  std::unique_ptr<TDebugForm> debug;
};

TEST_F(Window, OpensBorderlessWithTheFrontPanel) {
  OpenWithNopRom();
  EXPECT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
  EXPECT_EQ(form->windowTitle(), "ZIRNA");
  EXPECT_TRUE(form->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(form->size(), QSize(745, 700));
  EXPECT_EQ(debug->windowTitle(), "Debug Window");
  EXPECT_FALSE(debug->isVisible());
  const QImage face(QString::fromStdString((kBuildData / "face.bmp").string()));
  const QImage shot = form->grab().toImage();
  for (const QPoint p : {QPoint(5, 5), QPoint(60, 340), QPoint(500, 70), QPoint(744, 699)})
    EXPECT_EQ(shot.pixel(p), face.pixel(p)) << p.x() << "," << p.y();
  // The LCD starts blank in the face's LCD colour.
  EXPECT_EQ(shot.pixel(70 + 2, 110 + 40), face.pixel(68, 108));
  // The processor was reset: the first tick runs 1 step of 64, then 117 of 8.
  form->OnRunTimer();
  EXPECT_EQ(m().Regs[kPC], 0x1000 + 2 * 118);
}

// Missing skins are reported and the program's own are drawn instead, the
// same pictures as the build's files.
TEST_F(Window, MissingFilesAreReportedInOrder) {
  Open();
  EXPECT_EQ(messages, (QStringList{"Failed to load the file rom.bin\nrom.bin: missing", "Failed to load the file digits.bmp",
                                   "Using the built-in digits.bmp instead", "Failed to load the file face.bmp",
                                   "Using the built-in face.bmp instead"}));
  const QImage face(QString::fromStdString((kBuildData / "face.bmp").string()));
  EXPECT_EQ(form->display().LcdBackColor, face.pixel(68, 108) | 0xFF000000u);
  const QImage shot = form->grab().toImage();
  for (const QPoint p : {QPoint(5, 5), QPoint(60, 340), QPoint(300, 300), QPoint(744, 699)})
    EXPECT_EQ(shot.pixel(p), face.pixel(p)) << p.x() << "," << p.y();
}

// Every action is in the context menu with its key; Ctrl+Q closes the window
// as the OFF key does, saving the RAM.
TEST_F(Window, ContextMenuListsTheActionsAndCtrlQCloses) {
  OpenWithNopRom();
  QStringList entries;
  for (const QAction* a : form->ContextMenu()->actions()) entries << a->text().section('\t', 0, 0);
  EXPECT_EQ(entries, QStringList({"Debug Window", "Paste", "Next Speed", "Real Time", "Pause/Resume",
                                  "Screenshot of the LCD", "Screenshot of the Window", "Keyboard Help",
                                  "Latin Letter Map", "Quick save", "Quick load", QString::fromUtf8("Save state\u2026"),
                                  QString::fromUtf8("Load state\u2026"), "Close", "PC Keys"}));
  form->ContextMenu()->actions()[0]->trigger();
  EXPECT_TRUE(debug->isVisible());
  EXPECT_TRUE(form->run().StopFlag);
  m().Memory[0x2002] = 0x77;
  QTest::keyClick(form.get(), Qt::Key_Q, Qt::ControlModifier);
  EXPECT_TRUE(form->IsClosed());
  EXPECT_FALSE(debug->isVisible());
  EXPECT_EQ(ReadBytes(dir / "ram.bin").at(2), 0x77);
  EXPECT_TRUE(messages.isEmpty());
}

TEST_F(Window, MouseKeys) {
  OpenWithNopRom();
  QSignalSpy drags(form.get(), &TMainForm::dragStarted);
  QTest::mousePress(form.get(), Qt::LeftButton, {}, {60, 340});
  EXPECT_EQ(m().MouseKey, 1);
  EXPECT_EQ(ReadWordAt(m(), kKeyboardAddress), KeyLines(1));
  QTest::mouseRelease(form.get(), Qt::LeftButton, {}, {60, 340});
  EXPECT_EQ(m().MouseKey, 0);
  QTest::mousePress(form.get(), Qt::LeftButton, {}, {116, 340});
  EXPECT_EQ(m().MouseKey, 2);
  QTest::mouseRelease(form.get(), Qt::LeftButton, {}, {116, 340});
  EXPECT_EQ(drags.count(), 0);
  // In the gap between two keys: no key, the window is dragged.
  QTest::mousePress(form.get(), Qt::LeftButton, {}, {100, 340});
  EXPECT_EQ(m().MouseKey, 0);
  EXPECT_EQ(drags.count(), 1);
  QTest::mouseRelease(form.get(), Qt::LeftButton, {}, {100, 340});
  // The right button presses nothing.
  QTest::mousePress(form.get(), Qt::RightButton, {}, {60, 340});
  EXPECT_EQ(m().MouseKey, 0);
  QTest::mouseRelease(form.get(), Qt::RightButton, {}, {60, 340});
}

TEST_F(Window, HaltKeyRequestsHaltModeWhenReleasedOnIt) {
  OpenWithNopRom();
  QTest::mousePress(form.get(), Qt::LeftButton, {}, {500, 70});
  EXPECT_EQ(m().MouseKey, kHaltKey);
  EXPECT_FALSE(m().HaltRequest);
  QTest::mouseRelease(form.get(), Qt::LeftButton, {}, {500, 70});
  EXPECT_TRUE(m().HaltRequest);

  m().HaltRequest = false;
  QTest::mousePress(form.get(), Qt::LeftButton, {}, {500, 70});
  DragTo({500, 130});  // off the key: released, and not pressed again on the way back
  EXPECT_EQ(m().MouseKey, 0);
  DragTo({500, 70});
  QTest::mouseRelease(form.get(), Qt::LeftButton, {}, {500, 70});
  EXPECT_FALSE(m().HaltRequest);
  EXPECT_FALSE(form->IsClosed());
}

TEST_F(Window, PcKeys) {
  OpenWithNopRom();
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QString text;  // empty: what QTest makes of the key
    int held;
  };
  const Case cases[] = {
      {Qt::Key_Up, Qt::NoModifier, {}, 0},          {Qt::Key_Up, Qt::ControlModifier, {}, 3},
      {Qt::Key_Return, Qt::NoModifier, "\r", 75},   {Qt::Key_Return, Qt::ControlModifier, "\n", 25},
      {Qt::Key_Left, Qt::KeypadModifier, {}, 4},    {Qt::Key_F5, Qt::NoModifier, {}, 81},
      {Qt::Key_Equal, Qt::ControlModifier, "=", 35}, {Qt::Key_Equal, Qt::NoModifier, "=", 33},
      {Qt::Key_Minus, Qt::KeypadModifier | Qt::ControlModifier, "-", 0},
      {Qt::Key_P, Qt::ControlModifier, "\x10", 1},  {Qt::Key_P, Qt::ControlModifier, "p", 1},
      {Qt::Key_A, Qt::NoModifier, "a", 0},          {Qt::Key_Escape, Qt::NoModifier, "\x1b", 12},
      {Qt::Key_2, Qt::NoModifier, "2", 27},         {Qt::Key_unknown, Qt::NoModifier, "ж", 48},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers, c.text);
    QApplication::sendEvent(form.get(), &press);
    EXPECT_EQ(m().PcKey, c.held);
    QKeyEvent release(QEvent::KeyRelease, c.key, c.modifiers, c.text);
    QApplication::sendEvent(form.get(), &release);
    EXPECT_EQ(m().PcKey, 0);
  }
  // Through QTest as well.
  QTest::keyPress(form.get(), Qt::Key_Up, Qt::ControlModifier);
  EXPECT_EQ(m().PcKey, 3);
  QTest::keyRelease(form.get(), Qt::Key_Up, Qt::ControlModifier);
  QTest::keyPress(form.get(), Qt::Key_Up);
  EXPECT_EQ(m().PcKey, 0);
  QTest::keyRelease(form.get(), Qt::Key_Up);
}

TEST_F(Window, TypedExclamationMarkSetsTheShiftBit) {
  OpenWithNopRom();
  EXPECT_EQ(m().Memory[kShiftByteAddress] & 1, 0);
  QTest::keyPress(form.get(), '!');
  EXPECT_EQ(m().PcKey, 48);
  EXPECT_EQ(m().Memory[kShiftByteAddress] & 1, 1);
  // An auto-repeated release is no release.
  QKeyEvent repeat(QEvent::KeyRelease, Qt::Key_Exclam, Qt::NoModifier, "!", true);
  QApplication::sendEvent(form.get(), &repeat);
  EXPECT_EQ(m().PcKey, 48);
  QTest::keyRelease(form.get(), '!');
  EXPECT_EQ(m().PcKey, 0);
  EXPECT_EQ(m().Memory[kShiftByteAddress] & 1, 1);  // stays until the program clears it
}

TEST_F(Window, LosingTheFocusReleasesBothKeys) {
  OpenWithNopRom();
  QTest::mousePress(form.get(), Qt::LeftButton, {}, {419 + 5, 153 + 5});  // key 36
  QTest::keyPress(form.get(), '2');
  EXPECT_EQ(ReadWordAt(m(), kKeyboardAddress), 0x1504);
  QEvent deactivate(QEvent::WindowDeactivate);
  QApplication::sendEvent(form.get(), &deactivate);
  EXPECT_EQ(m().MouseKey, 0);
  EXPECT_EQ(m().PcKey, 0);
  QTest::mouseRelease(form.get(), Qt::LeftButton, {}, {419 + 5, 153 + 5});
}

TEST_F(Window, DebugWindowStopsAndResumesTheRunLoop) {
  OpenWithNopRom();
  form->OnRunTimer();
  QTest::keyClick(form.get(), Qt::Key_F3);
  ASSERT_TRUE(debug->isVisible());
  EXPECT_TRUE(form->run().StopFlag);
  EXPECT_EQ(form->run().TraceCount, -1);
  EXPECT_EQ(form->run().BreakAddress, -1);
  const std::uint16_t pc = m().Regs[kPC];
  for (int i = 0; i < 5; ++i) form->OnRunTimer();
  EXPECT_EQ(m().Regs[kPC], pc);
  EXPECT_EQ(form->run().CycleBudget, 0);

  debug->hide();
  EXPECT_FALSE(form->run().StopFlag);
  EXPECT_EQ(form->run().SkipTicks, 30);
  for (int i = 0; i < 30; ++i) form->OnRunTimer();
  EXPECT_EQ(m().Regs[kPC], pc);
  form->OnRunTimer();
  EXPECT_EQ(m().Regs[kPC], pc + 2 * 125);

  // A step count that runs out shows the window again, in the middle of a tick.
  common::SetStepCount(form->run(), 5);
  form->OnRunTimer();
  EXPECT_TRUE(debug->isVisible());
  EXPECT_EQ(m().Regs[kPC], pc + 2 * 130);
  EXPECT_TRUE(form->run().StopFlag);
}

TEST_F(Window, RepaintsOnlyWhatChanged) {
  OpenWithNopRom();
  QApplication::processEvents();
  struct Recorder : QObject {
    QRegion painted;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(e)->region();
      return false;
    }
  } recorder;
  form->installEventFilter(&recorder);
  form->OnRefreshTimer();  // nothing changed since the start
  form->OnWatchTimer();    // the first call draws the whole watch
  QApplication::processEvents();
  EXPECT_EQ(recorder.painted, QRegion(255, 237, 77, 51));

  recorder.painted = {};
  m().DisplayMemory[0x01] = 0x1F;
  form->OnRefreshTimer();
  form->OnWatchTimer();  // the same time: nothing to draw
  QApplication::processEvents();
  EXPECT_EQ(recorder.painted, QRegion(70, 110, 257, 60));
  const QImage shot = form->grab().toImage();
  for (int c = 0; c < 5; ++c) EXPECT_EQ(shot.pixel(70 + 3 * c, 110 + 32), qRgb(0, 0, 0));
  // The watch shows 14:30 and 07 seconds from the sprite sheet.
  const QImage digits(QString::fromStdString((kBuildData / "digits.bmp").string()));
  for (int y = 0; y < 25; ++y)
    for (int x = 0; x < 17; ++x) ASSERT_EQ(shot.pixel(255 + 59 + x, 237 + y), digits.pixel(17 * 0 + x, y));
  form->removeEventFilter(&recorder);
}

TEST_F(Window, ScaleDrawsLargerAndMapsTheMouseBack) {
  CopySkins();
  WriteBytes(dir / "rom.bin", NopRom());
  std::ofstream(dir / "zirna.ini") << "[Settings]\nScale=2\n";
  Open();
  EXPECT_EQ(form->size(), QSize(1490, 1400));
  QTest::mousePress(form.get(), Qt::LeftButton, {}, {121, 681});  // (60, 340) on the panel
  EXPECT_EQ(m().MouseKey, 1);
  DragTo({2 * 93, 2 * 340});  // (93, 340): just off the key
  EXPECT_EQ(m().MouseKey, 0);
  QTest::mouseRelease(form.get(), Qt::LeftButton, {}, {186, 680});
  const QImage face(QString::fromStdString((kBuildData / "face.bmp").string()));
  const QImage shot = form->grab().toImage();
  for (const QPoint p : {QPoint(60, 340), QPoint(500, 70), QPoint(744, 699)}) {
    EXPECT_EQ(Shown(shot, p.x(), p.y()), face.pixel(p));
    EXPECT_EQ(shot.pixel(2 * p.x() + 1, 2 * p.y() + 1), face.pixel(p));
  }
}

TEST_F(Window, CloseKeySavesTheRam) {
  OpenWithNopRom();
  QSignalSpy closed(form.get(), &TMainForm::closed);
  m().Memory[0x2000] = 0xA5;
  m().Memory[0x27FF] = 0x5A;
  Click({610, 90});  // key 77
  EXPECT_EQ(closed.count(), 1);
  EXPECT_TRUE(form->IsClosed());
  EXPECT_FALSE(form->isVisible());
  const std::vector<std::uint8_t> ram = ReadBytes(dir / "ram.bin");
  ASSERT_EQ(ram.size(), 2048u);
  EXPECT_EQ(ram[0], 0xA5);
  EXPECT_EQ(ram[0x7FF], 0x5A);
  EXPECT_TRUE(messages.isEmpty());
}

TEST_F(Window, ClosedByTheWindowManagerSaves) {
  OpenWithNopRom();
  m().Memory[0x2001] = 0x42;
  form->close();
  EXPECT_EQ(ReadBytes(dir / "ram.bin").at(1), 0x42);
  // A "ram.bin" that could not be read is never overwritten.
  debug.reset();
  form.reset();
  fs::remove(dir / "ram.bin");
  fs::create_directory(dir / "ram.bin");
  Open();
  form->close();
  EXPECT_TRUE(fs::is_directory(dir / "ram.bin"));
  EXPECT_TRUE(messages.contains("The file ram.bin was not saved: it could not be read at start"));
}

// ---- the demo firmware and the program itself --------------------------------

// The glyphs of the demo firmware's font, codes 0x20-0x7F.
std::vector<std::array<std::uint8_t, 7>> FontGlyphs() {
  std::ifstream in(fs::path(POCKET_SOURCE_DIR) / "tools/zirna-font/font5x7.inc");
  std::vector<std::uint8_t> bytes;
  bool inside = false;
  const std::regex hex("0x([0-9A-Fa-f]+)");
  for (std::string line; std::getline(in, line);) {
    line = line.substr(0, line.find(';'));
    if (!inside) {
      inside = line.rfind("font5x7:", 0) == 0;
      continue;
    }
    if (line.find("db ") == std::string::npos) break;
    for (auto it = std::sregex_iterator(line.begin(), line.end(), hex); it != std::sregex_iterator(); ++it)
      bytes.push_back(static_cast<std::uint8_t>(std::stoi((*it)[1], nullptr, 16)));
  }
  std::vector<std::array<std::uint8_t, 7>> glyphs(bytes.size() / 7);
  for (std::size_t i = 0; i < glyphs.size() * 7; ++i) glyphs[i / 7][i % 7] = bytes[i];
  return glyphs;
}

TEST_F(Window, ShowsTheDemoFirmwaresBanner) {
  if (!fs::is_regular_file(kBuildData / "rom.bin")) GTEST_SKIP() << "the demo firmware is not built";
  CopySkins();
  fs::copy_file(kBuildData / "rom.bin", dir / "rom.bin");
  Open();
  for (int tick = 0; tick < 150; ++tick) form->OnRunTimer();  // 1.5 s: past the lamp test
  form->OnRefreshTimer();
  const QImage shot = form->grab().toImage();
  const auto glyphs = FontGlyphs();
  ASSERT_EQ(glyphs.size(), 0x60u);
  const std::string banner = " ZIRNA DEMO ";
  std::string shown, expected;
  for (int row = 0; row < 7; ++row) {
    for (int cell = 0; cell < 12; ++cell) {
      for (int dot = 0; dot < 5; ++dot) {
        const QRgb p = shot.pixel(70 + 22 * cell + 3 * dot, 110 + 32 + 4 * row);
        shown += p == qRgb(0, 0, 0) ? '#' : '.';
        expected += (glyphs[static_cast<unsigned char>(banner[cell]) - 0x20][row] >> dot & 1) ? '#' : '.';
      }
    }
    shown += '\n';
    expected += '\n';
  }
  EXPECT_EQ(shown, expected);
}

// The program itself in the test's folder: started, left running for 1.5 s,
// then sent signal. What it wrote on standard error, and how long it took to
// end after the signal.
struct ProgramRun {
  int exitCode = -1;  // -1: it did not end normally, or did not run
  QString errors;
  qint64 msToEnd = 0;
};
ProgramRun RunUntilSignal(const fs::path& dir, int signal, const std::function<void()>& beforeSignal = {}) {
  ProgramRun run;
  QProcess zirna;
  zirna.setProgram(QString(POCKET_BIN_DIR) + "/zirna");
  zirna.setArguments({"--dir", QString::fromStdString(dir.string())});
  zirna.start();
  if (!zirna.waitForStarted(10000)) return run;
  QTest::qWait(1500);
  if (zirna.state() != QProcess::Running) {
    run.errors = QString::fromLocal8Bit(zirna.readAllStandardError());
    return run;
  }
  if (beforeSignal) beforeSignal();
  QElapsedTimer clock;
  clock.start();
  ::kill(static_cast<pid_t>(zirna.processId()), signal);
  const bool ended = zirna.waitForFinished(20000);
  run.msToEnd = clock.elapsed();
  run.errors = QString::fromLocal8Bit(zirna.readAllStandardError());
  if (ended && zirna.exitStatus() == QProcess::NormalExit) run.exitCode = zirna.exitCode();
  return run;
}

// Ended by Ctrl+C, a plain kill or the terminal closing, the program saves
// its RAM and exits normally.
TEST_F(Window, SignalsCloseTheProgramWhichSaves) {
  CopySkins();
  WriteBytes(dir / "rom.bin", NopRom());
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    fs::remove(dir / "ram.bin");
    const ProgramRun run = RunUntilSignal(dir, signal);
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_EQ(fs::file_size(dir / "ram.bin"), 2048u);
  }
}

// A save that fails on the way out ends the program with status 1, and so
// does a "ram.bin" left unsaved because it could not be read at start.
TEST_F(Window, AFailedSaveAtASignalEndsWithAFailureStatus) {
  CopySkins();
  WriteBytes(dir / "rom.bin", NopRom());
  // A folder appears in the place of "ram.bin" while the program runs.
  ProgramRun run = RunUntilSignal(dir, SIGTERM, [this] { fs::create_directory(dir / "ram.bin"); });
  EXPECT_EQ(run.exitCode, 1) << run.errors.toStdString();
  EXPECT_TRUE(run.errors.contains("Failed to save the file ram.bin")) << run.errors.toStdString();
  EXPECT_TRUE(fs::is_directory(dir / "ram.bin"));
  // The folder is there at start: it can be neither read nor saved over.
  run = RunUntilSignal(dir, SIGTERM);
  EXPECT_EQ(run.exitCode, 1) << run.errors.toStdString();
  EXPECT_TRUE(run.errors.contains("The file ram.bin was not saved")) << run.errors.toStdString();
  EXPECT_TRUE(fs::is_directory(dir / "ram.bin"));
}

// A CpuSpeed far beyond the highest: clamped with a notice, and the window
// stays responsive (a kill ends it at once, saving); whether this host keeps
// up or not, the slow-machine notice comes at most once.
TEST_F(Window, AHugeSpeedKeepsTheProgramResponsive) {
  CopySkins();
  WriteBytes(dir / "rom.bin", NopRom());
  std::ofstream(dir / "zirna.ini") << "[Settings]\nCpuSpeed=2147483647\n";
  const ProgramRun run = RunUntilSignal(dir, SIGTERM);
  EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
  EXPECT_LT(run.msToEnd, 2000);
  EXPECT_TRUE(run.errors.contains("CpuSpeed=2147483647 is above 1000000")) << run.errors.toStdString();
  EXPECT_LE(run.errors.count("runs slower than set"), 1) << run.errors.toStdString();
  EXPECT_EQ(fs::file_size(dir / "ram.bin"), 2048u);
}

}  // namespace
}  // namespace zirna::app
