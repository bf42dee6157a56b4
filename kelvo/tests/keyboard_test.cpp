#include "kelvo/core/Keyboard.h"

#include "kelvo/core/Machine.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>

namespace kelvo {
namespace {

std::uint16_t Read(int mouse, int pc, int strobe) {
  return ReadKeyMatrix(Keyboard{mouse, pc}, static_cast<std::uint8_t>(strobe));
}

TEST(Keyboard, HeldKeysReadOnTheirStrobeAndOnStrobe13) {
  for (int strobe = 0; strobe < 16; ++strobe) {
    const std::uint16_t expected = strobe == 7 || strobe == 13 ? 0x0080 : 0;
    EXPECT_EQ(Read(0, 14, strobe), expected) << strobe;
  }
  EXPECT_EQ(Read(24, 73, 7), 0x0004);
  EXPECT_EQ(Read(24, 73, 4), 0x0080);
  EXPECT_EQ(Read(24, 73, 13), 0x0084);
  EXPECT_EQ(Read(81, 0, 9), 0x4000);
  EXPECT_EQ(Read(0, 76, 9), 0x8000);
  // Only the strobe's low four bits count.
  EXPECT_EQ(Read(0, 14, 0xF7), 0x0080);
}

TEST(Keyboard, EveryMatrixKeyHasExactlyOneLine) {
  for (int code = 1; code <= 81; ++code) {
    int rows = 0;
    std::uint16_t all = 0;
    for (int strobe = 0; strobe < 16; ++strobe) {
      const std::uint16_t bits = Read(code, 0, strobe);
      if (strobe == 13) continue;
      if (bits) {
        ++rows;
        EXPECT_GE(strobe, 1);
        EXPECT_LE(strobe, 9);
        EXPECT_EQ(std::popcount(bits), 1) << code;
        EXPECT_EQ(bits & 0x3F00, 0) << code;
      }
      all |= bits;
    }
    EXPECT_EQ(rows, 1) << code;
    EXPECT_EQ(Read(code, 0, 13), all) << code;
  }
  // Code 67 is the only key on strobe 1.
  for (int code = 0; code < kKeyCodeCount; ++code) EXPECT_EQ(Read(code, 0, 1) != 0, code == 67) << code;
}

TEST(Keyboard, NonMatrixCodesReadNothing) {
  for (int code : {0, 82, 83, 84, -1, 1000})
    for (int strobe = 0; strobe < 16; ++strobe) EXPECT_EQ(Read(code, code, strobe), 0) << code << " " << strobe;
  for (int strobe : {0, 10, 11, 12, 14, 15})
    for (int code = 1; code <= 81; ++code) EXPECT_EQ(Read(code, 0, strobe), 0) << code;
}

TEST(Keyboard, KeyInterruptFollowsEnableStrobeAndMask) {
  struct Case {
    int pcKey, ia;
    bool due;
  };
  for (const Case& c : {Case{67, 0x91, true}, Case{67, 0x81, false}, Case{67, 0x11, false},
                        Case{67, 0xA1, true}, Case{14, 0x97, true}, Case{73, 0x97, false},
                        Case{73, 0xB7, true}, Case{72, 0xB7, true}, Case{72, 0xA7, false},
                        Case{0, 0xBD, false}, Case{66, 0xBD, true}, Case{66, 0x3D, false}}) {
    EXPECT_EQ(KeyInterruptDue(Keyboard{0, c.pcKey}, static_cast<std::uint8_t>(c.ia)), c.due)
        << c.pcKey << " " << std::hex << c.ia;
  }
  // The mouse-held key counts the same way.
  EXPECT_TRUE(KeyInterruptDue(Keyboard{67, 0}, 0x91));
}

TEST(Keyboard, TypedCharactersHoldTheirKeys) {
  struct Case {
    char32_t ch;
    int code;
  };
  for (const Case& c : {Case{U'A', 14}, Case{U'a', 14}, Case{U'L', 22}, Case{U'q', 24}, Case{U'P', 33},
                        Case{U'Z', 35}, Case{U'm', 41}, Case{U':', 42}, Case{U',', 43}, Case{U' ', 44},
                        Case{U'(', 59}, Case{U')', 60}, Case{U'^', 61}, Case{U'7', 63}, Case{U'9', 65},
                        Case{U'4', 68}, Case{U'6', 70}, Case{U'*', 71}, Case{U'/', 72}, Case{U'1', 73},
                        Case{U'3', 75}, Case{U'+', 76}, Case{U'-', 77}, Case{U'0', 78}, Case{U'.', 79}}) {
    Machine m;
    EXPECT_TRUE(PcKeyPress(m, c.ch));
    EXPECT_EQ(m.keys.PcKey, c.code) << static_cast<char>(c.ch);
  }
  // Unmatched characters (including the table's placeholder letter, which
  // typed letters never reach) leave the held key alone.
  for (char32_t ch : {U'\r', U'\b', U'!', U'=', U'?', U'\u00e4', U'\0'}) {
    Machine m;
    m.keys = Keyboard{0, 30};
    EXPECT_FALSE(PcKeyPress(m, ch));
    EXPECT_EQ(m.keys.PcKey, 30);
  }
  std::string seen;
  for (int c = 0; c < 128; ++c)
    if (PcCharKey(static_cast<char32_t>(c)) != 0 && !(c >= 'a' && c <= 'z')) seen += static_cast<char>(c);
  EXPECT_EQ(seen.size(), 47u);
}

TEST(Keyboard, SpecialKeysAndRelease) {
  struct Case {
    PcSpecialKey key;
    int code;
  };
  for (const Case& c : {Case{PcSpecialKey::Backspace, 66}, Case{PcSpecialKey::Enter, 81},
                        Case{PcSpecialKey::Escape, 67}, Case{PcSpecialKey::PageUp, 13},
                        Case{PcSpecialKey::PageDown, 3}, Case{PcSpecialKey::Left, 10},
                        Case{PcSpecialKey::Up, 8}, Case{PcSpecialKey::Right, 11},
                        Case{PcSpecialKey::Down, 9}, Case{PcSpecialKey::Insert, 12}}) {
    EXPECT_EQ(PcSpecialKeyCode(c.key), c.code);
  }
  // Any PC key's release lets go of the PC keyboard's key, not the mouse's.
  Machine m;
  m.keys = Keyboard{5, 67};
  ReleaseKey(m, common::KeySource::Keyboard, 0);
  EXPECT_EQ(m.keys.PcKey, 0);
  EXPECT_EQ(m.keys.MouseKey, 5);
}

// Every source presses through the same call: the key is held in the
// source's slot and the key interrupt check runs for the matrix's keys.
TEST(Keyboard, PressFromEverySourceChecksTheKeyInterrupt) {
  using common::KeySource;
  for (const KeySource source : {KeySource::Mouse, KeySource::Keyboard, KeySource::Script, KeySource::Text}) {
    Machine m;
    m.cpu.IE = 0x40;
    m.cpu.IA = 0x91;  // check on, strobe 1, mask 0x0080: the power key
    PressKey(m, source, kKeyPower);
    EXPECT_EQ(source == KeySource::Mouse ? m.keys.MouseKey : m.keys.PcKey, kKeyPower);
    EXPECT_EQ(m.cpu.IB & 0x08, 0x08);
    // The window's buttons are no keys of the matrix: no check.
    m.cpu.IB = 0;
    m.keys = Keyboard{};
    m.cpu.IA = 0xBD;  // strobe 13 reads every key
    PressKey(m, source, kKeyClose);
    EXPECT_EQ(m.cpu.IB, 0);
  }
}

// Letting go of the power key wakes the machine from every source but the
// PC keyboard; a script lets go only of the key it names.
TEST(Keyboard, ReleaseOfThePowerKeyWakesExceptFromThePcKeyboard) {
  using common::KeySource;
  for (const KeySource source : {KeySource::Mouse, KeySource::Keyboard, KeySource::Script, KeySource::Text}) {
    Machine m;
    m.cpu.Halted = true;
    PressKey(m, source, kKeyPower);
    ReleaseKey(m, source, kKeyPower);
    EXPECT_EQ(m.keys.MouseKey + m.keys.PcKey, 0);
    EXPECT_EQ(m.cpu.Halted, source == KeySource::Keyboard) << static_cast<int>(source);
  }
  Machine m;
  PressKey(m, KeySource::Script, 14);
  PressKey(m, KeySource::Script, 15);
  ReleaseKey(m, KeySource::Script, 14);
  EXPECT_EQ(m.keys.PcKey, 15);
  ReleaseKey(m, KeySource::Script, 15);
  EXPECT_EQ(m.keys.PcKey, 0);
}

}  // namespace
}  // namespace kelvo
