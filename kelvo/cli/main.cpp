// kelvo-cli: the headless front end of the Kelvo machine. It dispatches to
// one function per subcommand; to add a subcommand, add its line to
// kCommands.
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "common/cli.h"
#include "kelvo/cli/commands.h"
#include "kelvo/cli/dis_asm_commands.h"

namespace {

// One row of the dispatch table: the word typed after kelvo-cli, the function that receives the
// remaining arguments and returns the exit status, and the summary PrintUsage shows.
struct Command {
  const char* name;
  int (*run)(const std::vector<std::string>& args);
  const char* summary;
};

constexpr Command kCommands[] = {
    {"run", kelvo::cli::RunCommand, "load the machine's files and run it headless"},
    {"dis", kelvo::cli::DisCommand, "disassemble instructions of the loaded machine"},
    {"asm", kelvo::cli::AsmCommand, "assemble one line of HD61700 code"},
};

void PrintUsage(std::ostream& out) {
  out << "usage: kelvo-cli COMMAND [OPTIONS]\n"
         "The Kelvo pocket computer without a window.\n\n"
         "Commands:\n";
  // Each name is padded to six columns so the summaries line up, e.g. "run" gets three spaces.
  for (const Command& c : kCommands) out << "  " << c.name << std::string(6 - std::strlen(c.name), ' ') << c.summary << "\n";
  out << "\n'kelvo-cli COMMAND --help' describes a command's options.\n";
}

}  // namespace

int main(int argc, char** argv) {
  // A version request is answered before any other argument is looked at.
  if (common::cli::AnswerVersion("kelvo-cli", argc, argv)) return 0;
  // With no command the usage goes to standard error and the status is 2, as for bad usage.
  if (argc < 2) {
    PrintUsage(std::cerr);
    return 2;
  }
  const std::string name = argv[1];
  if (name == "--help" || name == "-h" || name == "help") {
    PrintUsage(std::cout);
    return 0;
  }
  for (const Command& c : kCommands) {
    // Only argv[2] onward is passed, so each subcommand sees just its own arguments.
    if (name == c.name) return c.run(std::vector<std::string>(argv + 2, argv + argc));
  }
  std::cerr << "kelvo-cli: unknown command '" << name << "'\n";
  PrintUsage(std::cerr);
  return 2;
}
