// The step around the instructions: interrupt entry and priority, cani and
// rtni, halt and wake, slow mode, off and reset.
#include <gtest/gtest.h>

#include "kelvo/core/Cpu.h"
#include "kelvo/core/Lcd.h"
#include "kelvo/core/Port.h"
#include "kelvo_test_rig.h"

namespace kelvo {
namespace {

using test::kCode;
using test::PokeWide;
using test::Rig;

// Every interrupt vector holds a nop (wide region 0).
void NopVectors(Machine& m) {
  for (std::uint16_t v : {0x32, 0x42, 0x52, 0x62, 0x72}) PokeWide(m, v, {0xF8, 0x00});
}

TEST(CpuInterrupt, EntryPushesPcAndJumpsToTheHighestRequest) {
  struct Case {
    std::uint8_t ib;
    std::uint16_t vector;
    std::uint8_t service;
  };
  const Case cases[] = {
      {0x01, 0x32, 0x01}, {0x02, 0x42, 0x02}, {0x04, 0x52, 0x04},
      {0x08, 0x62, 0x08}, {0x10, 0x72, 0x10}, {0x1F, 0x72, 0x10}, {0x0A, 0x62, 0x08},
  };
  for (const Case& c : cases) {
    Rig rig({0xF8});
    Cpu& cpu = rig.cpu();
    cpu.IB = c.ib;
    const std::uint16_t ss = cpu.SS;
    EXPECT_EQ(rig.Step(), 11);
    EXPECT_EQ(cpu.PC, c.vector) << std::hex << int(c.ib);
    EXPECT_EQ(cpu.InService, c.service) << std::hex << int(c.ib);
    EXPECT_EQ(cpu.IB, c.ib);  // the request stays until rtni or cani
    EXPECT_EQ(rig.Data(ss - 1), kCode >> 8);  // PC itself, high byte first
    EXPECT_EQ(rig.Data(ss - 2), kCode & 0xFF);
  }
}

TEST(CpuInterrupt, OnlyAHigherPriorityRequestInterruptsAService) {
  Rig rig({0xF8, 0xF8});
  NopVectors(rig.m);
  Cpu& c = rig.cpu();
  c.InService = 0x04;
  c.IB = 0x04 | 0x02;  // interrupt 2 waits
  rig.Step();
  EXPECT_EQ(c.PC, kCode + 1);
  c.IB |= 0x08;  // interrupt 8 is entered at once
  rig.Step();
  EXPECT_EQ(c.PC, 0x62);
  EXPECT_EQ(c.InService, 0x0C);
}

TEST(CpuInterrupt, EntryFromACodeBankCostsOneMoreAndServiceFetchesFromBankZero) {
  Rig rig;
  Machine& m = rig.m;
  Cpu& c = m.cpu;
  c.UA = c.CodeBank = 0x56;  // code bank 2
  c.PC = 0x3000;
  test::PokeBytes(m, 0x23000, {0xF8});
  NopVectors(m);
  c.IB = 0x08;
  EXPECT_EQ(rig.Step(), 12);
  EXPECT_EQ(c.PC, 0x62);
  EXPECT_EQ(rig.Step(), 4 + 3);  // the nop of bank 0's wide region
  EXPECT_EQ(c.PC, 0x63);
}

TEST(CpuInterrupt, RtniClearsTheHighestRequestAndLowerOnesStayPending) {
  Rig rig({0xF8});
  NopVectors(rig.m);
  PokeWide(rig.m, 0x63, {0xFD, 0x00});  // rtni after the nop of vector 0x62
  Cpu& c = rig.cpu();
  c.IB = 0x08 | 0x01;
  rig.Step();  // enter 8
  rig.Step();  // nop
  EXPECT_EQ(rig.Step(), 4 + 11);
  EXPECT_EQ(c.PC, kCode);
  EXPECT_EQ(c.IB, 0x01);
  EXPECT_EQ(c.InService, 0x00);
  rig.Step();  // interrupt 1 is entered next
  EXPECT_EQ(c.PC, 0x32);

  Rig bank({0xFD});
  bank.cpu().UA = 0x55;  // rtni costs one more with a non-zero code bank
  bank.cpu().CodeBank = 0x54;
  EXPECT_EQ(bank.Step(), 3 + 12);
}

TEST(CpuInterrupt, CaniCancelsTheHighestRequest) {
  Rig rig({0xFC});
  Cpu& c = rig.cpu();
  c.IB = 0xE0 | 0x08 | 0x04;
  c.InService = 0x1F;  // nothing is entered
  EXPECT_EQ(rig.Step(), 6);
  EXPECT_EQ(c.IB, 0xE4);
  EXPECT_EQ(c.InService, 0x17);
}

TEST(CpuInterrupt, RaiseInterruptDropsDisabledRequests) {
  Machine m;
  m.cpu.IE = 0x08 | 0x40;  // interrupts 1 and 8
  for (std::uint8_t bit : {1, 2, 4, 8, 16}) RaiseInterrupt(m, bit);
  EXPECT_EQ(m.cpu.IB, 0x09);
}

TEST(CpuInterrupt, WakeByTheMinuteInterruptAndByTheLcdPulse) {
  struct Case {
    std::uint8_t ie, ib, bit;
    bool wakes;
  };
  const Case cases[] = {
      {0x10, 0x20, 2, true},    // interrupt 2 enabled, IB bit 5 set
      {0x10, 0x00, 2, false},   // no wake enable
      {0x00, 0x20, 2, false},   // interrupt 2 disabled: no request, no wake
      {0x04, 0x00, 1, true},    // IE bit 2 wakes even with interrupt 1 disabled
      {0x08, 0x00, 1, false},
      {0xFC, 0x20, 8, false},   // the key interrupt does not wake
      {0xFC, 0x20, 16, false},
  };
  for (const Case& c : cases) {
    Machine m;
    m.cpu.Halted = true;
    m.cpu.IE = c.ie;
    m.cpu.IB = c.ib;
    m.cpu.SlowShift = 4;
    m.run.CycleBudget = 5000;
    RaiseInterrupt(m, c.bit);
    EXPECT_EQ(!m.cpu.Halted, c.wakes) << int(c.bit) << " ie " << std::hex << int(c.ie);
    if (c.wakes) {
      EXPECT_EQ(m.cpu.F & kFlagWakeCause, kFlagWakeCause);
      EXPECT_EQ(m.cpu.SlowShift, 0);
      EXPECT_EQ(m.run.CycleBudget, 0);
    }
  }
}

TEST(CpuInterrupt, WakeByThePowerKeyClearsTheCauseBitAndDoesNothingWhenRunning) {
  Machine m;
  m.cpu.F = 0xFF;
  Wake(m, false);
  EXPECT_EQ(m.cpu.F, 0xFF);  // not halted: nothing
  m.cpu.Halted = true;
  Wake(m, false);
  EXPECT_FALSE(m.cpu.Halted);
  EXPECT_EQ(m.cpu.F, 0xFB);
}

TEST(CpuInterrupt, SlowModeMultipliesOnlyOutsideService) {
  Rig rig({0xFB, 0xF8, 0xFA, 0xF8});  // slw; nop; fst; nop
  Cpu& c = rig.cpu();
  EXPECT_EQ(rig.Step(), 96);
  EXPECT_EQ(rig.Step(), 96);
  c.InService = 0x01;
  c.SlowShift = 4;
  EXPECT_EQ(rig.Step(), 6);  // fst inside a service
  c.InService = 0;
  EXPECT_EQ(rig.Step(), 6);
}

TEST(CpuInterrupt, HaltedStepsIdleAndTakeNoInterrupt) {
  Rig rig;
  Cpu& c = rig.cpu();
  c.Halted = true;
  c.IB = 0x10;
  EXPECT_EQ(rig.Step(), 6);
  EXPECT_EQ(c.PC, kCode);
  c.SlowShift = 4;
  EXPECT_EQ(rig.Step(), 96);
}

TEST(CpuInterrupt, OffResetsTheMachineAroundTheProcessorAndHalts) {
  Rig rig({0xFE});
  Machine& m = rig.m;
  Cpu& c = m.cpu;
  c.UA = 0x54;
  c.IE = 0xFF;
  c.IA = 0xFF;
  c.IB = 0xE0;  // requests would be taken; none pending
  c.IX = c.IY = c.IZ = 0x1234;
  c.SX = c.SY = c.SZ = 7;
  c.PE = 0xFF;
  c.PD = 0x00;  // pin 3 driven low
  c.F = 0x08 | 0xF0;
  c.SlowShift = 4;
  c.R[3] = 0x33;
  StrobeLatch(m) = 0x5A;
  m.port.PrevPortPins = PortPins(m);
  m.lcd.LcdControl = 0xC3;
  m.lcd.ram[0][10] = 0x0F;
  struct Sink : SerialEndpoint {
    std::vector<std::uint8_t> got;
    int CommGetByte() override { return -1; }
    void CommPutByte(std::uint8_t b) override { got.push_back(b); }
  } sink;
  m.line.endpoint = &sink;
  EXPECT_EQ(rig.Step(), (3 + 3) << 4);  // SlowShift stays
  EXPECT_TRUE(c.Halted);
  EXPECT_EQ(c.PC, 0x0010);
  EXPECT_EQ(c.UA, 0);
  EXPECT_EQ(c.IE, 0x1C);
  EXPECT_EQ(c.IA, 0);
  EXPECT_EQ(c.IB, 0xE0);
  EXPECT_EQ(c.IX | c.IY | c.IZ, 0);
  EXPECT_EQ(c.SX | c.SY | c.SZ, 0);
  EXPECT_EQ(c.PE, 0);
  EXPECT_EQ(c.F, 0x08 | 0x04 | 0xF0);  // wake-cause bit = switch bit
  EXPECT_EQ(c.SlowShift, 4);
  EXPECT_EQ(c.R[3], 0x33);
  EXPECT_EQ(m.lcd.LcdControl, 0);
  EXPECT_EQ(m.lcd.ram[0][10], 0);
  EXPECT_EQ(m.lcd.LcdTimerPeriod, 8192);
  ASSERT_EQ(sink.got.size(), 1u);  // pin 3 rose as it became an input
  EXPECT_EQ(sink.got[0], 0x5A);
  EXPECT_EQ(m.port.PortInput, 0xDF);
}

TEST(CpuInterrupt, CpuResetLeavesRegistersAndFlags) {
  Machine m;
  Cpu& c = m.cpu;
  c.PC = 0x1234, c.UA = 0x55, c.CodeBank = 3, c.IE = 0xFF, c.IA = 0xFF, c.IB = 0xFF, c.InService = 3;
  c.SlowShift = 4, c.Halted = true, c.InputLines = 0, c.PrevInputLines = 0;
  c.F = 0xF3, c.SS = 0x1111, c.IX = 0x2222, c.TM = 0x33, c.PD = 0x44, c.R[7] = 0x77, c.SX = 5;
  m.run.CycleBudget = 123;
  CpuReset(m);
  EXPECT_EQ(c.PC, 0);
  EXPECT_EQ(c.UA | c.CodeBank | c.IE | c.IA | c.IB | c.InService, 0);
  EXPECT_EQ(c.SlowShift, 0);
  EXPECT_FALSE(c.Halted);
  EXPECT_EQ(c.InputLines, 0x0C00);
  EXPECT_EQ(c.PrevInputLines, 0x0C00);
  EXPECT_EQ(m.run.CycleBudget, 0);
  EXPECT_EQ(c.F, 0xF3);
  EXPECT_EQ(c.SS, 0x1111);
  EXPECT_EQ(c.IX, 0x2222);
  EXPECT_EQ(c.TM, 0x33);
  EXPECT_EQ(c.PD, 0x44);
  EXPECT_EQ(c.R[7], 0x77);
  EXPECT_EQ(c.SX, 5);
}

TEST(CpuInterrupt, KeyInterruptFollowsTheMaskThatIaSelects) {
  struct Case {
    std::uint8_t ia;
    int key;
    bool raised;
  };
  const Case cases[] = {
      {0x91, 67, true},   // strobe 1, mask 0x0080: Esc is bit 7 of strobe 1
      {0x81, 67, false},  // mask 0x0000
      {0x11, 67, false},  // IA bit 7 clear: no key interrupts
      {0xBD, 14, true},   // strobe 13 reads every key, mask 0xF0FF
      {0x97, 66, false},  // key 66 is bit 15 of strobe 7: outside mask 0x0080
  };
  for (const Case& c : cases) {
    Machine m;
    m.cpu.IE = 0x40;
    m.cpu.IA = c.ia;
    m.keys.PcKey = c.key;
    KeyInterruptCheck(m);
    EXPECT_EQ((m.cpu.IB & 0x08) != 0, c.raised) << std::hex << int(c.ia) << " key " << std::dec << c.key;
  }
}

}  // namespace
}  // namespace kelvo
