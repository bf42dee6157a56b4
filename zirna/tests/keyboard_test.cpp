/*
 * Checks the table of keyboard lines for each key code, and the keyboard word formed from a key
 * held with the mouse and one held on the PC keyboard.
 */
#include "zirna/core/Keyboard.h"

#include <gtest/gtest.h>

#include <bit>
#include <set>

namespace zirna {
namespace {

TEST(Keyboard, EveryKeyHasItsOwnLines) {
  std::set<std::uint16_t> seen;
  EXPECT_EQ(KeyLineTable[0], 0);
  for (unsigned k = 1; k < kKeyCount; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(std::popcount(KeyLineTable[k]), k <= 77 ? 2 : 6);
    EXPECT_TRUE(seen.insert(KeyLineTable[k]).second);  // no two keys alike
  }
  // Spot checks across the table.
  EXPECT_EQ(KeyLines(1), 0x0006);
  EXPECT_EQ(KeyLines(39), 0x0011);
  EXPECT_EQ(KeyLines(76), 0x0401);
  EXPECT_EQ(KeyLines(81), 0x11F0);
}

TEST(Keyboard, WordIsTheOrOfBothHeldKeys) {
  struct Case {
    unsigned mouse, pc;
    std::uint16_t word;
  };
  // The word is the OR of both keys' lines. Key 1 is 0x0006 and key 5 is 0x000C, so together they
  // give 0x000E. The same key twice gives its own lines.
  const Case cases[] = {
      {0, 0, 0x0000}, {1, 5, 0x000E}, {36, 27, 0x1504}, {0, 78, 0x1570},
      {5, 5, 0x000C}, {82, 0, 0x0000}, {255, 1, 0x0006},  // numbers past the table hold nothing
  };
  for (const Case& c : cases) EXPECT_EQ(KeyboardWord(c.mouse, c.pc), c.word) << c.mouse << " " << c.pc;
}

}  // namespace
}  // namespace zirna
