// The serial port (configuration, bit timing, receiver, transmitter,
// overrun, status), the receive interrupt line and the parallel strobe.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "kelvo/core/Port.h"
#include "kelvo/core/RunSlice.h"
#include "kelvo_test_rig.h"

namespace kelvo {
namespace {

using test::kData;
using test::Rig;

// The far end of the line for the tests: offers queued bytes, records sent.
struct TestLine : SerialEndpoint {
  std::deque<int> offer;
  std::vector<std::uint8_t> sent;
  int polls = 0;
  int CommGetByte() override {
    ++polls;
    if (offer.empty()) return -1;
    const int b = offer.front();
    offer.pop_front();
    return b;
  }
  void CommPutByte(std::uint8_t b) override { sent.push_back(b); }
};

// UA with the IX bank on the I/O block (bank 3) and the stack in RAM.
constexpr std::uint8_t kIxOnIo = 0x34;

// Writes serial register n through a store instruction (st &Hv,($sx) with
// pair 0 = n), so the post-instruction action runs as on the machine.
void WriteRegister(Machine& m, int n, std::uint8_t v) {
  m.cpu.UA = m.cpu.CodeBank = kIxOnIo;
  m.cpu.SX = 0;
  m.cpu.R[0] = static_cast<std::uint8_t>(n);
  m.cpu.R[1] = 0;
  m.cpu.PC = test::kCode;
  test::PokeBytes(m, test::kCode, {0x50, 0x00, v});
  CpuStep(m);
}

std::uint8_t ReadRegister(Machine& m, int n) {
  m.cpu.UA = m.cpu.CodeBank = kIxOnIo;
  m.cpu.SX = 0;
  m.cpu.R[0] = static_cast<std::uint8_t>(n);
  m.cpu.R[1] = 0;
  m.cpu.PC = test::kCode;
  test::PokeBytes(m, test::kCode, {0x11, 0x09});  // ld $9,($sx)
  CpuStep(m);
  return m.cpu.R[9];
}

TEST(PortSerial, ModeRegisterSetsBitTimeAndFrame) {
  struct Case {
    std::uint8_t mode;
    int bitTime, frameBits;
  };
  const Case cases[] = {
      {0xE0, 12133, 12}, {0x1C, 94, 9}, {0x08, 94, 11}, {0x74, 758, 10}, {0x40, 379, 12},
  };
  for (const Case& c : cases) {
    Machine m;
    WriteRegister(m, 0, c.mode);
    EXPECT_EQ(m.port.BitTime, c.bitTime) << std::hex << int(c.mode);
    EXPECT_EQ(m.port.FrameBits, c.frameBits) << std::hex << int(c.mode);
  }
}

TEST(PortSerial, UnconfiguredPortHasTheStartValues) {
  Machine m;
  EXPECT_EQ(m.port.BitTime, 10000);
  EXPECT_EQ(m.port.FrameBits, 0);
  EXPECT_EQ(m.port.IoRead[0], 0xC0);
}

// Receiver enabled, 9-bit frames.
Machine ReceivingMachine(TestLine& line) {
  Machine m;
  MachineReset(m);
  m.line.endpoint = &line;
  WriteRegister(m, 0, 0x1C);
  WriteRegister(m, 1, 0x02);
  return m;
}

TEST(PortSerial, AByteArrivesFrameBitsTicksAfterItWasTaken) {
  TestLine line;
  Machine m = ReceivingMachine(line);
  line.offer = {0x41};
  for (int tick = 1; tick < 9; ++tick) {
    SerialBitTick(m);
    EXPECT_EQ(m.port.IoRead[0] & 0x02, 0) << tick;
  }
  SerialBitTick(m);
  EXPECT_EQ(m.port.IoRead[2], 0x41);
  EXPECT_EQ(m.port.IoRead[0], 0xC2);
  EXPECT_EQ(line.polls, 1);  // a busy receiver does not poll
  SerialBitTick(m);
  EXPECT_EQ(line.polls, 2);
}

TEST(PortSerial, ASecondUnreadByteOverrunsAndReadingClearsTheStatus) {
  TestLine line;
  Machine m = ReceivingMachine(line);
  line.offer = {0x41, 0x42};
  for (int tick = 0; tick < 18; ++tick) SerialBitTick(m);
  EXPECT_EQ(m.port.IoRead[0], 0xE2);  // ready and overrun
  EXPECT_EQ(m.port.IoRead[1], 0x3A);
  EXPECT_EQ(ReadRegister(m, 2), 0x42);  // the second byte replaced the first
  EXPECT_EQ(m.port.IoRead[0], 0xC0);
  EXPECT_EQ(m.port.IoRead[1], 0x38);
  EXPECT_EQ(ReadRegister(m, 2), 0x42);  // nothing new: the last byte again
}

TEST(PortSerial, UnconfiguredOrHeldReceiverTakesNothing) {
  TestLine line;
  Machine m;
  m.line.endpoint = &line;
  WriteRegister(m, 1, 0x02);
  line.offer = {0x41, 0x42};
  SerialBitTick(m);  // FrameBits 0: the byte is dropped, the next tick polls again
  EXPECT_EQ(m.port.RxCountdown, 0);
  EXPECT_EQ(line.offer.size(), 1u);
  WriteRegister(m, 0, 0x1D);  // bit 0 holds the port idle
  SerialBitTick(m);
  EXPECT_EQ(line.offer.size(), 1u);
}

TEST(PortSerial, TransmitterIsBusyForAFrameThenSends) {
  TestLine line;
  Machine m;
  m.line.endpoint = &line;
  WriteRegister(m, 0, 0x1C);
  WriteRegister(m, 1, 0x01);
  WriteRegister(m, 3, 0x55);
  EXPECT_EQ(m.port.IoRead[0] & 0x01, 0x01);
  for (int tick = 1; tick < 9; ++tick) SerialBitTick(m);
  EXPECT_TRUE(line.sent.empty());
  SerialBitTick(m);
  EXPECT_EQ(line.sent, std::vector<std::uint8_t>{0x55});
  EXPECT_EQ(m.port.IoRead[0] & 0x01, 0);
}

TEST(PortSerial, TransmitBeforeConfigurationStaysBusyAndSendsNothing) {
  TestLine line;
  Machine m;
  m.line.endpoint = &line;
  WriteRegister(m, 1, 0x01);
  WriteRegister(m, 3, 0x55);
  for (int tick = 0; tick < 20; ++tick) SerialBitTick(m);
  EXPECT_TRUE(line.sent.empty());
  EXPECT_EQ(m.port.IoRead[0] & 0x01, 0x01);
}

TEST(PortSerial, IdleLineDropsSentBytesAndNeverDelivers) {
  Machine m;  // no endpoint
  WriteRegister(m, 0, 0x1C);
  WriteRegister(m, 1, 0x03);
  WriteRegister(m, 3, 0x55);
  for (int tick = 0; tick < 30; ++tick) SerialBitTick(m);
  EXPECT_EQ(m.port.IoRead[0], 0xC0);
}

TEST(PortSerial, ReceivedBytePullsTheLineAndRaisesInterruptSixteen) {
  TestLine line;
  Machine m = ReceivingMachine(line);
  WriteRegister(m, 2, 0x01);
  m.cpu.IE = 0x80;
  line.offer = {0x41};
  for (int tick = 0; tick < 9; ++tick) SerialBitTick(m);
  EXPECT_EQ(m.cpu.InputLines & 0x0800, 0);
  AdvanceSources(m, 1);
  EXPECT_EQ(m.cpu.IB & 0x10, 0x10);
  m.cpu.IB = 0;
  AdvanceSources(m, 1);  // a level, not an edge: once only
  EXPECT_EQ(m.cpu.IB & 0x10, 0);
  ReadRegister(m, 2);
  EXPECT_EQ(m.cpu.InputLines & 0x0800, 0x0800);
  AdvanceSources(m, 1);  // the rise requests nothing with IE bit 1 clear
  EXPECT_EQ(m.cpu.IB & 0x10, 0);
}

TEST(PortSerial, WithIeBitOneTheRisingLineRaisesInterruptSixteen) {
  Machine m;
  m.cpu.IE = 0x82;
  m.cpu.InputLines = m.cpu.PrevInputLines = 0x0400;  // line low
  AdvanceSources(m, 1);
  EXPECT_EQ(m.cpu.IB & 0x10, 0);
  m.cpu.InputLines |= 0x0800;
  AdvanceSources(m, 1);
  EXPECT_EQ(m.cpu.IB & 0x10, 0x10);
  m.cpu.IB = 0;
  m.cpu.InputLines &= ~0x0800;
  AdvanceSources(m, 1);
  EXPECT_EQ(m.cpu.IB & 0x10, 0);
}

TEST(PortSerial, ParallelStrobeOnARisingPinThreeOnly) {
  struct Case {
    std::uint8_t pe0, pd0;  // before
    std::uint8_t op, a, v;  // pst
    bool strobe;
  };
  const Case cases[] = {
      {0xFF, 0x00, 0x56, 0x20, 0x08, true},   // pst pd: pin 3 driven high
      {0xFF, 0x08, 0x56, 0x20, 0x08, false},  // already high
      {0x00, 0x00, 0x56, 0x20, 0x08, false},  // PE bit 3 clear: pin follows PortInput (1)
      {0xFF, 0x00, 0x56, 0x00, 0xF7, true},   // pst pe: pin 3 released to PortInput
      {0xFF, 0x08, 0x56, 0x20, 0x00, false},  // falling
  };
  for (const Case& c : cases) {
    TestLine line;
    Rig rig({c.op, c.a, c.v});
    Machine& m = rig.m;
    m.line.endpoint = &line;
    m.cpu.PE = c.pe0;
    m.cpu.PD = c.pd0;
    PortReset(m);
    *MemWritePtr(m, 0x38123) = 0x99;
    rig.Step();
    EXPECT_EQ(line.sent.size(), c.strobe ? 1u : 0u) << std::hex << int(c.a) << " " << int(c.v);
    if (c.strobe) {
      EXPECT_EQ(line.sent[0], 0x99);
    }
  }
}

TEST(PortSerial, PostActionsRunAfterTheInstructionAndRepeatsMerge) {
  // A block move from RAM into the I/O block (bank 3) writes registers 0 and
  // 3 once or twice each; the actions run after the move, in the order the
  // writes queued them, on the final register values.
  struct Case {
    std::uint16_t iz;                // first I/O address the move writes
    std::vector<std::uint8_t> data;  // the bytes moved
    int txCountdown;                 // frame of the last start-transmit
  };
  const Case cases[] = {
      // Registers 0-7 twice: configure, transmit, configure, transmit.
      {0x0000, {0xE0, 0x00, 0x00, 0x11, 0, 0, 0, 0, 0x1C, 0x01, 0x00, 0x22, 0, 0, 0, 0}, 9},
      // Registers 3-7, 0-3: transmit, configure, transmit. The second
      // transmit starts after the configuration and counts the new frame.
      {0x0003, {0x11, 0, 0, 0, 0, 0x1C, 0x01, 0x00, 0x22}, 9},
  };
  for (const Case& c : cases) {
    TestLine line;
    Rig rig({0xD8});  // bup
    Machine& m = rig.m;
    m.line.endpoint = &line;
    m.port.FrameBits = 12;             // as configured before the move
    m.cpu.UA = m.cpu.CodeBank = 0xD4;  // IX bank 1 (source in RAM), IZ bank 3 (I/O)
    m.cpu.IX = kData;
    m.cpu.IY = static_cast<std::uint16_t>(kData + c.data.size() - 1);
    m.cpu.IZ = c.iz;
    for (std::size_t k = 0; k < c.data.size(); ++k) rig.SetData(static_cast<std::uint16_t>(kData + k), {c.data[k]});
    rig.Step();
    EXPECT_EQ(m.port.IoWrite[0], 0x1C) << c.iz;
    EXPECT_EQ(m.port.IoWrite[3], 0x22) << c.iz;
    EXPECT_EQ(m.port.BitTime, 94) << c.iz;
    EXPECT_EQ(m.port.FrameBits, 9) << c.iz;
    EXPECT_EQ(m.port.TxCountdown, c.txCountdown) << c.iz;
    EXPECT_EQ(m.port.IoRead[0] & 0x01, 0x01) << c.iz;
    EXPECT_EQ(m.port.PostActionCount, 0) << c.iz;
  }
}

}  // namespace
}  // namespace kelvo
