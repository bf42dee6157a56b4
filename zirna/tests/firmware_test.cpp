// The demo firmware (zirna/firmware/demo.s, assembled by the build into
// data/zirna/rom.bin), run as a user runs it: through zirna-cli; and, for
// what the command line cannot hold (a mouse key and a PC key at once, the
// shift byte the PC keyboard sets, a stray trap), on a machine of the core.
// What it shows is read back from the display bytes: the character rows
// against our 5 x 7 font, the segments as digits, the indicator bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "zirna/core/Cpu.h"
#include "zirna/core/Images.h"
#include "testsupport/run_tool.h"
#include "testsupport/temp_dir.h"

namespace zirna {
namespace {

namespace fs = std::filesystem;
using testsupport::RunTool;
using testsupport::TempDir;

const fs::path kRom = fs::path(POCKET_BIN_DIR) / ".." / "data" / "zirna" / "rom.bin";
const fs::path kSource = POCKET_SOURCE_DIR;

// The firmware's timing: the lamp test is over and the banner up after
// kBannerSteps; the counter advances about every kStepsPerCount steps (ten
// times a second at the default speed with the fast clock).
constexpr int kBannerSteps = 100000;
constexpr int kStepsPerCount = 10000;
constexpr std::uint16_t kCounterAddress = 0x2134;  // documented in demo.s
constexpr std::uint16_t kShiftByte = 0x2070;

const std::u32string kBanner = U" ZIRNA DEMO ";

using Display = std::array<std::uint8_t, kDisplaySize>;
using Glyph = std::array<std::uint8_t, 7>;

// ---- the font ---------------------------------------------------------------

// The glyphs of the "db" rows that follow "label:" in an assembler source,
// up to the next label or other statement.
std::vector<Glyph> ReadGlyphs(const fs::path& file, const std::string& label) {
  std::ifstream in(file);
  std::vector<std::uint8_t> bytes;
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    line = line.substr(0, line.find(';'));
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos) continue;
    if (!inside) {
      inside = line.compare(first, label.size() + 1, label + ":") == 0;
      continue;
    }
    if (line.compare(first, 3, "db ") != 0) break;
    const std::regex hex("0x([0-9A-Fa-f]+)");
    for (auto it = std::sregex_iterator(line.begin(), line.end(), hex); it != std::sregex_iterator(); ++it)
      bytes.push_back(static_cast<std::uint8_t>(std::stoi((*it)[1], nullptr, 16)));
  }
  std::vector<Glyph> glyphs(bytes.size() / 7);
  for (std::size_t i = 0; i < glyphs.size() * 7; ++i) glyphs[i / 7][i % 7] = bytes[i];
  return glyphs;
}

struct Font {
  std::vector<Glyph> ascii = ReadGlyphs(kSource / "tools/zirna-font/font5x7.inc", "font5x7");     // 0x20-0x7F
  std::vector<Glyph> cyrillic = ReadGlyphs(kSource / "tools/zirna-font/font5x7.inc", "font5x7cyr");  // А-Я
  std::vector<Glyph> extra = ReadGlyphs(kSource / "zirna/firmware/demo.s", "xglyphs");
  static constexpr std::u32string_view kExtra = U"Ё↑↓←→⇤⇥↵";  // the firmware's glyphs beyond the font

  Glyph Of(char32_t c) const {
    if (c >= 0x20 && c < 0x80 && ascii.size() == 0x60) return ascii[c - 0x20];
    if (c >= U'А' && c <= U'Я' && cyrillic.size() == 32) return cyrillic[c - U'А'];
    const std::size_t at = kExtra.find(c);
    if (at != std::u32string_view::npos && at < extra.size()) return extra[at];
    ADD_FAILURE() << "no glyph for U+" << std::hex << static_cast<std::uint32_t>(c);
    return {};
  }
};

const Font& TheFont() {
  static const Font font;
  return font;
}

// ---- reading the display ----------------------------------------------------

// The seven rows of the twelve cells as a picture, "#" a lit dot.
std::string DotPicture(const std::array<Glyph, 12>& cells) {
  std::string picture;
  for (int row = 0; row < 7; ++row) {
    for (const Glyph& g : cells)
      for (int dot = 0; dot < 5; ++dot) picture += (g[row] >> dot & 1) ? '#' : '.';
    picture += '\n';
  }
  return picture;
}

std::string Dots(const Display& d) {
  std::array<Glyph, 12> cells{};
  for (int cell = 0; cell < 12; ++cell)
    for (int row = 0; row < 7; ++row) cells[cell][row] = d[8 * cell + 1 + row] & 0x1F;
  return DotPicture(cells);
}

// What the display shows for text, padded with blanks to twelve cells.
std::string Dots(std::u32string text) {
  text.resize(12, U' ');
  std::array<Glyph, 12> cells{};
  for (int cell = 0; cell < 12; ++cell) cells[cell] = TheFont().Of(text[cell]);
  return DotPicture(cells);
}

// Display address and bit of each segment of the four digits, in the order
// top, upper right, lower right, bottom, lower left, upper left, middle.
using Bit = std::pair<std::uint8_t, int>;
constexpr std::array<std::array<Bit, 7>, 4> kSegmentBits = {{
    {{{0xB8, 1}, {0xB8, 0}, {0xB0, 4}, {0xB0, 3}, {0xB0, 2}, {0xB0, 0}, {0xB0, 1}}},
    {{{0xC0, 3}, {0xC0, 2}, {0xC0, 1}, {0xC0, 0}, {0xB8, 4}, {0xB8, 2}, {0xB8, 3}}},
    {{{0xD0, 0}, {0xC8, 4}, {0xC8, 3}, {0xC8, 2}, {0xC8, 1}, {0xC0, 4}, {0xC8, 0}}},
    {{{0xD8, 3}, {0xD8, 2}, {0xD8, 1}, {0xD8, 0}, {0xD0, 4}, {0xD0, 2}, {0xD0, 3}}},
}};

// The twenty indicators in display order.
constexpr std::array<Bit, 20> kIndicatorBits = {{
    {0x80, 0}, {0x80, 1}, {0x88, 1}, {0x88, 2}, {0x88, 3}, {0x88, 4}, {0x90, 1}, {0x90, 2}, {0x90, 3}, {0x90, 4},
    {0x98, 3}, {0x98, 4}, {0xA0, 3}, {0xA0, 4}, {0xA8, 1}, {0xA8, 2}, {0xA8, 3}, {0xA8, 4}, {0xD0, 1}, {0xD8, 4},
}};
enum Indicator { kRus = 1, kShift = 4, kLeft = 14, kRight = 15, kUp = 16, kDown = 17, kColon = 18, kRun = 19 };

bool IsSet(const Display& d, Bit b) { return (d[b.first - kDisplayStart] >> b.second & 1) != 0; }
bool Lit(const Display& d, int indicator) { return IsSet(d, kIndicatorBits[static_cast<std::size_t>(indicator)]); }

std::vector<int> LitIndicators(const Display& d) {
  std::vector<int> lit;
  for (int i = 0; i < 20; ++i)
    if (Lit(d, i)) lit.push_back(i);
  return lit;
}

// The four digits as text: a blank for a dark digit, "?" for a pattern
// that is no digit.
std::string Digits(const Display& d) {
  static constexpr std::array<std::uint8_t, 10> kShapes = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
  std::string text;
  for (const auto& digit : kSegmentBits) {
    std::uint8_t shape = 0;
    for (int s = 0; s < 7; ++s) shape |= static_cast<std::uint8_t>(IsSet(d, digit[static_cast<std::size_t>(s)]) << s);
    const auto* at = std::find(kShapes.begin(), kShapes.end(), shape);
    text += shape == 0 ? ' ' : at == kShapes.end() ? '?' : static_cast<char>('0' + (at - kShapes.begin()));
  }
  return text;
}

// The counter shown, -1 when the digits are no number with dark leading
// zeros.
int Count(const Display& d) {
  const std::string digits = Digits(d);
  std::smatch m;
  if (!std::regex_match(digits, m, std::regex(" *(0|[1-9][0-9]*)"))) return -1;
  return std::stoi(m[1]);
}

std::u32string Octal6(unsigned value) {
  std::u32string text(6, U'0');
  for (int i = 5; i >= 0; --i, value >>= 3) text[static_cast<std::size_t>(i)] = U'0' + (value & 7);
  return text;
}

// ---- running it ----------------------------------------------------------

// A folder holding a copy of the built firmware as "rom.bin".
struct RomFolder : TempDir {
  RomFolder() : TempDir("zirna_firmware_" + std::to_string(made++)) { fs::copy_file(kRom, path() / "rom.bin"); }
  static inline int made = 0;
};

struct CliState {
  Display display{};
  long psw = -1;
  long savedPc = -1;
  bool waiting = false;
};

long JsonNumber(const std::string& json, const std::string& key) {
  std::smatch m;
  return std::regex_search(json, m, std::regex("\"" + key + "\":([0-9]+)")) ? std::stol(m[1]) : -1;
}

// zirna-cli run in the folder with args; the state it reports.
CliState RunCli(const RomFolder& folder, const std::string& args) {
  std::vector<std::string> argv = {"run", "--dir", folder.path().string(), "--state", "-"};
  const std::regex blank(" +");
  for (auto it = std::sregex_token_iterator(args.begin(), args.end(), blank, -1); it != std::sregex_token_iterator(); ++it)
    if (it->length() > 0) argv.push_back(*it);
  const testsupport::ToolResult r = RunTool("zirna-cli", argv);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  CliState s;
  std::smatch m;
  if (std::regex_search(r.out, m, std::regex("\"display\":\"([0-9a-f]{256})\"")))
    for (std::size_t i = 0; i < s.display.size(); ++i)
      s.display[i] = static_cast<std::uint8_t>(std::stoi(m[1].str().substr(2 * i, 2), nullptr, 16));
  else ADD_FAILURE() << "no display in " << r.out;
  s.psw = JsonNumber(r.out, "psw");
  s.savedPc = JsonNumber(r.out, "saved_pc");
  s.waiting = r.out.find("\"waiting\":true") != std::string::npos;
  return s;
}

// The firmware on a machine of the core, started as the program starts it.
struct Board {
  RomFolder folder;
  std::unique_ptr<Machine> owned = std::make_unique<Machine>();
  Machine& m = *owned;

  Board() {
    Settings settings;
    EXPECT_TRUE(LoadMachine(m, settings, folder.path()).warnings.empty());
    PowerOn(m);
  }
  void Run(int steps) {
    for (int i = 0; i < steps; ++i) CpuStep(m);
  }
  Display Shown() const {
    Display d{};
    std::copy_n(m.DisplayMemory.begin(), d.size(), d.begin());
    return d;
  }
  // What releasing the halt key on the front panel does.
  void HaltKey() { m.HaltRequest = true; }
};

// zirna-asm turns the firmware's source (and its font) into exactly this
// image: a change of the assembler that moves a single byte shows here.
// After a deliberate change of demo.s or the font, put the new value in.
TEST(Firmware, ImageIsExactlyTheKnownOne) {
  EXPECT_EQ(testsupport::Fingerprint(testsupport::ReadBytes(kRom)), 0x088B1AABEC3993A6u);
}

// ---- through zirna-cli ---------------------------------------------------

TEST(Firmware, LampTestThenBannerAndCounter) {
  ASSERT_EQ(fs::file_size(kRom), kRomSize);
  const RomFolder folder;

  const CliState lamps = RunCli(folder, "--steps 10000");
  EXPECT_EQ(Dots(lamps.display), Dots(std::u32string(12, U'\x7F')));  // the font's solid block
  EXPECT_EQ(Digits(lamps.display), "8888");
  EXPECT_EQ(LitIndicators(lamps.display).size(), 20u);

  const CliState banner = RunCli(folder, "--steps " + std::to_string(kBannerSteps));
  EXPECT_EQ(Dots(banner.display), Dots(kBanner));
  EXPECT_GE(banner.display[0x60] & 0x0F, 12) << "no cursor";
  EXPECT_GE(Count(banner.display), 0) << Digits(banner.display);
  const std::vector<int> lit = LitIndicators(banner.display);
  EXPECT_NE(std::find(lit.begin(), lit.end(), kRun), lit.end());
  for (int i : lit) EXPECT_TRUE(i == kRun || i == kColon || (i >= kLeft && i <= kDown)) << "indicator " << i;
}

TEST(Firmware, CounterCountsTenTimesASecondOfMachineTime) {
  const RomFolder folder;
  // A tick is 10 ms; the counter needs the fast clock to keep pace.
  const int at1s = Count(RunCli(folder, "--ticks 100").display);
  const int at2s = Count(RunCli(folder, "--ticks 200").display);
  const int at11s = Count(RunCli(folder, "--ticks 1100").display);
  EXPECT_GE(at1s, 0);
  EXPECT_GT(at2s, at1s);
  EXPECT_GE(at11s - at2s, 87);
  EXPECT_LE(at11s - at2s, 93);
}

TEST(Firmware, HeldKeyShowsItsName) {
  struct Case {
    int key;
    std::u32string name;
    bool rus;
  };
  const Case cases[] = {
      {1, U"^P", false},    {3, U"↑", false},    {7, U"KEY7", false},  {9, U"⇤", false},
      {25, U"^↵", false},   {26, U"1", false},   {39, U"BS", false},   {41, U"А", true},
      {47, U"Ё", true},     {48, U"Ж", true},    {68, U"Ы", true},     {72, U"Я", true},
      {73, U"SPACE", false}, {75, U"ENTER", false}, {76, U"HALT", false}, {77, U"OFF", false},
      {78, U"F8", false},   {81, U"F5", false},
  };
  const RomFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE("key " + std::to_string(c.key));
    const CliState held = RunCli(folder, "--steps 60000 --key " + std::to_string(c.key) + "@50000+20000");
    EXPECT_EQ(Dots(held.display), Dots(c.name));
    EXPECT_EQ(Lit(held.display, kRus), c.rus);
    EXPECT_TRUE(Lit(held.display, kRun));
  }
  // Released, the letter has been typed: the typed line takes the banner's
  // place.
  const CliState released = RunCli(folder, "--steps 80000 --key 41@50000+20000");
  EXPECT_EQ(Dots(released.display), Dots(U"А"));
  EXPECT_FALSE(Lit(released.display, kRus));
}

TEST(Firmware, HaltKeyEntersHaltModeAndTheNextOneResumes) {
  const RomFolder folder;
  // Halted at the very start (before the program set its stack) and while
  // it counts.
  for (const auto& [press, hold] : {std::pair{0, 1}, std::pair{50000, 1000}}) {
    SCOPED_TRACE("halt key pressed at step " + std::to_string(press));
    const std::string first = " --key 76@" + std::to_string(press) + "+" + std::to_string(hold);
    const std::string second = " --key 76@" + std::to_string(press + 60000) + "+1000";

    const CliState halted = RunCli(folder, "--steps " + std::to_string(press + 20000) + first);
    EXPECT_EQ(halted.psw & kHaltModeBit, kHaltModeBit);
    EXPECT_TRUE(halted.waiting);
    EXPECT_EQ(Dots(halted.display), Dots(U"HALT  " + Octal6(static_cast<unsigned>(halted.savedPc))));
    EXPECT_FALSE(Lit(halted.display, kRun));

    const CliState later = RunCli(folder, "--steps " + std::to_string(press + 60000) + first);
    EXPECT_EQ(later.psw & kHaltModeBit, kHaltModeBit);
    EXPECT_EQ(Digits(later.display), Digits(halted.display)) << "the counter stands still";

    const CliState resumed = RunCli(folder, "--steps " + std::to_string(press + 170000) + first + second);
    EXPECT_EQ(resumed.psw & kHaltModeBit, 0);
    EXPECT_FALSE(resumed.waiting);
    EXPECT_EQ(Dots(resumed.display), Dots(kBanner));
    EXPECT_TRUE(Lit(resumed.display, kRun));
    if (press > 0) {
      EXPECT_GT(Count(resumed.display), Count(halted.display));
    }
  }
}

TEST(Firmware, TypedLineEditsAndComesBackAfterARestart) {
  struct Case {
    std::string keys;       // --key options, one after the other
    std::u32string shown;   // once they are up
  };
  // 26 "1", 27 "2", 41 "А", 73 SPACE, 39 BS, 13 DEL; keys with longer names
  // (75 ENTER) type nothing.
  const Case cases[] = {
      {"26 27 73 41", U"12 А"},
      {"26 27 41 39 39 28", U"13"},
      {"26 27 13 28", U"3"},
      {"26 75", U"1"},
      {"26 27 28 21 22 23 16 17 18 31 26 27 28", U"234567890123"},  // the oldest characters drop out
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    const RomFolder folder;
    std::string args;
    int step = kBannerSteps;
    const std::regex blank(" ");
    for (auto it = std::sregex_token_iterator(c.keys.begin(), c.keys.end(), blank, -1);
         it != std::sregex_token_iterator(); ++it, step += 10000)
      args += " --key " + it->str() + "@" + std::to_string(step) + "+5000";
    EXPECT_EQ(Dots(RunCli(folder, "--steps " + std::to_string(step + 10000) + args + " --save").display), Dots(c.shown));

    // The next start finds the session in "ram.bin": after the lamp test the
    // line is back, and typing goes on.
    EXPECT_EQ(Dots(RunCli(folder, "--steps " + std::to_string(kBannerSteps)).display), Dots(c.shown));
  }
  // RAM without the session word (an old "ram.bin", or none) starts with an
  // empty line: the banner.
  const RomFolder folder;
  std::ofstream(folder.path() / "ram.bin", std::ios::binary) << std::string(2048, '\x05');
  EXPECT_EQ(Dots(RunCli(folder, "--steps " + std::to_string(kBannerSteps)).display), Dots(kBanner));
}

// Text typed as key presses (zirna-cli run --type): every character goes
// through its key, the shifted ones with the machine's shift; without
// --ticks the run lasts until the text is typed.
TEST(Firmware, TypedTextShowsInTheLine) {
  struct Case {
    std::string args;
    std::u32string shown;
  };
  const Case cases[] = {
      {"--type ПРИВЕТ,мир!@" + std::to_string(kBannerSteps), U"ПРИВЕТ,МИР!"},
      {"--type 12\\n3@" + std::to_string(kBannerSteps), U"123"},  // Enter types nothing in the line
      // The Latin letter map: KOI-7's pairs, in either case.
      {"--latin --type Priwet@" + std::to_string(kBannerSteps), U"ПРИВЕТ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const RomFolder folder;
    EXPECT_EQ(Dots(RunCli(folder, c.args).display), Dots(c.shown));
  }
}

TEST(Firmware, CharactersWithoutAKeyAreSkippedAndNamed) {
  const RomFolder folder;
  const testsupport::ToolResult r =
      RunTool("zirna-cli", {"run", "--dir", folder.path().string(), "--state", "-", "--type",
                            "A#B&Q@" + std::to_string(kBannerSteps)});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "zirna-cli run: 5 characters cannot be typed and were skipped: A # B & Q\n");
  // With the map the Latin letters type; # and & still have no key.
  std::ofstream(folder.path() / "zirna.ini") << "[Settings]\nLatinMap=1\n";
  const testsupport::ToolResult mapped =
      RunTool("zirna-cli", {"run", "--dir", folder.path().string(), "--state", "-", "--type",
                            "A#B&Q@" + std::to_string(kBannerSteps)});
  EXPECT_EQ(mapped.err, "zirna-cli run: 2 characters cannot be typed and were skipped: # &\n");
}

// ---- on the core's machine -------------------------------------------------

TEST(Firmware, MouseKeyAndPcKeyTogether) {
  struct Case {
    std::uint8_t mouse, pc;
    std::u32string shown;
  };
  // Shown in key-number order.
  const Case cases[] = {{75, 26, U"1+ENTER"}, {1, 78, U"^P+F8"}, {0, 0, kBanner}};
  Board b;
  b.Run(kBannerSteps);
  for (const Case& c : cases) {
    b.m.MouseKey = c.mouse;
    b.m.PcKey = c.pc;
    b.Run(5000);
    EXPECT_EQ(Dots(b.Shown()), Dots(c.shown)) << int{c.mouse} << "+" << int{c.pc};
  }
}

TEST(Firmware, ShiftedCharacterTypedOnThePc) {
  struct Case {
    std::uint8_t key;
    bool shift;  // the PC sets bit 0 of RAM byte 0x2070 with the key
    std::u32string shown;
    bool shiftLit, rusLit;
    std::u32string typed;  // the typed line once the key is up
  };
  const Case cases[] = {
      {48, true, U"!", true, false, U"!"},         {57, true, U"Ъ", true, true, U"!Ъ"},
      {46, true, U"Е", false, true, U"!ЪЕ"},       {48, false, U"Ж", false, true, U"!ЪЕЖ"},
      {26, true, U"1", false, false, U"!ЪЕЖ1"},
  };
  Board b;
  b.Run(kBannerSteps);
  for (const Case& c : cases) {
    SCOPED_TRACE("key " + std::to_string(c.key));
    b.m.PcKey = c.key;
    if (c.shift) b.m.Memory[kShiftByte] |= 1;
    b.Run(5000);
    const Display held = b.Shown();
    EXPECT_EQ(Dots(held), Dots(c.shown));
    EXPECT_EQ(Lit(held, kShift), c.shiftLit);
    EXPECT_EQ(Lit(held, kRus), c.rusLit);
    b.m.PcKey = 0;
    b.Run(5000);
    EXPECT_EQ(Dots(b.Shown()), Dots(c.typed));
    EXPECT_EQ(b.m.Memory[kShiftByte] & 1, 0) << "the firmware clears the shift when the keys are up";
    EXPECT_FALSE(Lit(b.Shown(), kShift));
  }
}

TEST(Firmware, ArrowsTurnAndTheColonBlinks) {
  Board b;
  b.Run(kBannerSteps);
  std::vector<int> arrows;  // the lit arrow at each change
  int colonChanges = 0, colonLit = 0, samples = 0;
  bool colon = Lit(b.Shown(), kColon);
  for (; samples < 200; ++samples) {  // two seconds
    b.Run(1000);
    const Display d = b.Shown();
    std::vector<int> lit;
    for (int i = kLeft; i <= kDown; ++i)
      if (Lit(d, i)) lit.push_back(i);
    ASSERT_EQ(lit.size(), 1u) << "one arrow at a time";
    if (arrows.empty() || arrows.back() != lit[0]) arrows.push_back(lit[0]);
    colonChanges += Lit(d, kColon) != colon;
    colon = Lit(d, kColon);
    colonLit += colon;
  }
  ASSERT_GE(arrows.size(), 18u);  // about one turn a count
  const std::vector<int> turn = {kLeft, kUp, kRight, kDown};
  const auto start = std::find(turn.begin(), turn.end(), arrows[0]) - turn.begin();
  for (std::size_t i = 0; i < arrows.size(); ++i) EXPECT_EQ(arrows[i], turn[(start + i) % 4]) << i;
  EXPECT_GE(colonChanges, 3);
  EXPECT_LE(colonChanges, 5);
  EXPECT_NEAR(colonLit, samples / 2, samples / 10);
}

TEST(Firmware, CounterShowsEveryDigitInEveryPlaceAndWraps) {
  // The counter at value - 1 in RAM: the next count shows value.
  struct Case {
    int value;
    const char* digits;
  };
  const Case cases[] = {{1234, "1234"}, {2345, "2345"}, {3456, "3456"}, {4567, "4567"}, {5678, "5678"},
                        {6789, "6789"}, {7890, "7890"}, {8901, "8901"}, {9012, "9012"}, {123, " 123"},
                        {9999, "9999"}, {20, "  20"},    {10000, "   0"}, {5, "   5"}};
  Board b;
  b.Run(kBannerSteps);
  // Runs until the next count is drawn (poking the counter while a count
  // is being drawn would race with it).
  const auto nextCount = [&b] {
    const std::string before = Digits(b.Shown());
    for (int steps = 0; steps < 2 * kStepsPerCount && Digits(b.Shown()) == before; steps += 100) b.Run(100);
    b.Run(1000);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    nextCount();
    b.m.Memory[kCounterAddress] = static_cast<std::uint8_t>(c.value - 1);
    b.m.Memory[kCounterAddress + 1] = static_cast<std::uint8_t>((c.value - 1) >> 8);
    nextCount();
    EXPECT_EQ(Digits(b.Shown()), c.digits);
  }
}

TEST(Firmware, StrayTrapShowsItsVectorAndTheHaltKeyRestarts) {
  struct Case {
    std::uint16_t instruction;
    std::u32string shown;
  };
  const Case cases[] = {
      {0000007, U"TRAP  000010"},  // reserved
      {0000003, U"TRAP  000014"},  // BPT
      {0000004, U"TRAP  000020"},  // IOT
      {0104401, U"TRAP  000034"},  // TRAP 1
      {0104077, U"TRAP  000030"},  // EMT 077: no such display service
      {0000107, U"TRAP  000004"},  // JMP PC
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.instruction);
    Board b;
    b.Run(2 * kBannerSteps);
    constexpr std::uint16_t kAt = 0x2400;
    b.m.Memory[kAt] = static_cast<std::uint8_t>(c.instruction);
    b.m.Memory[kAt + 1] = static_cast<std::uint8_t>(c.instruction >> 8);
    b.m.Regs[kPC] = kAt;
    b.Run(5000);
    EXPECT_EQ(Dots(b.Shown()), Dots(c.shown));
    EXPECT_FALSE(Lit(b.Shown(), kRun));
    EXPECT_TRUE(b.m.Waiting);
    if (c.instruction != 0000007) continue;
    b.HaltKey();
    b.Run(5000);
    EXPECT_EQ(b.m.PSW & kHaltModeBit, kHaltModeBit);
    b.HaltKey();  // "go" returns to the trap handler, which starts afresh
    b.Run(10000);
    EXPECT_EQ(Digits(b.Shown()), "8888") << "the lamp test again";
    b.Run(kBannerSteps);
    EXPECT_EQ(Dots(b.Shown()), Dots(kBanner));
    EXPECT_LT(Count(b.Shown()), 10);
  }
}

}  // namespace
}  // namespace zirna
