// Run control shared by both emulators: what decides whether the processor
// runs, for how long, and when it stops for the debugger. No Qt, no files.
// Everything is inline, so that a tick whose run control never leaves it
// (a benchmark's) keeps the control's fields in registers.
//
// Each emulator keeps its own tick (Kelvo grants cycles and advances its
// cycle-driven sources after every step, Zirna grants speed units), and
// both run its steps through RunSteps below: the grant, the stop flag, the
// after-step checks and the host-time bound are written once.
//
// After-step checks (the step count, the breakpoint, and the debugger's
// step hook with its list of breakpoints with conditions, watchpoints, step
// over and out, run to the cursor and trace recording) are armed bits in
// RunControl::checks:
// while none is armed a step pays one test of a zero word, and a new kind of
// check is one more bit and one more branch in CheckStep, never a change in
// either processor's step.
//
// The host-time bound is for the desktop programs: a tick whose grant the
// host cannot run within its time drops the rest (the machine then runs
// slower than set) instead of freezing the window. The command-line tools
// leave it off and run every tick to its end, so what they compute does not
// depend on the host.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

namespace common {

// The run timer's interval: every tick grants the processor 10 ms of its
// time, and the next tick comes 10 ms after the previous one returned.
inline constexpr int kTickMilliseconds = 10;
// Ticks that pass without running after the debugger window hides (300 ms).
inline constexpr int kResumeSkipTicks = 30;
// The desktop programs' bound on the host time of one tick's work.
inline constexpr std::int64_t kTickHostTimeNs = std::int64_t{kTickMilliseconds} * 1000000;
// Units run between two looks at the host's clock while a tick is bounded
// (a few thousand steps); a smaller grant never looks at it.
inline constexpr std::int64_t kHostTimeChunkUnits = 32768;

// How a tick ended.
enum class TickEnd : std::uint8_t {
  Done,        // the grant is spent, or nothing was owed, or the host time ran out
  Skipped,     // one of the SkipTicks: nothing ran
  Stopped,     // StopFlag was set: nothing (more) ran
  StepCount,   // the step count ran out: StopFlag is set, show the debugger
  Breakpoint,  // a step ended at the breakpoint: StopFlag is set, show the debugger
  Debugger,    // the step hook stopped (a breakpoint of the list, a watchpoint, step over or out, run to
               // the cursor, the end of a counted trace): StopFlag is set, the hook says why
};

// The tick stopped the machine for the debugger.
constexpr bool StopsForDebugger(TickEnd e) {
  return e == TickEnd::StepCount || e == TickEnd::Breakpoint || e == TickEnd::Debugger;
}

// Bits of RunControl::checks: the after-step checks that are armed.
inline constexpr std::uint32_t kCheckStepCount = 1u << 0;
inline constexpr std::uint32_t kCheckBreakpoint = 1u << 1;
// The step hook's AfterStep runs after every step.
inline constexpr std::uint32_t kCheckHook = 1u << 2;
// The tick runs its steps through the processor's plain reference step with
// the hook's BeforeStep in front (trace recording); the fast step is not used.
inline constexpr std::uint32_t kCheckPlainStep = 1u << 3;
// The hook's AfterStep runs only after a step that ends at a PC marked in
// RunControl::breakMap (breakpoints alone: no call for the other steps).
inline constexpr std::uint32_t kCheckBreakMap = 1u << 4;
// The hook's AfterStepFrom runs only after a step that touched a watched
// byte (the hook's access observer sets RunControl::watchHit; the machine's
// loop ends after that step and keeps the PC the step began at in
// RunControl::stepFrom), and with kCheckBreakMap also after a step ending at
// a marked PC. For a machine whose loop does this (SetStepHookOnWatchHits).
inline constexpr std::uint32_t kCheckWatchHit = 1u << 5;

// One bit per 16-bit PC value: the addresses of the enabled breakpoints.
inline constexpr std::uint32_t kBreakMapWords = 65536 / 64;
inline bool InBreakMap(const std::uint64_t* map, std::uint32_t pc) {
  return pc <= 0xFFFF && ((map[pc >> 6] >> (pc & 63)) & 1) != 0;
}

// The debugger's stop conditions beyond the step count and the single
// breakpoint (common/debugger.h implements it). Called only while its check
// bits are armed.
class StepHook {
 public:
  virtual ~StepHook() = default;
  // Before a step, while kCheckPlainStep is armed.
  virtual void BeforeStep() = 0;
  // After a step, with the PC it left: true stops the machine (TickEnd::Debugger).
  virtual bool AfterStep(std::uint32_t pc) = 0;
  // After a step picked by kCheckWatchHit: as AfterStep, with the PC the
  // step began at (the hook has not seen the steps before it).
  virtual bool AfterStepFrom(std::uint32_t before, std::uint32_t pc) {
    (void)before;
    return AfterStep(pc);
  }
};

// The processor's data accesses (not its instruction fetches) as a machine
// reports them while the debugger watches memory: the bytes address ..
// address + size - 1, as the debugger addresses them, and their storage
// (a read's bytes as read; a write's bytes are stored after the call).
// The machines report from their slow memory paths only, which they send
// watched accesses to while an observer is set.
class AccessObserver {
 public:
  virtual ~AccessObserver() = default;
  virtual void Access(std::uint32_t address, const std::uint8_t* cell, unsigned size, bool write) = 0;
};

// Nanoseconds of a steady clock; tests inject their own.
using HostClock = std::int64_t (*)();
std::int64_t SteadyClockNs();

struct HostTimeBound {
  std::int64_t perTickNs = 0;  // 0: no bound (the command-line tools)
  std::int64_t chunkUnits = kHostTimeChunkUnits;
  HostClock clock = nullptr;   // null: SteadyClockNs
  std::uint64_t ticksCut = 0;  // ticks whose rest was dropped
  bool noticeGiven = false;    // TakeSlowNotice said so once

  friend bool operator==(const HostTimeBound&, const HostTimeBound&) = default;
};

struct RunControl {
  bool StopFlag = false;          // while set the tick executes nothing
  std::int32_t SkipTicks = 0;     // ticks still to skip entirely
  // Units owed to the processor (Kelvo's cycles, Zirna's speed units); a
  // negative value is the overshoot of the last step, a debt that the next
  // grant pays first.
  std::int32_t CycleBudget = 0;
  // Read them freely; change them through SetStepCount and SetBreakpoint,
  // which keep `checks` in step.
  std::int32_t TraceCount = -1;   // steps still to run before stopping; -1 or 0: none
  std::int32_t BreakAddress = -1; // stop when a step ends with PC equal to it; negative: none
  std::uint32_t checks = 0;       // armed after-step checks (kCheck... bits)
  StepHook* hook = nullptr;       // set with SetStepHook
  const std::uint64_t* breakMap = nullptr;  // kBreakMapWords words while kCheckBreakMap is armed
  // While kCheckWatchHit is armed: a step touched a watched byte (set by the
  // hook's observer, or by a machine's loop that notes its accesses itself
  // and hands them over in TakeAccesses; cleared once the hook has looked),
  // and the PC the latest step began at (kept by the machine's loop).
  bool watchHit = false;
  std::uint32_t stepFrom = 0;
  HostTimeBound hostTime;

  friend bool operator==(const RunControl&, const RunControl&) = default;
};

// A step count above 0 arms the check; 0 or below switches it off.
inline void SetStepCount(RunControl& rc, std::int32_t steps) {
  rc.TraceCount = steps;
  if (steps > 0) rc.checks |= kCheckStepCount;
  else rc.checks &= ~kCheckStepCount;
}
// A breakpoint of 0 or more arms the check (the processor's PC is compared
// with it, so values beyond the PC's range never match); below 0 it is off.
inline void SetBreakpoint(RunControl& rc, std::int32_t address) {
  rc.BreakAddress = address;
  if (address >= 0) rc.checks |= kCheckBreakpoint;
  else rc.checks &= ~kCheckBreakpoint;
}

// Arms (or, with a null hook, disarms) the step hook: kCheckHook, and
// kCheckPlainStep when plainStep. With a breakMap (and no plainStep) the
// hook runs only after steps that end at a PC marked in it (kCheckBreakMap).
inline void SetStepHook(RunControl& rc, StepHook* hook, bool plainStep, const std::uint64_t* breakMap = nullptr) {
  rc.hook = hook;
  rc.breakMap = nullptr;
  rc.checks &= ~(kCheckHook | kCheckPlainStep | kCheckBreakMap | kCheckWatchHit);
  if (!hook) return;
  if (breakMap && !plainStep) {
    rc.breakMap = breakMap;
    rc.checks |= kCheckBreakMap;
  } else {
    rc.checks |= kCheckHook | (plainStep ? kCheckPlainStep : 0);
  }
}

// Arms the hook for a machine whose loop ends after a step that set
// rc.watchHit (kCheckWatchHit): the hook runs only after those steps and,
// with a breakMap, after the steps ending at a PC marked in it
// (kCheckBreakMap). A null hook disarms it.
inline void SetStepHookOnWatchHits(RunControl& rc, StepHook* hook, const std::uint64_t* breakMap) {
  SetStepHook(rc, hook, false, breakMap);
  rc.watchHit = false;
  if (!hook) return;
  rc.checks &= ~kCheckHook;
  rc.checks |= kCheckWatchHit;
}

// Whether the hook is asked after a step leaving pc: after every step
// (kCheckHook), at a marked PC (kCheckBreakMap), after a watched access
// (kCheckWatchHit).
inline bool HookWanted(const RunControl& rc, std::uint32_t pc) {
  return (rc.checks & kCheckHook) || ((rc.checks & kCheckBreakMap) && InBreakMap(rc.breakMap, pc)) ||
         ((rc.checks & kCheckWatchHit) && rc.watchHit);
}
// Asks the hook about the step leaving pc; with kCheckWatchHit it is told
// where the step began, and the watched access is then taken.
inline bool AskHook(RunControl& rc, std::uint32_t pc) {
  if (!(rc.checks & kCheckWatchHit)) return rc.hook->AfterStep(pc);
  const bool stop = rc.hook->AfterStepFrom(rc.stepFrom, pc);
  rc.watchHit = false;
  return stop;
}

// What starting the machine does to the run control: running, no step
// count, no breakpoint, nothing to skip. The budget is the tick's own.
inline void StartRunControl(RunControl& rc) {
  rc.StopFlag = false;
  rc.SkipTicks = 0;
  SetStepCount(rc, -1);
  SetBreakpoint(rc, -1);
}

// The start of a tick: true, and one skip tick fewer, while ticks are to be
// skipped.
inline bool SkipTick(RunControl& rc) {
  if (rc.SkipTicks <= 0) return false;
  --rc.SkipTicks;
  return true;
}

// Adds a tick's units to the budget. The sum is held within 32 bits, so a
// negative speed cannot wrap the debt around into a huge grant after hours
// of running.
inline void Grant(RunControl& rc, std::int64_t units) {
  rc.CycleBudget = static_cast<std::int32_t>(std::clamp<std::int64_t>(
      rc.CycleBudget + units, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// The slow path of AfterStep.
inline TickEnd CheckStep(RunControl& rc, std::uint32_t pc) {
  TickEnd end = TickEnd::Done;
  // The hook sees every step, also the one that ends the step count.
  const bool hookStop = rc.hook && HookWanted(rc, pc) && AskHook(rc, pc);
  if ((rc.checks & kCheckStepCount) && rc.TraceCount > 0 && --rc.TraceCount == 0) {
    rc.checks &= ~kCheckStepCount;
    end = TickEnd::StepCount;
  } else if ((rc.checks & kCheckBreakpoint) && rc.BreakAddress >= 0 &&
             static_cast<std::uint32_t>(rc.BreakAddress) == pc) {
    end = TickEnd::Breakpoint;
  } else if (hookStop) {
    end = TickEnd::Debugger;
  }
  if (end != TickEnd::Done) {
    rc.StopFlag = true;
    rc.CycleBudget = 0;
  }
  return end;
}

// After every step of a running tick, with the PC the step left: Done to go
// on; StepCount or Breakpoint when the machine stops for the debugger
// (StopFlag set, the budget dropped).
inline TickEnd AfterStep(RunControl& rc, std::uint32_t pc) {
  if (rc.checks == 0) [[likely]] return TickEnd::Done;
  return CheckStep(rc, pc);
}

// When the tick's host time began; 0 when the tick is not bounded.
struct TickClock {
  std::int64_t start = 0;
};
inline TickClock StartTickClock(const RunControl& rc) {
  if (rc.hostTime.perTickNs <= 0) return {};
  return {rc.hostTime.clock ? rc.hostTime.clock() : SteadyClockNs()};
}

// The budget the steps of the tick run down to before the next look at the
// host's clock: 0 (the whole grant) unless the tick is bounded.
inline std::int32_t ChunkFloor(const RunControl& rc) {
  if (rc.hostTime.perTickNs <= 0) return 0;
  return static_cast<std::int32_t>(
      std::max<std::int64_t>(0, rc.CycleBudget - std::max<std::int64_t>(rc.hostTime.chunkUnits, 1)));
}

// Between two chunks of a bounded tick: true when the tick has used its host
// time; the rest of the budget is then dropped (the host cannot pay it) and
// the tick counts as cut.
inline bool HostTimeUp(RunControl& rc, const TickClock& clock) {
  HostTimeBound& b = rc.hostTime;
  if (b.perTickNs <= 0) return false;
  const std::int64_t now = b.clock ? b.clock() : SteadyClockNs();
  if (now - clock.start < b.perTickNs) return false;
  rc.CycleBudget = 0;
  ++b.ticksCut;
  return true;
}

// True once, after the first tick that was cut: the program says then that
// the machine runs slower than set.
inline bool TakeSlowNotice(RunControl& rc) {
  if (rc.hostTime.ticksCut == 0 || rc.hostTime.noticeGiven) return false;
  rc.hostTime.noticeGiven = true;
  return true;
}

// ---------------------------------------------------------------------------
// The debugger window's protocol.

// Showing the window: the processor stops at once and the previous step
// count and breakpoint are forgotten.
inline void StopForDebugger(RunControl& rc) {
  rc.StopFlag = true;
  SetStepCount(rc, -1);
  SetBreakpoint(rc, -1);
}

// Hiding the window: running resumes after kResumeSkipTicks ticks.
inline void ResumeFromDebugger(RunControl& rc) {
  rc.SkipTicks = kResumeSkipTicks;
  rc.StopFlag = false;
}

// The step-count button: a count above 0 (a count beyond 31 bits runs as
// many steps as a 32-bit count can hold) starts counting and clears the
// breakpoint; returns whether the window is to hide.
inline bool StartStepCount(RunControl& rc, std::uint64_t count) {
  if (count == 0) return false;
  SetBreakpoint(rc, -1);
  SetStepCount(rc, static_cast<std::int32_t>(
                       std::min<std::uint64_t>(count, static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))));
  return true;
}

// The breakpoint button: sets the breakpoint and clears the step count.
inline void StartBreakpoint(RunControl& rc, std::int32_t address) {
  SetBreakpoint(rc, address);
  SetStepCount(rc, -1);
}

// ---------------------------------------------------------------------------
// A tick's steps, the same loop for both emulators.

// Grants units and runs steps until they are spent: step() runs one
// processor step and returns its units, after(units) runs after the units
// are paid (Kelvo's sources; it may drop the rest of the tick by setting the
// budget to 0), pc() is the PC a step left. Stops at once while StopFlag is
// set, stops for the debugger on the armed checks, and, when bounded, drops
// what the host cannot run in the tick's time. The caller handles the skip
// ticks first.
template <class Step, class After, class Pc>
TickEnd RunSteps(RunControl& rc, std::int64_t units, Step&& step, After&& after, Pc&& pc) {
  Grant(rc, units);
  const TickClock clock = StartTickClock(rc);
  while (rc.CycleBudget > 0) {
    const std::int32_t floor = ChunkFloor(rc);
    do {
      if (rc.StopFlag) {
        rc.CycleBudget = 0;
        return TickEnd::Stopped;
      }
      const int cost = step();
      rc.CycleBudget -= cost;
      after(cost);
      if (const TickEnd end = AfterStep(rc, pc()); end != TickEnd::Done) return end;
    } while (rc.CycleBudget > floor);
    if (rc.CycleBudget > 0 && HostTimeUp(rc, clock)) break;
  }
  return TickEnd::Done;
}

// The chunk loop of the ticks below, while no after-step check is armed
// (the caller tests rc.checks first): run(floor) runs steps, paying their
// units from rc.CycleBudget as it goes, until the budget is at floor or
// below (floor is below the budget); afterChunk() then says whether the
// tick stops for the debugger. The steps are the ones RunSteps would run:
// nothing between two steps can change the stop flag, so it is looked at
// before each chunk, and a bounded tick runs in chunks with a look at the
// host's clock between two of them.
template <class Run, class AfterChunk>
TickEnd RunChunksWith(RunControl& rc, std::int64_t units, Run&& run, AfterChunk&& afterChunk) {
  Grant(rc, units);
  const TickClock clock = StartTickClock(rc);
  while (rc.CycleBudget > 0) {
    if (rc.StopFlag) {
      rc.CycleBudget = 0;
      return TickEnd::Stopped;
    }
    run(ChunkFloor(rc));
    if (const TickEnd end = afterChunk(); end != TickEnd::Done) return end;
    if (rc.CycleBudget > 0 && HostTimeUp(rc, clock)) break;
  }
  return TickEnd::Done;
}

// For a processor whose steps are followed by work that may drop the rest
// of the tick (Kelvo's sources: a wake sets the budget to 0): run(floor)
// pays the budget itself.
template <class Run>
TickEnd RunChunksPaying(RunControl& rc, std::int64_t units, Run&& run) {
  return RunChunksWith(rc, units, run, [] { return TickEnd::Done; });
}

// ---------------------------------------------------------------------------
// Speed and pause of the desktop programs. One event of the run timer runs
// one tick at real time, several ticks back to back in the fast modes (so
// the machine's time passes faster while the window's other timers, the
// LCD refresh among them, keep their rate), and none while paused. The
// command-line tools run their ticks back to back and never use this.

enum class RunSpeed : std::uint8_t { Real, Double, Quadruple, Octuple, Fastest };
inline constexpr int kRunSpeedCount = 5;
// Ticks an event of the run timer runs at most at each speed; Fastest runs
// until the event has used its host time.
inline constexpr int kSpeedTicks[kRunSpeedCount] = {1, 2, 4, 8, 1000};
inline constexpr const char* kSpeedNames[kRunSpeedCount] = {"1\u00D7", "2\u00D7", "4\u00D7", "8\u00D7", "fastest"};
inline constexpr int kTicksPerSecond = 1000 / kTickMilliseconds;

// 1x, 2x, 4x, 8x, as fast as possible, and back to 1x.
constexpr RunSpeed NextSpeed(RunSpeed s) {
  return static_cast<RunSpeed>((static_cast<int>(s) + 1) % kRunSpeedCount);
}
constexpr int SpeedTicks(RunSpeed s) { return kSpeedTicks[static_cast<int>(s)]; }
constexpr const char* SpeedName(RunSpeed s) { return kSpeedNames[static_cast<int>(s)]; }

struct SpeedControl {
  RunSpeed speed = RunSpeed::Real;
  bool paused = false;
  // Ticks run since the machine's last second, away from real time.
  int secondTicks = 0;

  friend bool operator==(const SpeedControl&, const SpeedControl&) = default;
};

// Whether the machine's one-second clock follows the ticks run (any speed
// but real time, and while paused) rather than the program's 1 s timer.
constexpr bool SecondsFollowTicks(const SpeedControl& s) { return s.paused || s.speed != RunSpeed::Real; }

// A tick counted for the machine's time: one that ran the processor (or
// was meant to and stopped it for the debugger).
constexpr bool TickRan(TickEnd e) { return e != TickEnd::Skipped && e != TickEnd::Stopped; }

// One event of the run timer: tick() runs one tick and returns how it
// ended; second() is the machine's one-second clock, called after every
// kTicksPerSecond ticks that ran while SecondsFollowTicks. Nothing runs
// while paused. After the first tick, no further tick starts once the event
// has used kTickHostTimeNs of host time (rc.hostTime's clock) or the
// machine stopped for the debugger. Returns the ticks that ran.
template <class Tick, class Second>
int RunTimerEvent(RunControl& rc, SpeedControl& s, Tick&& tick, Second&& second) {
  if (s.paused) return 0;
  const int most = SpeedTicks(s.speed);
  const HostClock clock = rc.hostTime.clock ? rc.hostTime.clock : SteadyClockNs;
  const std::int64_t start = most > 1 ? clock() : 0;
  int ran = 0;
  for (int i = 0; i < most; ++i) {
    if (i > 0 && clock() - start >= kTickHostTimeNs) break;
    const TickEnd end = tick();
    if (TickRan(end)) {
      ++ran;
      if (SecondsFollowTicks(s) && ++s.secondTicks >= kTicksPerSecond) {
        s.secondTicks = 0;
        second();
      }
    }
    if (StopsForDebugger(end) || rc.StopFlag) break;
  }
  return ran;
}

// For a processor whose own loop runs many steps at once: run(limit) runs
// steps until their units add up to limit or more (limit is above 0) and
// returns the units spent.
template <class Run>
TickEnd RunChunks(RunControl& rc, std::int64_t units, Run&& run) {
  return RunChunksWith(
      rc, units, [&rc, &run](std::int32_t floor) { rc.CycleBudget -= run(rc.CycleBudget - floor); },
      [] { return TickEnd::Done; });
}

// RunChunks while the hook runs only after the steps the breakpoint map or
// kCheckWatchHit picks (rc.checks holds kCheckBreakMap, kCheckWatchHit or
// both, nothing else): run(limit) also ends after a step that leaves the PC
// at a marked address or (with kCheckWatchHit) sets rc.watchHit, and then
// leaves the PC that step began at in rc.stepFrom; pc() is the PC the last
// step left. The hook then decides as after any step.
template <class Run, class Pc>
TickEnd RunChunksToHook(RunControl& rc, std::int64_t units, Run&& run, Pc&& pc) {
  return RunChunksWith(
      rc, units, [&rc, &run](std::int32_t floor) { rc.CycleBudget -= run(rc.CycleBudget - floor); },
      [&rc, &pc] {
        const std::uint32_t at = pc();
        return HookWanted(rc, at) ? CheckStep(rc, at) : TickEnd::Done;
      });
}

}  // namespace common
