// The serial transfer window driving the transfer: its buttons start and
// stop transfers through the (here scripted) file dialogs, its controls set
// the transfer's options, and it shows the state, the status text and the
// progress as the machine's side of the line moves on.
#include "kelvo/app/CommForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include "common/platform/Platform.h"
#include "kelvo/tests/gui/gui_test_support.h"

namespace kelvo::app::test {
namespace {

class CommFormTest : public DataFolder {
 protected:
  void SetUp() override {
    DataFolder::SetUp();
    form = std::make_unique<TCommForm>(line, dir, Collector(), nullptr);
    form->SetFileChooser([this](bool forWriting, const QString& folder) {
      chosenForWriting = forWriting;
      startFolder = folder;
      return chosen;
    });
  }

  template <typename W>
  W* Control(const char* name) {
    W* w = form->findChild<W*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  void Click(const char* name) { QTest::mouseClick(Control<QPushButton>(name), Qt::LeftButton); }
  // Buttons enabled: Send, Receive, Stop.
  std::string Buttons() {
    std::string s;
    for (const char* n : {"SendButton", "RecvButton", "StopButton"}) s += Control<QPushButton>(n)->isEnabled() ? '1' : '0';
    return s;
  }
  QString Choose(const std::string& name) { return chosen = QString::fromStdString((dir / name).string()); }

  SerialLine line;
  std::unique_ptr<TCommForm> form;
  QString chosen;
  bool chosenForWriting = false;
  QString startFolder;
};

TEST_F(CommFormTest, SendsAFileAndShowsTheTransferUntilItEnds) {
  EXPECT_EQ(form->StatusText(), "Idle");
  EXPECT_EQ(Buttons(), "110");
  EXPECT_EQ(line.endpoint, &form->Transfer());
  WriteFile(dir / "two.txt", "AB");
  Choose("two.txt");
  Click("SendButton");
  EXPECT_FALSE(chosenForWriting);
  EXPECT_EQ(startFolder.toStdString(), dir.string());
  EXPECT_EQ(form->StatusText(), "Sending: two.txt");
  EXPECT_EQ(Buttons(), "001");
  auto* bar = Control<QProgressBar>("SendProgressBar");
  EXPECT_FALSE(bar->isHidden());
  EXPECT_EQ(CommGetByte(line), 0x41);
  EXPECT_EQ(CommGetByte(line), 0x42);
  EXPECT_EQ(CommGetByte(line), 0x1A);  // "Append EOF" is checked at start
  EXPECT_EQ(CommGetByte(line), -1);
  // The window notices the end by itself.
  QTRY_COMPARE(form->StatusText(), QString("Idle"));
  EXPECT_EQ(Buttons(), "110");
  EXPECT_TRUE(bar->isHidden());
}

TEST_F(CommFormTest, ProgressBarFollowsTheBytesAndGetsItsMaximumBack) {
  WriteFile(dir / "long.bin", std::string(250, 'x'));
  Choose("long.bin");
  Click("SendButton");
  auto* bar = Control<QProgressBar>("SendProgressBar");
  EXPECT_EQ(bar->maximum(), 250);
  for (int i = 0; i < 40; ++i) CommGetByte(line);
  form->SyncView();
  EXPECT_EQ(bar->value(), 40);
  Click("StopButton");
  EXPECT_EQ(form->StatusText(), "Idle");
  EXPECT_TRUE(bar->isHidden());
  EXPECT_EQ(bar->maximum(), 100);
  EXPECT_EQ(CommGetByte(line), -1);
}

TEST_F(CommFormTest, ControlsSetTheTransferOptions) {
  auto* delay = Control<QSpinBox>("DelaySpinEdit");
  EXPECT_EQ(delay->maximum(), 250);
  delay->setValue(10);
  Control<QCheckBox>("FlowCheckBox")->setChecked(false);
  Control<QCheckBox>("AppendEofCheckBox")->setChecked(false);
  Control<QCheckBox>("StopEofCheckBox")->setChecked(false);
  const CommTransfer& t = form->Transfer();
  EXPECT_EQ(t.charDelay, 10);
  EXPECT_FALSE(t.xonXoff);
  EXPECT_FALSE(t.appendEof);
  EXPECT_FALSE(t.stopUponEof);

  WriteFile(dir / "eof.bin", "A\x1A");
  Choose("eof.bin");
  Click("SendButton");
  CommPutByte(line, 0x13);  // XOFF no longer holds the sender back
  EXPECT_EQ(CommGetByte(line), 'A');
  EXPECT_EQ(line.CharDelay, 9100);
  line.CharDelay = 0;
  EXPECT_EQ(CommGetByte(line), 0x1A);  // an ordinary byte without "Stop upon EOF"
  line.CharDelay = 0;
  EXPECT_EQ(CommGetByte(line), -1);  // and no EOF appended
  form->SyncView();
  EXPECT_EQ(form->StatusText(), "Idle");
}

TEST_F(CommFormTest, ReceivesIntoAFileUntilEofOrStop) {
  Choose("out.bin");
  Click("RecvButton");
  EXPECT_TRUE(chosenForWriting);
  EXPECT_EQ(form->StatusText(), "Receiving: out.bin");
  EXPECT_EQ(Buttons(), "001");
  EXPECT_TRUE(Control<QProgressBar>("SendProgressBar")->isHidden());
  for (const char b : std::string("Hi\x1A!")) CommPutByte(line, static_cast<std::uint8_t>(b));
  QTRY_COMPARE(form->StatusText(), QString("Idle"));
  EXPECT_EQ(ReadFile(dir / "out.bin"), "Hi\x1A");

  Choose("again.bin");
  Click("RecvButton");
  CommPutByte(line, 'x');
  Click("StopButton");
  CommPutByte(line, 'y');
  EXPECT_EQ(ReadFile(dir / "again.bin"), "x");
  EXPECT_EQ(Buttons(), "110");
}

TEST_F(CommFormTest, CancelledOrImpossibleChoicesLeaveTheWindowIdle) {
  struct Case {
    const char* button;
    std::string file;  // empty: the dialog was cancelled
    QStringList errors;
  };
  fs::create_directory(dir / "folder");
  const Case cases[] = {
      {"SendButton", "", {}},
      {"SendButton", "missing.txt", {}},
      {"SendButton", "folder", {"Cannot open the file folder"}},  // exists, cannot be read: an error box
      {"RecvButton", "", {}},
      {"RecvButton", "no/such/folder/out.bin", {}},
  };
  for (const Case& c : cases) {
    messages.clear();
    chosen = c.file.empty() ? QString() : QString::fromStdString((dir / c.file).string());
    Click(c.button);
    EXPECT_EQ(form->StatusText(), "Idle") << c.file;
    EXPECT_EQ(Buttons(), "110");
    EXPECT_EQ(messages, c.errors) << c.file;
  }
}

// The far end chosen in the window: a TCP port listened on serves the line
// in place of the transfers, shows its address and its connection, and
// Close gives the line back to the transfers.
TEST_F(CommFormTest, FarEndChoiceOpensAListeningLinkAndClosesIt) {
  namespace platform = common::platform;
  auto* box = Control<QComboBox>("FarEndBox");
  EXPECT_FALSE(Control<QPushButton>("LinkButton")->isEnabled()) << "the window's own transfers need no opening";
  box->setCurrentIndex(box->findText("TCP listen"));
  Control<QLineEdit>("FarEndEdit")->setText("127.0.0.1:0");
  Click("LinkButton");
  EXPECT_EQ(line.endpoint, &form->Link());
  EXPECT_EQ(Buttons(), "000");
  EXPECT_EQ(Control<QPushButton>("LinkButton")->text(), "Close");
  const std::string status = form->LinkStatusText().toStdString();
  ASSERT_EQ(status.rfind("Listening on 127.0.0.1:", 0), 0u) << status;
  const int port = std::stoi(status.substr(status.rfind(':') + 1));

  const auto pc = platform::ConnectTcp("127.0.0.1", port, 5000, nullptr);
  ASSERT_NE(pc, platform::kNoSocket);
  for (int i = 0; i < 200 && form->Link().State() != LinkState::Connected; ++i) form->PollLink();
  QTRY_COMPARE(form->LinkStatusText().left(15), QString("Connected from "));
  const std::uint8_t hello[] = {'h', 'i'};
  platform::SendAll(pc, hello);
  for (int i = 0; i < 200 && form->Link().Pending() < 2; ++i) form->PollLink();
  EXPECT_EQ(CommGetByte(line), 'h');
  EXPECT_EQ(CommGetByte(line), 'i');
  platform::CloseSocket(pc);

  Click("LinkButton");
  EXPECT_EQ(line.endpoint, &form->Transfer());
  EXPECT_EQ(Buttons(), "110");
  EXPECT_EQ(form->LinkStatusText(), "Closed");
  EXPECT_EQ(Control<QPushButton>("LinkButton")->text(), "Open");
}

// A far end that cannot be opened says why and leaves the transfers in place.
TEST_F(CommFormTest, AFarEndThatCannotBeOpenedIsReported) {
  auto* box = Control<QComboBox>("FarEndBox");
  box->setCurrentIndex(box->findText("TCP listen"));
  Control<QLineEdit>("FarEndEdit")->setText("no port");
  Click("LinkButton");
  EXPECT_EQ(line.endpoint, &form->Transfer());
  ASSERT_FALSE(messages.empty());
  EXPECT_TRUE(messages.back().startsWith("Cannot open the far end: bad port")) << messages.back().toStdString();
}

}  // namespace
}  // namespace kelvo::app::test
