// Text typed into a machine as key presses, the same way for both emulators:
// each character becomes one or more keys of the machine's keyboard (the
// machine's own table says which, including a shift or mode key where its
// keyboard needs one), each key held for a while and released for a while
// (longer after Enter), all timed in milliseconds of machine time so that
// the firmware sees the same pace at any speed of the host. No Qt.
//
// The front ends feed every press and release to the machine's PressKey and
// ReleaseKey with KeySource::Text, so a typed key raises the key interrupt
// (where the machine has one) exactly as a real press does.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/ini.h"

namespace common {

// One key of a character's sequence. mode is what the machine adds to the
// press beside the key itself (Zirna: its shift flag); 0 for nothing.
struct TypedKey {
  std::uint8_t key = 0;
  std::uint8_t mode = 0;
  friend bool operator==(const TypedKey&, const TypedKey&) = default;
};

// The keys that type one character, pressed and released one after another.
inline constexpr std::size_t kMaxTypedKeys = 3;
struct CharKeys {
  std::array<TypedKey, kMaxTypedKeys> keys{};
  std::uint8_t count = 0;
  friend bool operator==(const CharKeys&, const CharKeys&) = default;
};

constexpr CharKeys OneKey(int key, int mode = 0) {
  return {{{{static_cast<std::uint8_t>(key), static_cast<std::uint8_t>(mode)}}}, 1};
}

// A machine's table: the keys of a character, or nothing when the machine
// cannot type it. Line ends reach it as '\n'.
using CharTable = std::function<std::optional<CharKeys>(char32_t)>;

// How long a typed key is held and released, in milliseconds of machine
// time; after the release of a line end's last key the pause is enterMs.
struct TypingTimes {
  int holdMs = 50;
  int releaseMs = 50;
  int enterMs = 300;
  friend bool operator==(const TypingTimes&, const TypingTimes&) = default;
};

// The settings of section "Typing" of the machine's INI file: "KeyHold",
// "KeyRelease" and "EnterPause" (milliseconds of machine time, 1 to 10000;
// anything else gives the default with a notice).
inline constexpr char kTypingSection[] = "Typing";
TypingTimes ReadTypingTimes(const IniFile& ini, const TypingTimes& defaults, std::vector<std::string>* notices);

// One press or release, due at atMs after the start. done is the number of
// characters typed once it has happened.
struct TypingEvent {
  std::int64_t atMs = 0;
  TypedKey key;
  bool press = false;
  std::uint32_t done = 0;
};

struct TypingPlan {
  std::vector<TypingEvent> events;
  std::int64_t endMs = 0;     // the pause after the last release is over
  std::size_t characters = 0; // characters to type (a line end counts once)
  std::u32string skipped;     // characters the machine cannot type, each once, in order of appearance
  std::size_t skippedCount = 0;
};

// The events that type text: "\r\n", "\r" and "\n" each become one '\n';
// characters the table has no keys for are left out and counted.
TypingPlan PlanTyping(std::u32string_view text, const CharTable& table, const TypingTimes& times);

// "2 characters cannot be typed and were skipped: # &" (control characters
// and blanks shown as U+XXXX); empty when none was skipped.
std::string SkippedNotice(const TypingPlan& plan);

// UTF-8 to characters and back; a byte that does not belong to a valid
// sequence becomes U+FFFD (which no machine types).
std::u32string DecodeUtf8(std::string_view text);
std::string EncodeUtf8(std::u32string_view text);

// The text of --type: "\n" stands for a line end and "\\" for a backslash;
// any other backslash stays as it is.
std::string UnescapeTypeText(std::string_view text);

// TEXT@WHEN of --type and FILE@WHEN of --type-file: splits at the last '@'
// and reads WHEN (decimal, or hexadecimal after 0x); nothing on a bad WHEN
// or without '@'.
struct TypeRequest {
  std::string text;  // the text (or the file's name)
  std::uint64_t when = 0;
};
std::optional<TypeRequest> ParseTypeRequest(std::string_view arg, bool ampH = false);

// The command-line tools' --type TEXT@WHEN (with the escapes above) and
// --type-file FILE@WHEN, WHEN in the tool's own unit (Kelvo's ticks, Zirna's
// steps).
struct TypeSource {
  std::string text;  // the text, or the file's name
  bool file = false;
  std::uint64_t when = 0;
};
// Adds the value of option ("--type" or "--type-file"); the usage error
// otherwise. ampH: WHEN may be written &H... as well.
std::optional<std::string> AddTypeOption(std::string_view option, std::string_view value, bool ampH,
                                         std::vector<TypeSource>& sources);

// Plays a plan: Poll applies every event due by the machine time nowMs.
class Typist {
 public:
  // Starts typing plan at machine time nowMs, after cancelling what is being typed.
  template <class Apply>
  void Start(TypingPlan plan, std::int64_t nowMs, Apply&& apply) {
    Cancel(apply);
    plan_ = std::move(plan);
    start_ = nowMs;
    next_ = 0;
    done_ = 0;
    active_ = !plan_.events.empty();
  }

  // apply(TypedKey, bool press) for each event due at or before nowMs.
  template <class Apply>
  void Poll(std::int64_t nowMs, Apply&& apply) {
    if (!active_) return;
    while (next_ < plan_.events.size() && start_ + plan_.events[next_].atMs <= nowMs) {
      const TypingEvent& e = plan_.events[next_++];
      held_ = e.press ? std::optional<TypedKey>(e.key) : std::nullopt;
      apply(e.key, e.press);
      done_ = e.done;
    }
    if (next_ == plan_.events.size() && start_ + plan_.endMs <= nowMs) active_ = false;
  }

  // Stops at once: a held key is released, the rest dropped.
  template <class Apply>
  void Cancel(Apply&& apply) {
    if (held_) apply(*held_, false);
    held_.reset();
    active_ = false;
    next_ = plan_.events.size();
  }

  bool Active() const { return active_; }
  std::size_t Done() const { return done_; }
  std::size_t Total() const { return plan_.characters; }
  // The machine time at which the typing is over.
  std::int64_t EndMs() const { return start_ + plan_.endMs; }

 private:
  TypingPlan plan_;
  std::int64_t start_ = 0;
  std::size_t next_ = 0;
  std::size_t done_ = 0;
  std::optional<TypedKey> held_;
  bool active_ = false;
};

// Texts typed one after another, each starting at its WHEN (or once the
// one before it is typed). now is in the front end's unit, nowMs the
// machine time.
class TypeSchedule {
 public:
  void Add(std::uint64_t when, TypingPlan plan);

  template <class Apply>
  void Poll(std::uint64_t now, std::int64_t nowMs, Apply&& apply) {
    typist_.Poll(nowMs, apply);
    while (!typist_.Active() && next_ < items_.size() && items_[next_].when <= now) {
      typist_.Start(std::move(items_[next_++].plan), nowMs, apply);
      typist_.Poll(nowMs, apply);
    }
  }
  // Every text is typed (or there was none).
  bool Done() const { return next_ == items_.size() && !typist_.Active(); }
  bool Empty() const { return items_.empty(); }

 private:
  struct Item {
    std::uint64_t when;
    TypingPlan plan;
  };
  std::vector<Item> items_;
  std::size_t next_ = 0;
  Typist typist_;
};

// Reads the files of sources, plans every text with table and adds it to
// schedule; the notices of skipped characters and the files that could not
// be read go to messages. False when a file could not be read.
bool ScheduleTyping(const std::vector<TypeSource>& sources, const CharTable& table, const TypingTimes& times,
                    TypeSchedule& schedule, std::vector<std::string>& messages);

// Texts shorter than this type without a progress display.
inline constexpr std::size_t kTypingProgressFrom = 40;

}  // namespace common
