// kelvo-cli dis: disassembles instructions of the loaded machine.
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "kelvo/cli/dis_asm_commands.h"
#include "kelvo/debug/Dis.h"
#include "kelvo/core/Machine.h"

namespace kelvo::cli {
namespace {

// Printed as is for -h, and handed to UsageError with every usage error of dis; its address range
// is the 0x3FFFF limit that DisCommand parses against.
constexpr const char* kDisUsage =
    "usage: kelvo-cli dis [--dir DIR] ADDRESS [COUNT]\n"
    "Disassembles COUNT instructions (default 16) from the linear ADDRESS\n"
    "(0 to 0x3FFFF; 0x or &H for hexadecimal) of the machine whose files are\n"
    "in DIR (default: the current folder). Each line: the address (five\n"
    "hexadecimal digits), the instruction bytes (fillers of the 16-bit region\n"
    "included), the mnemonic and the operands.\n";

int DisUsage(const std::string& message) { return common::cli::UsageError("kelvo-cli dis", message, kDisUsage); }

}  // namespace

int DisCommand(const std::vector<std::string>& args) {
  std::filesystem::path dir = ".";
  std::vector<std::string> positional;
  using common::cli::OptionDef;
  // "-h" is registered with "--help" as its other spelling, so both reach the a.name == "-h"
  // branch; --dir is the only other option, so the final else branch always handles --dir.
  common::cli::ArgReader reader(args, {{"-h", OptionDef::kFlag, "--help"}, {"--dir", OptionDef::kValue}});
  while (!reader.Done()) {
    const common::cli::Arg a = reader.Next();
    if (a.kind == common::cli::Arg::kError) return DisUsage(a.text);
    if (a.kind == common::cli::Arg::kPlain) {
      positional.push_back(a.text);
    } else if (a.name == "-h") {
      std::cout << kDisUsage;
      return 0;
    } else {
      dir = *a.value;
    }
  }
  unsigned long address = 0, count = 16;
  // Zero or more than two positional arguments is a usage error, checked before any number is
  // parsed.
  if (positional.empty() || positional.size() > 2) return DisUsage("expected ADDRESS [COUNT]");
  if (!ParseCliNumber(positional[0], 0x3FFFF, address)) return DisUsage("bad address " + positional[0]);
  // ParseCliNumber accepts 0, so a count of 0 is refused separately; the count range is therefore
  // 1 to 65536.
  if (positional.size() == 2 && (!ParseCliNumber(positional[1], 65536, count) || count == 0))
    return DisUsage("bad count " + positional[1]);
  if (!std::filesystem::is_directory(dir)) return DisUsage("no folder " + dir.string());

  auto m = std::make_unique<Machine>();
  std::vector<std::string> notices;
  // Load warnings and then notices go to standard error, so standard output carries only the
  // listing.
  for (const std::string& warning : MachineLoadFiles(*m, dir, &notices)) std::cerr << warning << "\n";
  for (const std::string& notice : notices) std::cerr << notice << "\n";
  m->cpu.IB = 0;  // no common area: the address names its bank directly

  // The linear address splits into a bank in the bits above 16 and a 16-bit offset, e.g. 0x2ABCD
  // gives bank 2 and pc 0xABCD.
  const auto bank = static_cast<std::uint8_t>(address >> 16);
  auto pc = static_cast<std::uint16_t>(address);
  for (unsigned long n = 0; n < count; ++n) {
    const DisLine d = DisassembleAt(*m, bank, pc);
    char head[16];
    // Shifting the bank back above pc rebuilds the linear address, printed as five hex digits,
    // e.g. "2ABCD:".
    std::snprintf(head, sizeof head, "%05X:", (static_cast<unsigned>(bank) << 16) | pc);
    std::string bytes;
    // At most four bytes are shown at three characters each, so the field is at most 12 wide and
    // resize pads it to 13, keeping the mnemonic column aligned.
    for (int k = 0; k < d.byteCount && k < 4; ++k) {
      char b[4];
      std::snprintf(b, sizeof b, " %02X", d.bytes[k]);
      bytes += b;
    }
    bytes.resize(13, ' ');
    std::string text = d.mnemonic;
    // The mnemonic is padded to six columns before the operands, e.g. "LD" gets four spaces; a
    // mnemonic of six or more characters gets one.
    if (!d.operands.empty()) text += std::string(text.size() < 6 ? 6 - text.size() : 1, ' ') + d.operands;
    std::cout << head << bytes << "  " << text << "\n";
    // pc moves on to the next instruction while bank stays fixed for the whole listing.
    pc = d.next;
  }
  return 0;
}

}  // namespace kelvo::cli
