// The main window's tools on Zirna: Paste typing through the machine's keys
// (the shifted characters with its shift), the Latin letter map (Ctrl+L) for
// the PC keyboard and for pasted text, a dropped text file typed in, and the
// key tooltips from the window's tables.
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <utility>
#include <vector>

#include "common/fonts/ProgramFonts.h"
#include "testsupport/temp_dir.h"
#include "zirna/app/MainForm.h"
#include "zirna/shell/FrontPanel.h"

namespace zirna::app {
namespace {

namespace fs = std::filesystem;
const fs::path kBuildData = ZIRNA_DATA_DIR;

class Tools : public ::testing::Test {
 protected:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "zirna_gui_tests";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() == nullptr) {
      new QApplication(argc, argv);
      common::fonts::UseProgramFonts();
      QApplication::setQuitOnLastWindowClosed(false);
    }
    for (const char* file : {"rom.bin", "face.bmp", "digits.bmp"}) fs::copy_file(kBuildData / file, dir / file);
    form = std::make_unique<TMainForm>(MainFormOptions{dir, [](QWidget*, const QString&) {}, false, {}});
    form->show();
  }
  void Key(int key, Qt::KeyboardModifiers mods, const QString& text = "") {
    QKeyEvent event(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(form.get(), &event);
  }
  // Runs timer events until the typing is over: every key pressed, with
  // whether the machine's shift was set with it.
  std::vector<std::pair<int, bool>> TypedKeys() {
    std::vector<std::pair<int, bool>> keys;
    Machine& m = form->machine();
    for (int i = 0; i < 1000 && form->Typing(); ++i) {
      m.Memory[kShiftByteAddress] = 0;
      const int before = m.PcKey;
      form->RunTimerTick();
      if (m.PcKey != 0 && m.PcKey != before) keys.emplace_back(m.PcKey, m.Memory[kShiftByteAddress] & 1);
    }
    EXPECT_FALSE(form->Typing());
    return keys;
  }

  testsupport::TempDir temp{"zirna_tools"};
  const fs::path dir = temp.path();
  std::unique_ptr<TMainForm> form;
};

TEST_F(Tools, PasteTypesCyrillicAndTheLatinMapTypesLatinLetters) {
  QApplication::clipboard()->setText("Ая!\nq");
  ASSERT_TRUE(form->TriggerAction("Paste"));
  EXPECT_TRUE(form->StatusText().contains("1 character cannot be typed and was skipped: q"));
  EXPECT_EQ(TypedKeys(), (std::vector<std::pair<int, bool>>{{41, false}, {72, false}, {48, true}, {kEnterKey, false}}));

  EXPECT_FALSE(form->LatinMap());
  Key(Qt::Key_L, Qt::ControlModifier);
  EXPECT_TRUE(form->LatinMap());
  EXPECT_TRUE(form->StatusText().contains("Latin letter map on"));
  form->TypeText("qaW");
  EXPECT_EQ(TypedKeys(), (std::vector<std::pair<int, bool>>{{72, false}, {41, false}, {43, false}}));
  // The PC keyboard's letters too.
  Key(Qt::Key_B, Qt::NoModifier, "b");
  EXPECT_EQ(form->machine().PcKey, 42);
  Key(Qt::Key_L, Qt::ControlModifier);
  EXPECT_FALSE(form->LatinMap());
}

TEST_F(Tools, ADroppedTextFileIsTyped) {
  std::ofstream(dir / "text.txt") << "12";
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(QString::fromStdString((dir / "text.txt").string()))});
  QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  static_cast<QObject*>(form.get())->event(&drop);  // past the toolkit's drag bookkeeping
  EXPECT_TRUE(drop.isAccepted());
  EXPECT_EQ(TypedKeys(), (std::vector<std::pair<int, bool>>{{26, false}, {27, false}}));
}

TEST_F(Tools, TooltipsNameTheKeyCodeAndItsPcKeys) {
  const auto centre = [](int key) {
    const common::Rect r = KeyRectOf(key);
    return QPoint(r.x + r.w / 2, r.y + r.h / 2);
  };
  EXPECT_EQ(form->KeyTipAt(centre(41)), QString::fromUtf8("Key code 41\nPC key: ( (with the shift), \u0410"));
  EXPECT_EQ(form->KeyTipAt(centre(kHaltKey)), "Key code 76 (HALT)\nno PC key");
  EXPECT_EQ(form->KeyTipAt(QPoint(1, 1)), "");
  form->SetLatinMap(true);
  EXPECT_EQ(form->KeyTipAt(centre(41)), QString::fromUtf8("Key code 41\nPC key: ( (with the shift), A, \u0410"));
}

}  // namespace
}  // namespace zirna::app
