// The typing engine: planning a text into timed presses and releases with a
// machine's table, the player, the schedule of the command-line tools, and
// the UTF-8 and option helpers.
#include "common/typing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace common;

namespace {

// A toy machine: letters a-z are keys 1-26, '!' is key 1 with the mode bit,
// '?' is the two-key sequence 30 then 31, '\n' is key 40.
std::optional<CharKeys> ToyTable(char32_t c) {
  if (c >= U'a' && c <= U'z') return OneKey(static_cast<int>(c - U'a' + 1));
  if (c == U'!') return OneKey(1, 1);
  if (c == U'?') return CharKeys{{{{30, 0}, {31, 0}}}, 2};
  if (c == U'\n') return OneKey(40);
  return std::nullopt;
}

// These are the hold, the release gap and the line-end pause in ms, in the order the ini test
// confirms: KeyHold replaces the first, KeyRelease the second and EnterPause the third.
constexpr TypingTimes kTimes{10, 20, 100};

// Records one key change as the test's apply callback saw it, with its time, so that whole
// sequences compare with ==.
struct Applied {
  std::int64_t at;
  int key;
  int mode;
  bool press;
  friend bool operator==(const Applied&, const Applied&) = default;
};

TEST(Typing, PlanTimesHoldReleaseAndEnter) {
  const TypingPlan plan = PlanTyping(U"a?\r\nb", ToyTable, kTimes);
  EXPECT_EQ(plan.characters, 4u);
  EXPECT_EQ(plan.skippedCount, 0u);
  ASSERT_EQ(plan.events.size(), 10u);
  // Trace with hold 10 and gap 20: a is held 0-10; ? presses 30 then 31, each held 10 with 20
  // between; the line end is key 40 at 90-100; the 100 ms pause puts b at 200-210; and the plan
  // ends one gap later, at 230.
  const std::vector<std::pair<std::int64_t, int>> expected = {
      {0, 1}, {10, 1}, {30, 30}, {40, 30}, {60, 31}, {70, 31}, {90, 40}, {100, 40}, {200, 2}, {210, 2}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(plan.events[i].atMs, expected[i].first) << i;
    EXPECT_EQ(plan.events[i].key.key, expected[i].second) << i;
    // Events alternate press and release, so even indices are presses.
    EXPECT_EQ(plan.events[i].press, i % 2 == 0) << i;
  }
  EXPECT_EQ(plan.endMs, 230);
}

TEST(Typing, LineEndsOfEveryKindAreOneEnter) {
  for (const std::u32string_view text : {U"\n", U"\r", U"\r\n"}) {
    const TypingPlan plan = PlanTyping(text, ToyTable, kTimes);
    ASSERT_EQ(plan.events.size(), 2u);
    EXPECT_EQ(plan.events[0].key.key, 40);
  }
  EXPECT_EQ(PlanTyping(U"\n\r\r\n\n\r", ToyTable, kTimes).characters, 5u);  // \n, \r, \r\n, \n, \r
}

TEST(Typing, UntypeableCharactersAreSkippedAndNamed) {
  // Both '#', the tab and U+0416 are skipped; skippedCount counts every one, while skipped keeps
  // each distinct character once, in first-seen order.
  const TypingPlan plan = PlanTyping(U"a#b#\t\u0416", ToyTable, kTimes);
  EXPECT_EQ(plan.characters, 2u);
  EXPECT_EQ(plan.skippedCount, 4u);
  EXPECT_EQ(plan.skipped, U"#\t\u0416");
  // Control characters are named as U+XXXX and others appear as themselves; the count picks
  // singular or plural wording, and an empty notice means nothing was skipped.
  EXPECT_EQ(SkippedNotice(plan), "4 characters cannot be typed and were skipped: # U+0009 \u0416");
  EXPECT_EQ(SkippedNotice(PlanTyping(U"ab", ToyTable, kTimes)), "");
  EXPECT_EQ(SkippedNotice(PlanTyping(U"%", ToyTable, kTimes)), "1 character cannot be typed and was skipped: %");
}

TEST(Typing, TypistPlaysOnMachineTimeAndReportsProgress) {
  Typist t;
  std::vector<Applied> applied;
  std::int64_t now = 1000;
  auto apply = [&](TypedKey k, bool press) { applied.push_back({now, k.key, k.mode, press}); };
  t.Start(PlanTyping(U"!b", ToyTable, kTimes), now, apply);
  EXPECT_TRUE(t.Active());
  EXPECT_EQ(t.Total(), 2u);
  // Polls every 5 ms from 1000 to 1095; each change lands on its planned time because 10, 20 and
  // 30 are multiples of 5.
  for (; now < 1100; now += 5) t.Poll(now, apply);
  const std::vector<Applied> expected = {{1000, 1, 1, true}, {1010, 1, 1, false}, {1030, 2, 0, true}, {1040, 2, 0, false}};
  EXPECT_EQ(applied, expected);
  // Done and Total count characters, not key events.
  EXPECT_EQ(t.Done(), 2u);
  EXPECT_FALSE(t.Active());
}

TEST(Typing, CancelReleasesTheHeldKeyAndDropsTheRest) {
  Typist t;
  std::vector<Applied> applied;
  auto apply = [&](TypedKey k, bool press) { applied.push_back({0, k.key, k.mode, press}); };
  t.Start(PlanTyping(U"abc", ToyTable, kTimes), 0, apply);
  t.Poll(35, apply);  // a pressed and released, b pressed
  ASSERT_EQ(applied.size(), 3u);
  EXPECT_EQ(t.Done(), 1u);
  // Cancel releases b, the one key still down, and discards the rest of the plan, so c is never
  // pressed.
  t.Cancel(apply);
  ASSERT_EQ(applied.size(), 4u);
  EXPECT_EQ(applied.back(), (Applied{0, 2, 0, false}));
  EXPECT_FALSE(t.Active());
  t.Poll(1000, apply);
  EXPECT_EQ(applied.size(), 4u);
  t.Cancel(apply);  // nothing held: nothing released
  EXPECT_EQ(applied.size(), 4u);
}

TEST(Typing, ScheduleStartsEachTextAtItsTimeOrAfterThePrevious) {
  TypeSchedule s;
  s.Add(10, PlanTyping(U"b", ToyTable, kTimes));
  s.Add(0, PlanTyping(U"aa", ToyTable, kTimes));  // 0-70 ms: b waits until it is typed
  std::vector<std::pair<std::uint64_t, int>> presses;
  for (std::uint64_t unit = 0; unit < 100 && !s.Done(); ++unit)
    s.Poll(unit, static_cast<std::int64_t>(unit) * 5, [&](TypedKey k, bool press) {
      if (press) presses.push_back({unit, k.key});
    });
  // aa presses at units 0 and 6 (0 and 30 ms) and ends at 60 ms, which is unit 12; b, due at unit
  // 10, starts only then, and the text with the earlier time runs first although it was added
  // second.
  const std::vector<std::pair<std::uint64_t, int>> expected = {{0, 1}, {6, 1}, {12, 2}};
  EXPECT_EQ(presses, expected);
  EXPECT_TRUE(s.Done());
}

TEST(Typing, TimesFromTheIniWithNotices) {
  std::vector<std::string> notices;
  const IniFile ini = IniParse("[Typing]\nKeyHold=25\nKeyRelease=0\nEnterPause=fast\n");
  const TypingTimes t = ReadTypingTimes(ini, kTimes, &notices);
  // KeyHold=25 is taken; KeyRelease=0 and EnterPause=fast are each refused with one notice,
  // keeping the defaults 20 and 100.
  EXPECT_EQ(t, (TypingTimes{25, 20, 100}));
  EXPECT_EQ(notices.size(), 2u);
}

TEST(Typing, Utf8BothWaysAndBrokenBytes) {
  const std::string text = "a\xC3\xA9\xD0\x96\xE2\x82\xAC\xF0\x9F\x98\x80";
  EXPECT_EQ(DecodeUtf8(text), U"a\u00E9\u0416\u20AC\U0001F600");
  EXPECT_EQ(EncodeUtf8(DecodeUtf8(text)), text);
  // A lone continuation byte, a cut sequence, an overlong form, a surrogate.
  EXPECT_EQ(DecodeUtf8("\x80x\xD0"), U"\uFFFDx\uFFFD");
  // Each byte of the refused overlong pair, and each of the surrogate's three, becomes its own
  // U+FFFD rather than one per sequence.
  EXPECT_EQ(DecodeUtf8("\xC0\xAF"), U"\uFFFD\uFFFD");
  EXPECT_EQ(DecodeUtf8("\xED\xA0\x80"), U"\uFFFD\uFFFD\uFFFD");
}

TEST(Typing, TypeOptions) {
  std::vector<TypeSource> sources;
  EXPECT_FALSE(AddTypeOption("--type", "a@b@c\\n\\\\\\x@0x10", false, sources));
  ASSERT_EQ(sources.size(), 1u);
  EXPECT_EQ(sources[0].text, "a@b@c\n\\\\x");
  // 0x10 is read as hex, giving 16; below, &H20 is hex too, giving 32.
  EXPECT_EQ(sources[0].when, 16u);
  EXPECT_FALSE(sources[0].file);
  EXPECT_FALSE(AddTypeOption("--type-file", "in.txt@&H20", true, sources));
  EXPECT_EQ(sources[1].when, 32u);
  EXPECT_TRUE(sources[1].file);
  // A true result means refusal: no @, nothing after it, a non-number and a negative time are all
  // refused.
  for (const char* bad : {"abc", "abc@", "abc@x", "abc@-1"}) EXPECT_TRUE(AddTypeOption("--type", bad, false, sources)) << bad;
  // An empty file name is refused too, and no refused option adds a source.
  EXPECT_TRUE(AddTypeOption("--type-file", "@5", false, sources));
  EXPECT_EQ(sources.size(), 2u);
}

}  // namespace
