// zirna-cli dis: disassembles the loaded machine's memory as the debugger's
// Disassembly panel shows it, one instruction per line.
#include <iostream>
#include <memory>
#include <string>

#include "zirna/cli/commands.h"
#include "zirna/cli/debug_cli.h"
#include "zirna/debug/Pdp11dis.h"

namespace zirna::cli {
namespace {

constexpr std::string_view kCommand = "dis";
// Used when no COUNT is given.
constexpr std::uint64_t kDefaultCount = 16;
constexpr std::uint64_t kMaxCount = 0x8000;  // every word of the address space
constexpr std::size_t kMnemonicWidth = 6;     // the longest name with its "b"

constexpr char kHelp[] = R"help(Usage: zirna-cli dis [--dir DIR] [--radix N] ADDRESS [COUNT]

Loads the machine from the files in DIR as "zirna-cli run" does ("zirna.ini",
"rom.bin", "ram.bin"; warnings on standard error), resets it, and
disassembles COUNT instructions (default 16) from ADDRESS, reading memory
exactly as the processor would (I/O words included; unmapped words read 0).

Each line shows the address, ":", the instruction's words, the mnemonic and
the operands, all numbers in the debugger's radix, as the debugger window
shows them. The listing stops at the end of the address space.

Options:
  --dir DIR     folder of the machine's files (default: current folder)
  --radix N     radix of every number, 8 to 16 (default: "zirna.ini" section
                "Debugger" key "Radix", else 16)
  -h, --help    show this text

ADDRESS is read in the radix (or in hexadecimal after "0x"); an odd address
is rounded down. COUNT is decimal, 1 to 32768.

Exit status: 0 done, 2 bad usage.
)help";

// Blanks are added only up to width. Longer text is kept whole, so a long mnemonic pushes its
// operands right rather than being cut.
std::string PadRight(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// Builds "address: w1 w2 w3  mnemonic operands". Word slots past line.count are filled with
// WordDigits blanks, so the mnemonic column lines up whether the instruction has one word or
// kPdpMaxWords.
std::string FormatLine(const Numbers& numbers, const PdpLine& line) {
  std::string text = FormatWord(numbers, line.address, '0') + ":";
  for (int i = 0; i < kPdpMaxWords; ++i) {
    text += ' ';
    text += i < line.count ? FormatWord(numbers, line.words[static_cast<std::size_t>(i)], '0')
                           : std::string(static_cast<std::size_t>(numbers.WordDigits), ' ');
  }
  text += "  " + PadRight(line.mnemonic, kMnemonicWidth) + line.operands;
  while (text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

int DisCommand(const Args& args) {
  DebugArgs a;
  if (const auto done = ParseDebugArgs(args, kCommand, kHelp, false, a)) return *done;
  if (a.positional.empty()) return UsageError(kCommand, "ADDRESS is missing");
  // Only ADDRESS and an optional COUNT are taken.
  if (a.positional.size() > 2) return UsageError(kCommand, "unexpected argument '" + std::string(a.positional[2]) + "'");
  const auto address = ParseDebugAddress(a.positional[0], a.radix);
  if (!address)
    return UsageError(kCommand, "bad address '" + std::string(a.positional[0]) + "' in radix " + std::to_string(a.radix));
  std::uint64_t count = kDefaultCount;
  if (a.positional.size() == 2) {
    const auto n = ParseNumber(a.positional[1], kMaxCount);
    // ParseNumber already refuses counts above kMaxCount, 32768; a count of 0 is refused here.
    if (!n || *n == 0) return UsageError(kCommand, "bad count '" + std::string(a.positional[1]) + "'");
    count = *n;
  }

  // Every argument is checked before the folder, so a bad command line is reported without
  // touching any file.
  if (const auto missing = MissingDataFolder(kCommand, a.dir)) return *missing;
  auto m = std::make_unique<Machine>();
  Settings settings;
  // The returned load result is not needed here; its warnings and notices are already on standard
  // error.
  LoadFromDir(*m, settings, a.dir);
  PowerOn(*m);

  const Numbers numbers = MakeNumbers(a.radix);
  // An odd ADDRESS is rounded down, so 0x1001 starts at 0x1000. next is 32 bits wide, so going
  // past 0xFFFF ends the loop instead of wrapping to 0.
  std::uint32_t next = *address & 0xFFFEu;
  for (std::uint64_t i = 0; i < count && next <= 0xFFFF; ++i) {
    const PdpLine line = PdpDisassemble(numbers, *m, static_cast<std::uint16_t>(next));
    std::cout << FormatLine(numbers, line) << "\n";
    // Moves on by the instruction's words, 2 bytes each. A three-word instruction at 0xFFFA brings
    // next to 0x10000, which ends the listing even when COUNT is not reached.
    next += 2u * static_cast<std::uint32_t>(line.count);
  }
  return kExitOk;
}

}  // namespace zirna::cli
