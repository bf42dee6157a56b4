/*
 * Turns text into timed key press and release events and queues them by time. AddTypeOption
 * collects sources from options, and ScheduleTyping reads and decodes each one. PlanTyping maps
 * each character through the key table and the configured times, and TypeSchedule::Add inserts the
 * resulting plan in order. Characters with no keys are counted and reported through SkippedNotice
 * rather than stopping the plan.
 */
#include "common/typing.h"

#include <cstdio>

#include "common/cli.h"
#include "common/file_io.h"

namespace common {

TypingTimes ReadTypingTimes(const IniFile& ini, const TypingTimes& defaults, std::vector<std::string>* notices) {
  constexpr int kMax = 10000;
  TypingTimes t;
  // Each time is read with the value in defaults as its default and 1..10000 as its range; any
  // problems go to notices.
  t.holdMs = IniReadSetting(ini, {kTypingSection, "KeyHold", defaults.holdMs, 1, kMax}, notices);
  t.releaseMs = IniReadSetting(ini, {kTypingSection, "KeyRelease", defaults.releaseMs, 1, kMax}, notices);
  t.enterMs = IniReadSetting(ini, {kTypingSection, "EnterPause", defaults.enterMs, 1, kMax}, notices);
  return t;
}

TypingPlan PlanTyping(std::u32string_view text, const CharTable& table, const TypingTimes& times) {
  TypingPlan plan;
  std::int64_t at = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    // A lone CR and a CRLF pair each become one newline, so one line ending types one Enter.
    if (c == U'\r') {
      if (i + 1 < text.size() && text[i + 1] == U'\n') ++i;
      c = U'\n';
    }
    const std::optional<CharKeys> keys = table(c);
    // An unmappable character adds no events and no time. skippedCount counts every occurrence,
    // while skipped keeps each distinct character once.
    if (!keys || keys->count == 0) {
      ++plan.skippedCount;
      if (plan.skipped.find(c) == std::u32string::npos) plan.skipped += c;
      continue;
    }
    // The last field counts finished characters: a press carries the count before this character,
    // and a release carries the count including it.
    const auto done = static_cast<std::uint32_t>(plan.characters + 1);
    for (std::size_t k = 0; k < keys->count; ++k) {
      plan.events.push_back({at, keys->keys[k], true, done - 1});
      at += times.holdMs;
      plan.events.push_back({at, keys->keys[k], false, done});
      // For example, with hold 50, release 30 and enter 200, "a\n" gives: a down at 0 and up at
      // 50, then Enter down at 80 and up at 130. endMs is 330, because the last key of a newline
      // is followed by the Enter pause.
      at += (c == U'\n' && k + 1 == keys->count) ? times.enterMs : times.releaseMs;
    }
    ++plan.characters;
  }
  plan.endMs = at;
  return plan;
}

std::string SkippedNotice(const TypingPlan& plan) {
  if (plan.skippedCount == 0) return {};
  std::string shown;
  for (const char32_t c : plan.skipped) {
    if (!shown.empty()) shown += ' ';
    // Control characters, space, DEL and U+FFFD (which DecodeUtf8 puts in place of bad bytes) are
    // shown as codes such as U+0009.
    if (c <= U' ' || c == 0x7F || c == 0xFFFD) {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
      shown += code;
    } else {
      shown += EncodeUtf8(std::u32string_view(&c, 1));
    }
  }
  // For example, three skipped occurrences of two distinct characters give "3 characters cannot be
  // typed and were skipped: é U+0009".
  return std::to_string(plan.skippedCount) + (plan.skippedCount == 1 ? " character cannot" : " characters cannot") +
         " be typed and " + (plan.skippedCount == 1 ? "was" : "were") + " skipped: " + shown;
}

std::u32string DecodeUtf8(std::string_view text) {
  std::u32string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    // extra is the number of continuation bytes that the lead byte announces. A stray continuation
    // byte, or a lead of 0xF8 or above, gives -1.
    int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    bool ok = extra >= 0 && i + static_cast<std::size_t>(extra) < text.size();
    for (int k = 1; ok && k <= extra; ++k) {
      const auto n = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      if ((n & 0xC0) != 0x80) ok = false;
      else c = (c << 6) | (n & 0x3F);
    }
    // Overlong forms, surrogates and values beyond U+10FFFF are not characters.
    static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    // For example, C3 A9 decodes to 0xE9, which is at least 0x80 and is kept.
    if (ok && (c < kLeast[static_cast<std::size_t>(extra)] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)) ok = false;
    // A bad sequence yields one U+FFFD and advances a single byte, so the following bytes are
    // tried again as leads; C0 80 therefore gives two U+FFFD.
    if (!ok) {
      out += char32_t{0xFFFD};
      ++i;
      continue;
    }
    out += c;
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

std::string EncodeUtf8(std::u32string_view text) {
  std::string out;
  for (const char32_t c : text) {
    // Each code point gets as many bytes as its size needs, with the last branch taking everything
    // from 0x10000 up.
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string UnescapeTypeText(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == '\\')) {
      out += text[i + 1] == 'n' ? '\n' : '\\';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::optional<TypeRequest> ParseTypeRequest(std::string_view arg, bool ampH) {
  // The time follows the last @, so the text itself may contain @. ampH decides whether &H hex is
  // accepted.
  const std::size_t at = arg.rfind('@');
  if (at == std::string_view::npos) return std::nullopt;
  const std::optional<std::uint64_t> when = cli::ParseNumber(arg.substr(at + 1), UINT64_MAX / 4, ampH);
  if (!when) return std::nullopt;
  return TypeRequest{std::string(arg.substr(0, at)), *when};
}

std::optional<std::string> AddTypeOption(std::string_view option, std::string_view value, bool ampH,
                                         std::vector<TypeSource>& sources) {
  const bool file = option == "--type-file";
  const std::optional<TypeRequest> r = ParseTypeRequest(value, ampH);
  // A file source needs a non-empty name, while text may be empty. Only text is unescaped; a file
  // path never is.
  if (!r || (file && r->text.empty()))
    return "bad value '" + std::string(value) + "' for " + std::string(option) + (file ? " (FILE@WHEN)" : " (TEXT@WHEN)");
  sources.push_back({file ? r->text : UnescapeTypeText(r->text), file, r->when});
  return std::nullopt;
}

bool ScheduleTyping(const std::vector<TypeSource>& sources, const CharTable& table, const TypingTimes& times,
                    TypeSchedule& schedule, std::vector<std::string>& messages) {
  constexpr std::size_t kMaxTypedFile = std::size_t{16} << 20;
  bool ok = true;
  for (const TypeSource& s : sources) {
    std::string text = s.text;
    if (s.file) {
      const auto bytes = ReadFileBytes(s.text, kMaxTypedFile);
      // An unreadable file is reported and skipped. The other sources are still planned, and the
      // result becomes false.
      if (!bytes) {
        messages.push_back("cannot read " + s.text);
        ok = false;
        continue;
      }
      text.assign(bytes->begin(), bytes->end());
    }
    TypingPlan plan = PlanTyping(DecodeUtf8(text), table, times);
    if (const std::string notice = SkippedNotice(plan); !notice.empty())
      messages.push_back((s.file ? s.text + ": " : std::string()) + notice);
    schedule.Add(s.when, std::move(plan));
  }
  return ok;
}

void TypeSchedule::Add(std::uint64_t when, TypingPlan plan) {
  auto pos = items_.end();
  while (pos != items_.begin() + static_cast<std::ptrdiff_t>(next_) && (pos - 1)->when > when) --pos;
  items_.insert(pos, {when, std::move(plan)});
}

}  // namespace common
