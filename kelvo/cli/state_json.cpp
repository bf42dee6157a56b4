/*
 * Builds the JSON text that kelvo-cli run writes for --state. MachineStateJson feeds processor
 * registers, port and LCD fields, the screen buffer and the run report through JsonObject, which
 * opens the object on construction, writes each key on its own indented line, and closes the
 * object in Finish, so Finish comes after every other call.
 */
#include "kelvo/cli/state_json.h"

#include <sstream>

#include "kelvo/core/Def.h"

namespace kelvo::cli {
namespace {

class JsonObject {
 public:
  JsonObject() { out_ << "{"; }
  void Int(const char* key, long long v) { Key(key) << v; }
  void Bool(const char* key, bool v) { Key(key) << (v ? "true" : "false"); }
  void String(const char* key, const std::string& v) { Key(key) << '"' << v << '"'; }
  void Raw(const char* key, const std::string& json) { Key(key) << json; }
  template <class Range>
  void Array(const char* key, const Range& values) {
    std::ostream& o = Key(key) << "[";
    bool first = true;
    for (auto v : values) {
      // The cast makes byte-sized elements print as numbers rather than characters.
      o << (first ? "" : ", ") << static_cast<unsigned>(v);
      first = false;
    }
    o << "]";
  }
  std::string Finish() {
    out_ << "\n}\n";
    return out_.str();
  }

 private:
  std::ostream& Key(const char* key) {
    // count_ puts a comma before every key but the first, e.g. the second key starts with ",\n
    // \"".
    out_ << (count_++ ? ",\n  \"" : "\n  \"") << key << "\": ";
    return out_;
  }
  std::ostringstream out_;
  int count_ = 0;
};

}  // namespace

std::string MachineStateJson(const Machine& m, const RunReport& report) {
  const Cpu& c = m.cpu;
  JsonObject j;
  j.Int("pc", c.PC);
  j.Int("ss", c.SS);
  j.Int("us", c.US);
  j.Int("ix", c.IX);
  j.Int("iy", c.IY);
  j.Int("iz", c.IZ);
  j.Int("sx", c.SX);
  j.Int("sy", c.SY);
  j.Int("sz", c.SZ);
  j.Int("ua", c.UA);
  j.Int("ia", c.IA);
  j.Int("ib", c.IB);
  j.Int("ie", c.IE);
  j.Int("pe", c.PE);
  j.Int("pd", c.PD);
  j.Int("tm", c.TM);
  j.Int("f", c.F);
  j.Array("regs", c.R);
  j.Bool("halted", c.Halted);
  j.Int("in_service", c.InService);
  j.Int("slow_shift", c.SlowShift);
  j.Int("code_bank", c.CodeBank);
  j.Int("input_lines", c.InputLines);
  j.Int("steps", static_cast<long long>(report.steps));
  j.Int("cycles", static_cast<long long>(report.cycles));
  j.Array("io_write", m.port.IoWrite);
  j.Array("io_read", m.port.IoRead);
  j.Int("strobe_latch", StrobeLatch(m));
  j.Int("lcd_control", m.lcd.LcdControl);
  j.Bool("display_on", m.lcd.DisplayOn);
  j.Int("glyph_width", m.lcd.GlyphWidth);
  j.Int("cursor_mode", m.lcd.CursorMode);
  j.Int("lcd_timer_period", m.lcd.LcdTimerPeriod);
  std::string screen;
  screen.reserve(m.lcd.screen.size());
  // One hex digit per screen byte from its low four bits, e.g. 0x13 gives '3', so the string is as
  // long as the buffer.
  for (std::uint8_t n : m.lcd.screen) screen += "0123456789ABCDEF"[n & 0x0F];
  j.String("screen", screen);
  j.Int("bit_time", m.port.BitTime);
  j.Int("frame_bits", m.port.FrameBits);
  j.Int("char_delay", m.line.CharDelay);
  j.Int("ticks", static_cast<long long>(report.ticks));
  j.String("stop", report.stop);
  // Raw writes report.stopReason without quotes, so that text has to be JSON already.
  j.Raw("stop_reason", report.stopReason);
  return j.Finish();
}

}  // namespace kelvo::cli
