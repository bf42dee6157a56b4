// zirna-cli SUBCOMMAND [options]: headless front end of the Zirna machine.
#include <iostream>
#include <string_view>

#include "common/cli.h"
#include "zirna/cli/commands.h"

namespace {

using zirna::cli::Args;

// One row of kSubcommands: the name typed after "zirna-cli", the function that runs it and the
// line PrintUsage shows for it.
struct Subcommand {
  std::string_view name;
  int (*run)(const Args& args);
  std::string_view summary;
};

// One line per subcommand.
constexpr Subcommand kSubcommands[] = {
    {"run", zirna::cli::RunCommand, "run the machine headless, print its state, save its RAM"},
    {"dis", zirna::cli::DisCommand, "disassemble the loaded machine's memory"},
    {"asm", zirna::cli::AsmCommand, "assemble one line as the debugger does"},
};

// Walks kSubcommands, so adding a row there both lists a subcommand and lets main dispatch it.
void PrintUsage(std::ostream& out) {
  out << "Usage: zirna-cli SUBCOMMAND [options]\n\nSubcommands:\n";
  for (const Subcommand& s : kSubcommands) out << "  " << s.name << "  " << s.summary << "\n";
  out << "\n'zirna-cli SUBCOMMAND --help' describes each one.\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (common::cli::AnswerVersion("zirna-cli", argc, argv)) return 0;
  // A missing subcommand is bad usage, so the list goes to standard error with status 2. Help that
  // is asked for goes to standard output with status 0.
  if (argc < 2) {
    PrintUsage(std::cerr);
    return zirna::cli::kExitUsage;
  }
  const std::string_view name = argv[1];
  if (name == "--help" || name == "-h" || name == "help") {
    PrintUsage(std::cout);
    return zirna::cli::kExitOk;
  }
  for (const Subcommand& s : kSubcommands) {
    // The subcommand gets only the arguments after its own name, as views into argv, which stay
    // valid for the whole process.
    if (s.name == name) return s.run(Args(argv + 2, argv + argc));
  }
  std::cerr << "zirna-cli: unknown subcommand '" << name << "'\n";
  PrintUsage(std::cerr);
  return zirna::cli::kExitUsage;
}
