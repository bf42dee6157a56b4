/*
 * Tests CommTransfer, which sends a file's bytes one poll at a time through CommGetByte and writes
 * bytes fed through CommPutByte into a file. Each test builds a transfer on the fixture's
 * SerialLine and starts a send or receive on a file in a temporary directory. It then polls or
 * feeds bytes and checks the returned values, State, StatusText and Progress. CommGetByte returns
 * -1 when no byte is offered. Options such as stopUponEof, appendEof, charDelay and xonXoff are
 * plain fields, set on the transfer before or during a run.
 */
#include "kelvo/shell/Comm.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "testsupport/temp_dir.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;

// Fixture giving each test a fresh temporary directory and one serial line for the transfers it
// builds.
class CommTest : public ::testing::Test {
 protected:
  // temp_ is declared before dir_, so it is constructed first and dir_ can take its path; members
  // initialize in declaration order.
  testsupport::TempDir temp_{"kelvo_comm"};
  const fs::path dir_ = temp_.path();

  // Writes bytes under name in the temporary directory and returns the path. A second call with
  // the same name overwrites the file, so each loop case starts from its own contents.
  fs::path File(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const fs::path p = dir_ / name;
    testsupport::WriteBytes(p, bytes);
    return p;
  }
  std::vector<std::uint8_t> Contents(const fs::path& p) {
    return testsupport::ReadBytes(p);
  }
  // Takes bytes until the transfer has gone idle, plus one more poll.
  std::vector<int> Drain(CommTransfer& comm) {
    // The guard of 1000 polls ends a transfer that never goes idle, so the test fails on the
    // comparison instead of hanging. The extra poll records what an idle transfer returns: the
    // trailing -1 of every expected list.
    std::vector<int> out;
    for (int guard = 0; guard < 1000; ++guard) {
      out.push_back(comm.CommGetByte());
      if (comm.State() == CommState::Idle) break;
    }
    out.push_back(comm.CommGetByte());
    return out;
  }

  // One line is shared by every transfer a test creates, so line state such as CharDelay carries
  // over between loop iterations.
  SerialLine line_;
};

TEST_F(CommTest, EndOfFileHandling) {
  struct Case {
    std::vector<std::uint8_t> file;
    bool stopUponEof, appendEof;
    std::vector<int> bytes;
  };
  // Traced cases: {0x41,0x1A,0x42} with stopUponEof ends at the 0x1A, and 0x42 is never sent. A
  // file already ending in 0x1A with stopUponEof off gives no second 0x1A, only a -1. {0x41,0x42}
  // with appendEof gets an added 0x1A. An empty file gives just 0x1A or just -1.
  const std::vector<Case> cases = {
      {{0x41, 0x42, 0x1A}, true, true, {0x41, 0x42, 0x1A, -1}},
      {{0x41, 0x42, 0x1A}, false, true, {0x41, 0x42, 0x1A, -1, -1}},
      {{0x41, 0x1A, 0x42}, true, true, {0x41, 0x1A, -1}},
      {{0x41, 0x1A, 0x42}, false, false, {0x41, 0x1A, 0x42, -1, -1}},
      {{0x41, 0x42}, true, true, {0x41, 0x42, 0x1A, -1}},
      {{0x41, 0x42}, true, false, {0x41, 0x42, -1, -1}},
      {{}, true, true, {0x1A, -1}},
      {{}, true, false, {-1, -1}},
  };
  for (const Case& c : cases) {
    CommTransfer comm(line_);
    comm.stopUponEof = c.stopUponEof;
    comm.appendEof = c.appendEof;
    ASSERT_EQ(comm.StartSend(File("send.bin", c.file)), CommSendResult::Started);
    EXPECT_EQ(Drain(comm), c.bytes) << c.file.size() << " " << c.stopUponEof << c.appendEof;
    EXPECT_EQ(comm.StatusText(), "Idle");
    EXPECT_FALSE(comm.Progress().visible);
  }
}

TEST_F(CommTest, CharDelayHoldsTheNextByteForItsCycles) {
  CommTransfer comm(line_);
  comm.charDelay = 10;
  ASSERT_EQ(comm.StartSend(File("d.bin", {1, 2})), CommSendResult::Started);
  EXPECT_EQ(comm.CommGetByte(), 1);
  // A charDelay of 10 puts 9100 on the line's countdown once the first byte is taken.
  EXPECT_EQ(line_.CharDelay, 9100);
  line_.CharDelay -= 9099;  // as the run slice counts cycles down
  // With one cycle still on the countdown, the next byte is held back.
  EXPECT_EQ(comm.CommGetByte(), -1);
  line_.CharDelay -= 1;
  EXPECT_EQ(comm.CommGetByte(), 2);
  // The end of file and a stop at 0x1A set no delay.
  line_.CharDelay = 0;
  // This 0x1A is the appended end-of-file byte after the two file bytes.
  EXPECT_EQ(comm.CommGetByte(), 0x1A);
  EXPECT_EQ(line_.CharDelay, 0);
}

TEST_F(CommTest, XonXoffHoldsTheSenderOnlyWhenChecked) {
  CommTransfer comm(line_);
  ASSERT_EQ(comm.StartSend(File("x.bin", {1, 2, 3})), CommSendResult::Started);
  EXPECT_EQ(comm.CommGetByte(), 1);
  // An XOFF received while sending holds the sender until an XON arrives.
  comm.CommPutByte(kCommXoff);
  EXPECT_EQ(comm.CommGetByte(), -1);
  EXPECT_EQ(comm.CommGetByte(), -1);
  comm.CommPutByte('A');  // other bytes are dropped while sending
  EXPECT_EQ(comm.CommGetByte(), -1);
  comm.CommPutByte(kCommXon);
  // The byte held during XOFF is not lost: byte 2 follows the XON.
  EXPECT_EQ(comm.CommGetByte(), 2);

  // Unchecked: the flag is tracked but does not hold the file back.
  comm.xonXoff = false;
  comm.CommPutByte(kCommXoff);
  EXPECT_TRUE(comm.XoffHeld());
  EXPECT_EQ(comm.CommGetByte(), 3);
  comm.xonXoff = true;
  // Turning the check back on while the XOFF flag is still set holds the sender at once, and the
  // transfer stays Sending.
  EXPECT_EQ(comm.CommGetByte(), -1);
  EXPECT_EQ(comm.State(), CommState::Sending);
}

TEST_F(CommTest, ProgressBarAdvancesOneStepPerByte) {
  struct Case {
    int size, maxDuring;
  };
  // In these cases the bar's maximum is the file size for 250 bytes and 100 for files of 40 and
  // 100 bytes.
  for (const Case& c : {Case{250, 250}, Case{40, 100}, Case{100, 100}}) {
    CommTransfer comm(line_);
    // Without the appended 0x1A, exactly size bytes come out before the -1.
    comm.appendEof = false;
    ASSERT_EQ(comm.StartSend(File("p.bin", std::vector<std::uint8_t>(c.size, 0x55))), CommSendResult::Started);
    EXPECT_EQ(comm.Progress().max, c.maxDuring);
    EXPECT_EQ(comm.Progress().position, 0);
    EXPECT_TRUE(comm.Progress().visible);
    for (int i = 1; i <= c.size; ++i) {
      ASSERT_EQ(comm.CommGetByte(), 0x55);
      ASSERT_EQ(comm.Progress().position, i) << c.size;
    }
    EXPECT_EQ(comm.CommGetByte(), -1);
    EXPECT_EQ(comm.State(), CommState::Idle);
    EXPECT_EQ(comm.Progress().max, 100);
    EXPECT_FALSE(comm.Progress().visible);
  }
}

TEST_F(CommTest, StatusTextsAndStop) {
  CommTransfer comm(line_);
  EXPECT_EQ(comm.StatusText(), "Idle");
  ASSERT_EQ(comm.StartSend(File("name.txt", {1, 2, 3})), CommSendResult::Started);
  EXPECT_EQ(comm.StatusText(), "Sending: name.txt");
  EXPECT_EQ(comm.StartReceive(dir_ / "other.bin"), false);  // only from idle
  comm.StopTransfer();
  EXPECT_EQ(comm.StatusText(), "Idle");
  EXPECT_EQ(comm.CommGetByte(), -1);
  EXPECT_EQ(comm.Progress().max, 100);

  // A missing file and a directory give different results, and neither leaves the transfer out of
  // Idle.
  EXPECT_EQ(comm.StartSend(dir_ / "missing.bin"), CommSendResult::NotFound);
  EXPECT_EQ(comm.StartSend(dir_), CommSendResult::OpenFailed);
  EXPECT_EQ(comm.StatusText(), "Idle");
  EXPECT_FALSE(comm.StartReceive(dir_ / "no" / "such" / "folder.bin"));
  EXPECT_EQ(comm.State(), CommState::Idle);
}

TEST_F(CommTest, ReceiveAppendsEveryByteAndStopsAtEofWhenAsked) {
  for (bool stop : {true, false}) {
    CommTransfer comm(line_);
    comm.stopUponEof = stop;
    const fs::path out = File("recv.bin", {9, 9, 9, 9, 9, 9});  // truncated by the receive
    ASSERT_TRUE(comm.StartReceive(out));
    EXPECT_EQ(comm.StatusText(), "Receiving: recv.bin");
    EXPECT_EQ(comm.CommGetByte(), -1);  // receiving offers nothing
    // 0x13 is written to the file like any other byte while receiving.
    for (std::uint8_t b : {0x41, 0x13, 0x1A, 0x42}) comm.CommPutByte(b);
    // With stopUponEof, the 0x1A ends the receive, so 0x42 is dropped and not written.
    EXPECT_EQ(comm.State(), stop ? CommState::Idle : CommState::Receiving);
    // StopTransfer runs before the file is read back, to end the receive that is still running
    // when stopUponEof is off.
    comm.StopTransfer();
    EXPECT_EQ(Contents(out), stop ? std::vector<std::uint8_t>({0x41, 0x13, 0x1A})
                                  : std::vector<std::uint8_t>({0x41, 0x13, 0x1A, 0x42}));
  }
}

TEST_F(CommTest, WriteFailureEndsTheReceiveWithAMessage) {
  // Writes to /dev/full fail, which gives a reliable write error. Systems without it skip the
  // test.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  CommTransfer comm(line_);
  ASSERT_TRUE(comm.StartReceive("/dev/full"));
  // The failed write of the first byte ends the receive and leaves the error text as the status.
  comm.CommPutByte(0x41);
  EXPECT_EQ(comm.State(), CommState::Idle);
  EXPECT_EQ(comm.StatusText(), "File access error.");
  comm.CommPutByte(0x42);  // idle: dropped
  EXPECT_EQ(comm.StatusText(), "File access error.");
}

TEST_F(CommTest, ServesTheSerialLine) {
  CommTransfer comm(line_);
  // The free CommGetByte(line_) reaches the transfer through the line's endpoint.
  line_.endpoint = &comm;
  ASSERT_EQ(comm.StartSend(File("s.bin", {0x30})), CommSendResult::Started);
  EXPECT_EQ(CommGetByte(line_), 0x30);
  EXPECT_EQ(CommGetByte(line_), 0x1A);
  EXPECT_EQ(CommGetByte(line_), -1);
  // Cleared before comm goes out of scope, so the line keeps no pointer to a destroyed transfer.
  line_.endpoint = nullptr;
}

}  // namespace
}  // namespace kelvo
