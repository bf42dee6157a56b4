// Typed keys and the desktop program's speeds on the core's machine with the
// demo firmware: a typed key is a press like any other (the key interrupt
// included); the fast modes and the pause change only how much machine time
// one event of the run timer runs, and the one-second clock follows the
// machine's time in them.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "common/run_control.h"
#include "common/typing.h"
#include "kelvo/core/Keyboard.h"
#include "kelvo/core/Lcd.h"
#include "kelvo/core/Machine.h"
#include "kelvo/core/RunSlice.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;
const fs::path kData = fs::path(POCKET_BIN_DIR) / ".." / "data" / "kelvo";

TEST(TypedKeys, TableTypesThePcCharactersAndEnter) {
  EXPECT_EQ(TypedKeysFor(U'a'), common::OneKey(14));
  EXPECT_EQ(TypedKeysFor(U'A'), common::OneKey(14));
  EXPECT_EQ(TypedKeysFor(U' '), common::OneKey(PcCharKey(U' ')));
  EXPECT_EQ(TypedKeysFor(U'\n'), common::OneKey(kKeyEnter));
  for (const char32_t c : {U'#', U'\t', U'\u0416', U'\r'}) EXPECT_FALSE(TypedKeysFor(c)) << static_cast<int>(c);
}

TEST(TypedKeys, ATypedKeyRaisesTheKeyInterruptOnlyWhereARealPressWould) {
  for (const std::uint8_t ia : {0xBD, 0x3D}) {  // strobe 13, every line counts; check on, then off
    Machine m;
    m.cpu.IE = 0x40;
    m.cpu.IA = ia;
    common::Typist t;
    const auto apply = [&m](common::TypedKey k, bool press) { TypeKey(m, k, press); };
    t.Start(common::PlanTyping(U"S", TypedKeysFor, kTypingDefaults), 0, apply);
    t.Poll(0, apply);
    EXPECT_EQ(m.keys.PcKey, 15);
    EXPECT_EQ(m.cpu.IB & 0x08, ia & 0x80 ? 0x08 : 0) << int{ia};
    t.Poll(kTypingDefaults.holdMs, apply);
    EXPECT_EQ(m.keys.PcKey, 0);
  }
}

// The demo firmware with a typed text in the middle, run for 800 ticks.
struct Demo {
  std::unique_ptr<Machine> owned = std::make_unique<Machine>();
  Machine& m = *owned;
  common::Typist typist;
  std::int64_t ms = 0;

  Demo() {
    MachineLoadFiles(m, kData);
    MachineStart(m);
    m.run.hostTime.clock = [] { return std::int64_t{0}; };  // the host never runs late
  }
  common::TickEnd Tick() {
    const auto apply = [this](common::TypedKey k, bool press) { TypeKey(m, k, press); };
    if (ms == 500) typist.Start(common::PlanTyping(U"AB1\n", TypedKeysFor, kTypingDefaults), ms, apply);
    typist.Poll(ms, apply);
    ms += common::kTickMilliseconds;
    return RunTick(m);
  }
};

TEST(Speed, FastModesRunTheSameMachineTimeInFewerTimerEvents) {
  // Real time as the command-line tool runs it: a tick, the clock every 100.
  Demo real;
  for (int tick = 1; tick <= 800; ++tick) {
    real.Tick();
    if (tick % common::kTicksPerSecond == 0) OnSecTimer(real.m);
  }
  for (const common::RunSpeed speed : {common::RunSpeed::Double, common::RunSpeed::Octuple}) {
    Demo fast;
    common::SpeedControl control{speed};
    int events = 0;
    for (int ran = 0; ran < 800; ++events)
      ran += common::RunTimerEvent(fast.m.run, control, [&] { return fast.Tick(); }, [&] { OnSecTimer(fast.m); });
    EXPECT_EQ(events, 800 / common::SpeedTicks(speed));
    EXPECT_EQ(fast.m.cpu, real.m.cpu);
    EXPECT_TRUE(fast.m.mem == real.m.mem);
    LcdRender(fast.m.lcd);
    LcdRender(real.m.lcd);
    EXPECT_EQ(fast.m.lcd.screen, real.m.lcd.screen);
    // Eight seconds of machine time: the clock counted them.
    EXPECT_EQ(fast.m.cpu.TM, 8);
  }
}

TEST(Speed, PauseStopsTheMachineAndItsClock) {
  Demo d;
  common::SpeedControl control{common::RunSpeed::Quadruple};
  for (int i = 0; i < 30; ++i) common::RunTimerEvent(d.m.run, control, [&] { return d.Tick(); }, [&] { OnSecTimer(d.m); });
  EXPECT_EQ(d.m.cpu.TM, 1);
  const Cpu before = d.m.cpu;
  control.paused = true;
  for (int i = 0; i < 500; ++i)
    EXPECT_EQ(common::RunTimerEvent(d.m.run, control, [&] { return d.Tick(); }, [&] { OnSecTimer(d.m); }), 0);
  EXPECT_EQ(d.m.cpu, before);
}

}  // namespace
}  // namespace kelvo
