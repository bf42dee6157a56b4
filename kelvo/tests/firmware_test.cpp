// The demo firmware (kelvo/firmware, assembled by the build into
// data/kelvo/rom0.bin and rom1.bin) run as a user runs it: kelvo-cli run with
// keys, serial files and the power key, from a folder that holds the two ROM
// images and the font the build draws; and, for a trap that no key or serial
// byte can cause, on the core's machine with the same files. What the LCD
// shows is read back from the screen nibbles: every 6-dot cell of the 32 x 4
// characters is matched against the glyphs of charset.bin.
#include <gtest/gtest.h>

#include "kelvo/core/Cpu.h"
#include "kelvo/core/Machine.h"
#include "kelvo/core/RunSlice.h"
#include "common/platform/Platform.h"
#include "testsupport/temp_dir.h"

#include <chrono>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kData = fs::path(POCKET_BIN_DIR) / ".." / "data" / "kelvo";

constexpr int kRows = 4;
constexpr int kColumns = 32;
constexpr int kCellDots = 6;
constexpr int kControllerNibbles = 768;

// Key codes of the front panel.
constexpr int kEnter = 81, kBackspace = 66, kPower = 67;
constexpr int kLeft = 10, kRight = 11, kUp = 8;

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Status(const std::string& key, const std::string& clock) {
  return "KELVO DEMO 1.0  KEY " + key + "  " + clock;
}

// What kelvo-cli run left: its JSON state and what the machine sent.
struct Outcome {
  std::string state;
  std::string sent;

  std::string Raw(const std::string& key) const {
    std::smatch m;
    if (!std::regex_search(state, m, std::regex("\"" + key + "\": (\\[[^\\]]*\\]|\"[^\"]*\"|[^,\\n]+)"))) {
      ADD_FAILURE() << "no " << key << " in the state";
      return "";
    }
    return m[1];
  }
  long Int(const std::string& key) const { return std::stol(Raw(key)); }
  std::vector<int> Array(const std::string& key) const {
    std::vector<int> values;
    const std::string raw = Raw(key);
    const std::regex number("[0-9]+");
    for (auto it = std::sregex_iterator(raw.begin(), raw.end(), number); it != std::sregex_iterator(); ++it)
      values.push_back(std::stoi(it->str()));
    values.resize(8);
    return values;
  }
  bool Halted() const { return Raw("halted") == "true"; }
  std::string ScreenNibbles() const {
    const std::string s = Raw("screen");
    return s.size() > 2 ? s.substr(1, s.size() - 2) : "";
  }
};

// The screen as text: one string per row, trailing blanks cut, '?' for a
// cell that is no glyph of the font; and where the cursor's underline is.
struct Screen {
  std::array<std::string, kRows> rows;
  std::vector<std::pair<int, int>> underlined;  // row, column of every cell with the cursor's line
};

using Cell = std::pair<int, int>;

class Firmware : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* file : {"rom0.bin", "rom1.bin", "charset.bin"})
      fs::copy_file(kData / file, dir_ / file, fs::copy_options::overwrite_existing);
    font_ = ReadFile(dir_ / "charset.bin");
    ASSERT_EQ(font_.size(), 2048u);
    ASSERT_EQ(fs::file_size(dir_ / "rom0.bin"), 6144u);
    ASSERT_EQ(fs::file_size(dir_ / "rom1.bin"), 131072u);
  }

  // Runs the machine for ticks run-slice ticks (no --ticks when negative)
  // with the extra arguments;
  // serialIn, when given, is fed to the serial receiver.
  Outcome Run(int ticks, const std::string& args = "", const std::optional<std::string>& serialIn = std::nullopt) {
    std::string command = std::string(POCKET_BIN_DIR) + "/kelvo-cli run --dir " + dir_.string() +
                          (ticks >= 0 ? " --ticks " + std::to_string(ticks) : std::string()) + " --state " + (dir_ / "state.json").string() + " --serial-out " +
                          (dir_ / "out.bin").string() + " " + args;
    if (serialIn) {
      std::ofstream(dir_ / "in.bin", std::ios::binary) << *serialIn;
      command += " --serial-in " + (dir_ / "in.bin").string();
    }
    command += " 2>" + (dir_ / "err.txt").string();
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command << "\n" << ReadFile(dir_ / "err.txt");
    return {ReadFile(dir_ / "state.json"), ReadFile(dir_ / "out.bin")};
  }

  // Presses the keys one after the other, from tick 40 on, every 4 ticks.
  static std::string Keys(const std::vector<int>& codes) {
    std::string args;
    int tick = 40;
    for (int code : codes) {
      args += " --key " + std::to_string(code) + "@" + std::to_string(tick) + "+2";
      tick += 4;
    }
    return args;
  }

  Screen Read(const Outcome& o) const { return Read(o.ScreenNibbles()); }

  // nibbles: the 1536 screen nibbles as hexadecimal digits.
  Screen Read(const std::string& nibbles) const {
    EXPECT_EQ(nibbles.size(), 2u * kControllerNibbles);
    Screen s;
    if (nibbles.size() != 2u * kControllerNibbles) return s;
    for (int row = 0; row < kRows; ++row) {
      for (int column = 0; column < kColumns; ++column) {
        // Columns 0-15 are the left controller's, 16-31 the right one's.
        const std::size_t first = static_cast<std::size_t>((column / 16) * kControllerNibbles + row * 192 +
                                                           (column % 16) * 2 * kCellDots);
        std::array<int, kCellDots> dots{};
        bool underline = true;
        for (int i = 0; i < kCellDots; ++i) {
          dots[i] = std::stoi(nibbles.substr(first + 2 * i, 2), nullptr, 16);
          underline = underline && (dots[i] & 1);
        }
        if (underline) s.underlined.emplace_back(row, column);
        s.rows[row] += Character(dots);
      }
      s.rows[row].erase(s.rows[row].find_last_not_of(' ') + 1);
    }
    return s;
  }

  testsupport::TempDir temp_{"kelvo_firmware"};
  const fs::path dir_ = temp_.path();

 private:
  // The printable character whose glyph has these dots in its top seven
  // lines (the bottom line is the cursor's).
  char Character(const std::array<int, kCellDots>& dots) const {
    for (int code = 0x20; code < 0x7F; ++code) {
      bool same = true;
      for (int i = 0; i < kCellDots && same; ++i)
        same = (static_cast<std::uint8_t>(font_[8 * code + i]) & 0xFE) == (dots[i] & 0xFE);
      if (same) return static_cast<char>(code);
    }
    return '?';
  }

  std::string font_;
};

// kelvo-asm turns the firmware's sources into exactly these images: a change
// of the assembler that moves a single byte shows here. After a deliberate
// change of vectors.s or demo.s, put the new values in.
TEST(FirmwareImages, AreExactlyTheKnownOnes) {
  EXPECT_EQ(testsupport::Fingerprint(testsupport::ReadBytes(kData / "rom0.bin")), 0x1769174660C19E08u);
  EXPECT_EQ(testsupport::Fingerprint(testsupport::ReadBytes(kData / "rom1.bin")), 0xCC7686A8A94F1D3Fu);
}

TEST_F(Firmware, BootsIntoTheBannerAndReady) {
  const Outcome o = Run(30);
  EXPECT_FALSE(o.Halted());
  EXPECT_EQ(o.Raw("display_on"), "true");
  EXPECT_EQ(o.Int("glyph_width"), kCellDots);
  const Screen s = Read(o);
  EXPECT_EQ(s.rows, (std::array<std::string, kRows>{Status("--", "00:00:00"), "READY.", "", ""}));
  EXPECT_EQ(o.sent, "");
}

TEST_F(Firmware, ClockCountsTheSecondsMinutesAndHoursOfTm) {
  // The one-second clock advances every 100 ticks; the firmware draws it
  // in the ticks after. At a clock of 10 kHz (100 cycles a tick) an hour
  // passes quickly.
  struct Case {
    int oscFreq, ticks;
    const char* clock;
  };
  for (const Case& c : {Case{910, 150, "00:00:01"}, Case{910, 1050, "00:00:10"}, Case{910, 6150, "00:01:01"},
                        Case{10, 360150, "01:00:01"}}) {
    SCOPED_TRACE(c.ticks);
    std::ofstream(dir_ / "kelvo.ini") << "[Settings]\nOscFreq=" << c.oscFreq << "\n";
    EXPECT_EQ(Read(Run(c.ticks)).rows[0], Status("--", c.clock));
  }
}

TEST_F(Firmware, EveryTypingKeyShowsItsCharacter) {
  std::vector<int> codes;
  for (const auto& [first, last] : {std::pair{14, 22}, {24, 33}, {35, 44}, {59, 61}, {63, 65}, {68, 79}})
    for (int code = first; code <= last; ++code) codes.push_back(code);
  const Screen s = Read(Run(300, Keys(codes)));
  EXPECT_EQ(s.rows, (std::array<std::string, kRows>{Status("79", "00:00:02"), "READY.",
                                                     "ASDFGHJKLQWERTYUIOPZXCVBNM:, ()^", "789456*/123+-0."}));
}

TEST_F(Firmware, KeysThatTypeNothingStillShowTheirCode) {
  for (const auto& [code, shown] : {std::pair{1, "01"}, {3, "03"}, {23, "23"}, {45, "45"}, {80, "80"}}) {
    SCOPED_TRACE(code);
    const Screen s = Read(Run(60, Keys({code})));
    EXPECT_EQ(s.rows, (std::array<std::string, kRows>{Status(shown, "00:00:00"), "READY.", "", ""}));
  }
}

TEST_F(Firmware, EnterBackspaceAndArrowsEditTheText) {
  struct Case {
    std::vector<int> keys;
    std::array<std::string, 3> text;  // screen rows 1-3
    Cell cursor;
  };
  const Case cases[] = {
      {{14, 15, kEnter, 16, kBackspace, 17}, {"READY.", "AS", "F"}, {3, 1}},
      {{14, 15, kEnter, kUp, 18}, {"READY.", "GS", ""}, {2, 1}},
      {{14, kRight, kRight, 15}, {"READY.", "A  S", ""}, {2, 4}},
      {{kUp, kBackspace, 14}, {"AEADY.", "", ""}, {1, 1}},  // nothing to erase before the first cell
      // BS at the start of a row goes back to the end of the row above; a
      // character in the last column wraps the cursor to the next row.
      {{14, kLeft, kLeft, kBackspace, 15}, {"READY.                         S", "A", ""}, {2, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.keys));
    // 150 ticks end while the blinking cursor is shown.
    const Outcome o = Run(150, Keys(c.keys));
    const Screen s = Read(o);
    EXPECT_EQ((std::array<std::string, 3>{s.rows[1], s.rows[2], s.rows[3]}), c.text);
    ASSERT_EQ(o.Int("cursor_mode"), 3);
    EXPECT_EQ(s.underlined, std::vector<Cell>{c.cursor});
  }
}

// Text typed as key presses (kelvo-cli run --type): every character through
// its key, Enter for a line end; without --ticks the run lasts until the
// text is typed; characters without a key are named and skipped.
TEST_F(Firmware, TypedTextShowsOnTheScreen) {
  const Outcome o = Run(-1, "--type 'Hello, 42#~\\nA+B*(C)@40'");
  EXPECT_EQ(Read(o).rows, (std::array<std::string, kRows>{Status("60", "00:00:01"), "READY.", "HELLO, 42", "A+B*(C)"}));
  // 16 characters of 40 + 40 ms, Enter's pause 200 ms: over by tick 193.
  EXPECT_EQ(o.Int("ticks"), 193);
  EXPECT_EQ(ReadFile(dir_ / "err.txt"), "kelvo-cli run: 2 characters cannot be typed and were skipped: # ~\n");
  // From a file, with the times of kelvo.ini: slower keys take longer.
  std::ofstream(dir_ / "text.txt") << "AB\r\nC";
  std::ofstream(dir_ / "kelvo.ini") << "[Typing]\nKeyHold=100\nKeyRelease=100\nEnterPause=100\n";
  const Outcome slow = Run(-1, "--type-file " + (dir_ / "text.txt").string() + "@40");
  EXPECT_EQ(Read(slow).rows[2], "AB");
  EXPECT_EQ(Read(slow).rows[3], "C");
  EXPECT_EQ(slow.Int("ticks"), 121);
}

TEST_F(Firmware, CursorBlinksUnderTheNextCell) {
  bool shown = false, hidden = false;
  for (int ticks : {90, 150, 210, 270}) {
    SCOPED_TRACE(ticks);
    const Outcome o = Run(ticks, Keys({14, 15}));
    const Screen s = Read(o);
    if (o.Int("cursor_mode") == 3) {
      shown = true;
      EXPECT_EQ(s.underlined, (std::vector<Cell>{{2, 2}}));
    } else {
      hidden = true;
      EXPECT_EQ(o.Int("cursor_mode"), 2);
      EXPECT_EQ(s.underlined, std::vector<Cell>{});
    }
    EXPECT_EQ(s.rows[2], "AS");
  }
  EXPECT_TRUE(shown && hidden);
}

TEST_F(Firmware, SerialBytesComeBackAndAppearOnTheScreen) {
  struct Case {
    std::string in;
    std::string back;                 // what the machine sends
    std::array<std::string, 3> text;  // screen rows 1-3
  };
  const Case cases[] = {
      {"Hello, serial!\r\nline two", "Hello, serial!\r\nline two", {"READY.", "Hello, serial!", "line two"}},
      // CR, LF and CR LF each start one new line; the oldest row scrolls away.
      {"one\rtwo\nthree\r\nfour", "one\rtwo\nthree\r\nfour", {"two", "three", "four"}},
      {"abc\b\bX", "abc\b\bX", {"READY.", "aX", ""}},
      {std::string("\x01\x02Z\x1B", 4), std::string("\x01\x02Z\x1B", 4), {"READY.", "Z", ""}},
      // XON and XOFF from the far end are flow control, not echoed.
      {"a\x13" "b\x11" "c", "abc", {"READY.", "abc", ""}},
      {std::string(40, 'x'), std::string(40, 'x'), {"READY.", std::string(32, 'x'), "xxxxxxxx"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.in));
    const Outcome o = Run(60, "", c.in);
    EXPECT_EQ(o.sent, c.back);
    const Screen s = Read(o);
    EXPECT_EQ((std::array<std::string, 3>{s.rows[1], s.rows[2], s.rows[3]}), c.text);
  }
}

TEST_F(Firmware, FlowControlHoldsTheSenderBackWithoutLosingBytes) {
  // Drawing keeps the firmware behind 9600 bit/s: XOFF goes out once 128
  // bytes wait, XON when the queue has nearly drained. kelvo-cli's sender
  // does not pause, so the queue must hold the whole backlog of 300 bytes.
  std::string in;
  for (int i = 0; i < 300; ++i) in += static_cast<char>('a' + (i * 7 + i / 26) % 26);
  const Outcome o = Run(200, "", in);
  const std::size_t xoff = o.sent.find('\x13');
  const std::size_t xon = o.sent.find('\x11');
  ASSERT_NE(xoff, std::string::npos);
  ASSERT_NE(xon, std::string::npos);
  EXPECT_LT(xoff, xon);
  std::string echoed = o.sent;
  std::erase_if(echoed, [](char c) { return c == '\x11' || c == '\x13'; });
  EXPECT_EQ(echoed, in);
  const Screen s = Read(o);
  EXPECT_EQ(s.rows[3], in.substr(in.size() - in.size() % 32)) << "the last row holds the input's end";
}

TEST_F(Firmware, PowerKeySleepsAndWakesWithTheScreenRestored) {
  // Asleep: off has reset the LCD, the receiver waits, no interrupt is on.
  const std::string typeThenSleep = Keys({14}) + " --key 67@80+10";
  Outcome o = Run(200, typeThenSleep);
  EXPECT_TRUE(o.Halted());
  EXPECT_EQ(o.Int("pc"), 0x0010);
  EXPECT_EQ(o.Raw("display_on"), "false");
  EXPECT_EQ(o.ScreenNibbles(), std::string(2 * kControllerNibbles, '0'));
  EXPECT_EQ(o.Int("ie"), 0);
  EXPECT_EQ(o.Array("io_write")[1], 0) << "receiver off";

  // Woken by the next press and release of the power key: the status line,
  // the text and the clock (which ran on) are back.
  struct Case {
    int wakeTick, ticks;
    const char* clock;
  };
  for (const Case& c : {Case{300, 450, "00:00:04"}, Case{6200, 6320, "00:01:03"}}) {
    SCOPED_TRACE(c.wakeTick);
    o = Run(c.ticks, typeThenSleep + " --key 67@" + std::to_string(c.wakeTick) + "+10");
    EXPECT_FALSE(o.Halted());
    const Screen s = Read(o);
    EXPECT_EQ(s.rows, (std::array<std::string, kRows>{Status(std::to_string(kPower), c.clock), "READY.", "A", ""}));
  }
  // Still typing after the wake.
  o = Run(450, typeThenSleep + " --key 67@300+10" + " --key 15@400+2");
  EXPECT_EQ(Read(o).rows[2], "AS");
}

// The RAM outlives the program: a run saved with --save (as closing the
// program saves it) leaves the session in "ram0.bin", and the next start
// is a warm one that shows the typed text again and types on at the cursor.
TEST_F(Firmware, WarmStartAfterARestartBringsBackTheText) {
  Run(150, Keys({14, 15, kEnter, 16}) + " --save");
  ASSERT_TRUE(fs::exists(dir_ / "ram0.bin"));
  EXPECT_EQ(Read(Run(150)).rows, (std::array<std::string, kRows>{Status("--", "00:00:01"), "READY.", "AS", "D"}));
  EXPECT_EQ(Read(Run(150, Keys({17}))).rows[3], "DF");

  // A RAM without the session's mark "KV" at 0x8010, or with a cursor out
  // of range behind it, gets a cold start.
  constexpr std::size_t kSession = 0x8010 - 0x6000;  // bank 1 RAM starts at 0x6000
  for (const std::string& mark : {std::string("\0\0\0\0", 4), std::string("KV\x05\x00", 4), std::string("KV\x00\x20", 4)}) {
    SCOPED_TRACE(::testing::PrintToString(mark));
    std::string ram(40960, 'A');
    ram.replace(kSession, 4, mark);
    std::ofstream(dir_ / "ram0.bin", std::ios::binary) << ram;
    EXPECT_EQ(Read(Run(30)).rows, (std::array<std::string, kRows>{Status("--", "00:00:00"), "READY.", "", ""}));
  }
}

// A jump into unprogrammed ROM (0xFF bytes, each a trp) reports where it
// happened, and the machine carries on. No key or serial byte can cause
// one, so this test runs the core's machine on the same files.
TEST_F(Firmware, AJumpIntoEmptyRomTrapsAndCarriesOn) {
  auto m = std::make_unique<kelvo::Machine>();
  kelvo::MachineLoadFiles(*m, dir_);
  kelvo::MachineStart(*m);
  const auto ticks = [&](int n) {
    for (int i = 0; i < n; ++i) kelvo::RunTick(*m);
  };
  ticks(30);
  m->cpu.PC = 0x3000;  // astray, wherever the firmware was
  ticks(30);
  m->keys.PcKey = 14;  // and typing goes on
  kelvo::KeyInterruptCheck(*m);
  ticks(10);
  kelvo::LcdRender(m->lcd);
  std::string nibbles;
  for (std::uint8_t n : m->lcd.screen) nibbles += "0123456789ABCDEF"[n & 0x0F];
  EXPECT_EQ(Read(nibbles).rows, (std::array<std::string, kRows>{Status("14", "00:00:00"), "READY.",
                                                                 "TRAP AT 3000", "A"}));
  EXPECT_EQ(m->cpu.InService, 0);
}

// kelvo-cli run with its serial port on a PC link, as a user starts it: it
// runs in real time until SIGTERM and then ends the run as usual (state,
// --save). The test plays the PC program; every wait is bounded.
class LinkedCli {
 public:
  LinkedCli(const fs::path& dir, const std::vector<std::string>& args) : err_(dir / "link-err.txt") {
    std::vector<std::string> all{std::string(POCKET_BIN_DIR) + "/kelvo-cli", "run", "--dir", dir.string(), "--state",
                                 (dir / "state.json").string(), "--save"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      const int fd = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(fd, 2);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
  }
  ~LinkedCli() {
    if (pid_ > 0) Stop(SIGKILL);
  }
  // The rest of the standard-error line that starts with prefix, once it
  // is there (at most 20 s).
  std::string WaitFor(const std::string& prefix) {
    for (int i = 0; i < 400; ++i) {
      const std::string err = ReadFile(err_);
      if (const std::size_t at = err.find(prefix); at != std::string::npos && err.find('\n', at) != std::string::npos)
        return err.substr(at + prefix.size(), err.find('\n', at) - at - prefix.size());
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "no line " << prefix << " in: " << ReadFile(err_);
    return "";
  }
  // The exit status after the signal; -1 when it would not stop in 20 s.
  int Stop(int signal = SIGTERM) {
    ::kill(pid_, signal);
    int status = 0;
    for (int i = 0; i < 400; ++i) {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
  }

 private:
  fs::path err_;
  pid_t pid_ = -1;
};

// Sends text over a non-blocking handle and reads until `want` bytes came
// back (at most 20 s).
std::string Exchange(common::platform::SocketHandle h, bool terminal, const std::string& text, std::size_t want) {
  namespace platform = common::platform;
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  EXPECT_EQ((terminal ? platform::WriteSome(h, bytes) : platform::SendSome(h, bytes)).bytes, text.size());
  std::string got;
  for (int i = 0; i < 200 && got.size() < want; ++i) {
    if (!platform::WaitReadable(h, 100)) continue;
    std::uint8_t buffer[256];
    const auto r = terminal ? platform::ReadSome(h, buffer) : platform::ReceiveSome(h, buffer);
    if (r.state == platform::IoState::kDone) got.append(reinterpret_cast<const char*>(buffer), r.bytes);
  }
  return got;
}

TEST_F(Firmware, CliLinksTheSerialPortToATerminalAndToTcpUntilASignal) {
  namespace platform = common::platform;
  {
    const fs::path name = dir_ / "serial";
    LinkedCli cli(dir_, {"--serial-pty", name.string()});
    const std::string pts = cli.WaitFor("kelvo-cli run: serial port on ");
    EXPECT_EQ(pts, fs::read_symlink(name).string() + " (link " + name.string() + ")");
    const int fd = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // The firmware sets its port up in its first tick; 30 more pass here.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(Exchange(fd, true, "from a terminal\r\n", 17), "from a terminal\r\n");
    ::close(fd);
    EXPECT_EQ(cli.Stop(), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(name))) << "the link goes with the terminal";
    EXPECT_EQ(Read(Outcome{ReadFile(dir_ / "state.json"), ""}).rows[2], "from a terminal");
    EXPECT_TRUE(fs::exists(dir_ / "ram0.bin")) << "saved as usual";
  }
  {
    LinkedCli cli(dir_, {"--serial-listen", "127.0.0.1:0"});
    const std::string address = cli.WaitFor("kelvo-cli run: serial port listening on ");
    const std::size_t colon = address.rfind(':');
    ASSERT_NE(colon, std::string::npos) << address;
    const auto s = platform::ConnectTcp("127.0.0.1", std::stoi(address.substr(colon + 1)), 5000, nullptr);
    ASSERT_NE(s, platform::kNoSocket);
    platform::PrepareServedSocket(s);
    cli.WaitFor("kelvo-cli run: serial connection from ");
    EXPECT_EQ(Exchange(s, false, "over tcp\r\n", 10), "over tcp\r\n");
    platform::CloseSocket(s);
    EXPECT_EQ(cli.Stop(SIGINT), 0);
    const Screen screen = Read(Outcome{ReadFile(dir_ / "state.json"), ""});
    // A warm start from the saved RAM: the terminal's line stays above.
    EXPECT_EQ(screen.rows[1] + "|" + screen.rows[2] + "|" + screen.rows[3], "from a terminal|over tcp|");
  }
}

TEST_F(Firmware, CliSaysWhenItCannotConnect) {
  namespace platform = common::platform;
  const auto s = platform::ListenTcp("127.0.0.1", 0, nullptr);
  const std::string address = platform::LocalAddress(s);
  platform::CloseSocket(s);  // nobody listens there now
  const std::string command = std::string(POCKET_BIN_DIR) + "/kelvo-cli run --dir " + dir_.string() +
                              " --ticks 20 --serial-connect " + address + " 2>" + (dir_ / "err.txt").string();
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << ReadFile(dir_ / "err.txt");
  EXPECT_NE(ReadFile(dir_ / "err.txt").find("annot connect to " + address), std::string::npos)
      << ReadFile(dir_ / "err.txt");
}

TEST_F(Firmware, CliRefusesTwoFarEndsAndBadAddresses) {
  for (const std::string& args : {std::string("--serial-pty --serial-listen 5555"),
                                  std::string("--serial-listen 5555 --serial-in x"),
                                  std::string("--serial-listen 99999"), std::string("--serial-connect 5555")}) {
    const std::string command = std::string(POCKET_BIN_DIR) + "/kelvo-cli run --dir " + dir_.string() + " " + args +
                                " 2>" + (dir_ / "err.txt").string();
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << args << ": " << ReadFile(dir_ / "err.txt");
  }
}

}  // namespace
