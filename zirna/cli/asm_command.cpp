// zirna-cli asm: assembles one line as the debugger's line assembler does
// and prints the words, or where the line stopped being understood.
#include <iostream>
#include <string>

#include "zirna/cli/commands.h"
#include "zirna/cli/debug_cli.h"
#include "zirna/debug/Pdp11dis.h"

namespace zirna::cli {
namespace {

// Used in usage errors and passed to ParseDebugArgs, so messages read "zirna-cli asm: ...".
constexpr std::string_view kCommand = "asm";

constexpr char kHelp[] = R"help(Usage: zirna-cli asm [--org ADDRESS] [--radix N] [--dir DIR] LINE

Assembles one line of PDP-11 assembly as the debugger window's line
assembler does and prints its one to three words in the radix. The notation
is the one "zirna-cli dis" prints: numbers in the radix without prefix,
"#n" immediate, "@#n" absolute, "n" relative to the origin, "n(rN)",
"(rN)", "(rN)+", "-(rN)", "@" for deferred modes, registers r0-r5, sp, pc
(also r6, r7), branch and sob targets as addresses. There are no labels,
expressions or comments. Only the first 64 characters of the line count.

A rejected line is printed with a caret under the character where it
stopped being understood, and its 1-based position.

Options:
  --org ADDRESS  address the words will be stored at (default 0), which
                 relative operands and branch targets are measured from;
                 read in the radix, or in hexadecimal after "0x"
  --radix N      radix of every number, 8 to 16 (default: "zirna.ini"
                 section "Debugger" key "Radix" in DIR, else 16)
  --dir DIR      folder of "zirna.ini" (default: current folder)
  -h, --help     show this text

LINE may be given as several arguments; they are joined with blanks.

Exit status: 0 accepted, 1 rejected, 2 bad usage.
)help";

// The caret line under text: blanks, tabs where the text has tabs.
std::string CaretUnder(std::string_view text, int position) {
  std::string caret;
  // Pads position - 1 characters so the caret lands under the 1-based position. Tabs in the text
  // are copied, so the caret lines up however wide the terminal draws them, and past the end of
  // the text blanks are used. For "\tab" at position 3 the pad is a tab and a blank, and the caret
  // sits under "b".
  for (int i = 0; i + 1 < position; ++i)
    caret += static_cast<std::size_t>(i) < text.size() && text[static_cast<std::size_t>(i)] == '\t' ? '\t' : ' ';
  return caret + "^";
}

}  // namespace

int AsmCommand(const Args& args) {
  DebugArgs a;
  // takesOrg is true, so --org is accepted here, unlike in dis.
  if (const auto done = ParseDebugArgs(args, kCommand, kHelp, true, a)) return *done;
  if (a.positional.empty()) return UsageError(kCommand, "LINE is missing");
  std::uint16_t origin = 0;
  // Without --org the origin stays 0, so relative operands and branch targets are measured from
  // address 0.
  if (a.org) {
    const auto org = ParseDebugAddress(*a.org, a.radix);
    if (!org) return UsageError(kCommand, "bad address '" + std::string(*a.org) + "' in radix " + std::to_string(a.radix));
    origin = *org;
  }
  std::string line;
  // Joins the arguments with one blank each: "mov", "r0,", "r1" become "mov r0, r1".
  for (std::string_view part : a.positional) line += (line.empty() ? "" : " ") + std::string(part);

  const Numbers numbers = MakeNumbers(a.radix);
  PdpAsm out;
  // The result is 0 for an accepted line, else the 1-based position where it stopped, with
  // out.error giving the reason.
  const int position = PdpAsmLine(out, numbers, line, origin);
  // A rejected line goes to standard output with its caret and message, and exits 1 without
  // printing any words.
  if (position != 0) {
    std::cout << line << "\n"
              << CaretUnder(line, position) << "\n"
              << "error at position " << position << ": " << PdpAsmErrorText(out.error) << "\n";
    return kExitFailure;
  }
  // The note is given only for an accepted line and on standard error, so standard output holds
  // nothing but the words.
  if (line.size() > kPdpAsmLineLength)
    std::cerr << "zirna-cli asm: only the first " << kPdpAsmLineLength << " characters were read\n";
  // Prints out.PdpAsmCount words on one line, blank-separated, formatted with the same FormatWord
  // call that the dis listing uses for its words.
  for (int i = 0; i < out.PdpAsmCount; ++i)
    std::cout << (i ? " " : "") << FormatWord(numbers, out.PdpAsmWords[static_cast<std::size_t>(i)], '0');
  std::cout << "\n";
  return kExitOk;
}

}  // namespace zirna::cli
