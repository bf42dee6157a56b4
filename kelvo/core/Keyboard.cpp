#include "kelvo/core/Keyboard.h"

#include <array>
#include <string_view>

#include "kelvo/core/Cpu.h"
#include "kelvo/core/Machine.h"

namespace kelvo {
namespace {

// The key lines of the matrix: for strobe rows 1 to 9, the key code found
// on each used line (bits 0-7, 14, 15); 0 = no key there.
constexpr std::array<int, 10> kLineBits = {0, 1, 2, 3, 4, 5, 6, 7, 14, 15};
constexpr int kMatrixCodes[9][10] = {
    {0, 0, 0, 0, 0, 0, 0, 67, 0, 0},            // strobe 1
    {46, 45, 13, 11, 9, 7, 5, 2, 49, 47},       // strobe 2
    {52, 51, 63, 12, 10, 8, 6, 4, 50, 48},      // strobe 3
    {53, 57, 34, 32, 30, 28, 26, 24, 55, 54},   // strobe 4
    {59, 58, 68, 33, 31, 29, 27, 25, 56, 60},   // strobe 5
    {65, 64, 23, 21, 19, 17, 15, 1, 62, 61},    // strobe 6
    {70, 69, 73, 22, 20, 18, 16, 14, 72, 66},   // strobe 7
    {75, 74, 44, 42, 40, 38, 36, 3, 77, 71},    // strobe 8
    {80, 79, 78, 43, 41, 39, 37, 35, 81, 76},   // strobe 9
};

using KeyMatrix = std::array<std::array<std::uint16_t, kKeyCodeCount>, 16>;

// Rows 0, 10-12, 14, 15 stay zero; row 13 reads every key at once.
constexpr KeyMatrix BuildKeyMatrix() {
  KeyMatrix m{};
  for (int row = 0; row < 9; ++row) {
    for (int line = 0; line < 10; ++line) {
      const int code = kMatrixCodes[row][line];
      if (code == 0) continue;
      const auto bit = static_cast<std::uint16_t>(1u << kLineBits[line]);
      m[row + 1][code] |= bit;
      m[13][code] |= bit;
    }
  }
  return m;
}

constexpr KeyMatrix kKeyMatrix = BuildKeyMatrix();

// Key lines that count for the key interrupt, by IA bits 4-5.
constexpr std::array<std::uint16_t, 4> kKeyInterruptMasks = {0x0000, 0x0080, 0x00C0, 0xF0FF};

// The PC character of key code i + 14 is at index i; 'a' marks a key with
// no PC character (typed characters are upper-cased, so it never matches).
constexpr std::string_view kPcCharacters = "ASDFGHJKLaQWERTYUIOPaZXCVBNM:, aaaaaaaaaaaaaa()^a789aa456*/123+-0.";

// The key code of each PcSpecialKey, in the enum's order.
constexpr std::array<std::uint8_t, 10> kSpecialKeyCodes = {66, 81, 67, 13, 3, 10, 8, 11, 9, 12};

int ValidCode(int code) { return code >= 0 && code < kKeyCodeCount ? code : 0; }

}  // namespace

std::uint16_t ReadKeyMatrix(const Keyboard& kb, std::uint8_t strobe) {
  const auto& row = kKeyMatrix[strobe & 0x0F];
  return row[ValidCode(kb.MouseKey)] | row[ValidCode(kb.PcKey)];
}

bool KeyInterruptDue(const Keyboard& kb, std::uint8_t ia) {
  if ((ia & 0x80) == 0) return false;
  return (ReadKeyMatrix(kb, ia & 0x0F) & kKeyInterruptMasks[(ia >> 4) & 3]) != 0;
}

int PcCharKey(char32_t ch) {
  if (ch >= U'a' && ch <= U'z') ch -= U'a' - U'A';
  if (ch > 0x7F) return 0;
  const auto pos = kPcCharacters.find(static_cast<char>(ch));
  return pos == std::string_view::npos ? 0 : static_cast<int>(pos) + 14;
}

int PcSpecialKeyCode(PcSpecialKey key) { return kSpecialKeyCodes[static_cast<std::size_t>(key)]; }

namespace {

int& HeldKey(Keyboard& kb, common::KeySource source) {
  return source == common::KeySource::Mouse ? kb.MouseKey : kb.PcKey;
}

}  // namespace

void PressKey(Machine& m, common::KeySource source, int code) {
  HeldKey(m.keys, source) = code;
  if (code >= 1 && code < kKeyMinimize) KeyInterruptCheck(m);
}

void ReleaseKey(Machine& m, common::KeySource source, int code) {
  int& held = HeldKey(m.keys, source);
  if (code == 0) code = held;
  if (held == code) held = 0;
  if (code == kKeyPower && source != common::KeySource::Keyboard) Wake(m, false);
}

bool PcKeyPress(Machine& m, char32_t ch) {
  const int code = PcCharKey(ch);
  if (code == 0) return false;
  PressKey(m, common::KeySource::Keyboard, code);
  return true;
}

std::optional<common::CharKeys> TypedKeysFor(char32_t ch) {
  if (ch == U'\n') return common::OneKey(kKeyEnter);
  const int code = PcCharKey(ch);
  if (code == 0) return std::nullopt;
  return common::OneKey(code);
}

void TypeKey(Machine& m, common::TypedKey key, bool press) {
  if (press) PressKey(m, common::KeySource::Text, key.key);
  else ReleaseKey(m, common::KeySource::Text, key.key);
}

}  // namespace kelvo
