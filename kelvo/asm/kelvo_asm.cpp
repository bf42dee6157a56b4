// kelvo-asm: assembles an HD61700 source file into a ROM or RAM image.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/asm_driver.h"
#include "common/cli.h"
#include "common/debugger.h"
#include "common/file_io.h"
#include "kelvo/asm/AsmFile.h"

namespace {

// The help text, printed to standard output on -h and passed to UsageError on bad usage.
constexpr const char* kUsage =
    "usage: kelvo-asm SOURCE -o IMAGE [--base OFFSET] [--size BYTES] [--list [FILE]]\n"
    "\n"
    "Assembles an HD61700 source file into a binary image.\n"
    "  -o, --output IMAGE  the image file to write (only when the source has no\n"
    "                  errors), and beside it IMAGE with the extension \".sym\":\n"
    "                  its labels (name, address, bank) for the debugger\n"
    "  --base OFFSET   file offset of the image's first byte (default 0)\n"
    "  --size BYTES    size of the image; unused bytes are 0xFF (default: up to\n"
    "                  the last byte assembled)\n"
    "  --list [FILE]   also write a listing (address, bytes, source) to FILE;\n"
    "                  - or no FILE for standard output\n"
    "  -h, --help      show this text\n"
    "\n"
    "Numbers: decimal, &H1F (also 0x1F on the command line). Bytes land at the\n"
    "file offset their address has in the machine's image files: \"org 0\" in\n"
    "the 16-bit region for rom0.bin (--size 6144), \"org &HC00\" and \"org\n"
    "&H20000\" for rom1.bin (--size 131072), \"org &H16000\" for ram0.bin.\n"
    "Labels (\"name:\"), \"NAME equ VALUE\" and expressions (\"table+2\") stand\n"
    "wherever numbers do; \"db\", \"dw\" and \"even\" place data. Exit status: 0\n"
    "written, 1 errors in the source or the image not written, 2 bad usage.\n";

// Only the first hundred diagnostics are printed; any others are counted in one closing line.
constexpr std::size_t kMaxErrorsShown = 100;

// Bad usage ends the program with status 2, as the help text states and the tool test checks.
int Usage(const std::string& message) { return common::cli::UsageError("kelvo-asm", message, kUsage); }

// "-" means standard output. The result is the stream's state after writing, so a failed open or a
// failed write gives false.
bool WriteListing(const std::string& file, const std::string& listing) {
  if (file == "-") return static_cast<bool>(std::cout << listing);
  return static_cast<bool>(std::ofstream(file, std::ios::binary) << listing);
}

}  // namespace

// Parses the options, reads the whole source and assembles it. It then writes the listing if
// asked, and writes the image and its symbol file only when the source had no errors.
int main(int argc, char** argv) {
  if (common::cli::AnswerVersion("kelvo-asm", argc, argv)) return 0;
  using common::cli::OptionDef;
  // ArgReader reports each option by its first name, which is why the checks below compare against
  // "-h" and "-o" and never against "--help" or "--output".
  common::cli::ArgReader reader({argv + 1, argv + argc}, {{"-h", OptionDef::kFlag, "--help"},
                                                          {"-o", OptionDef::kValue, "--output"},
                                                          {"--base", OptionDef::kValue},
                                                          {"--size", OptionDef::kValue},
                                                          {"--list", OptionDef::kOptionalValue}});
  std::string source, output;
  std::optional<std::string> listFile;
  kelvo::AsmImageOptions options;
  while (!reader.Done()) {
    const common::cli::Arg a = reader.Next();
    if (a.kind == common::cli::Arg::kError) return Usage(a.text);
    if (a.kind == common::cli::Arg::kPlain) {
      // Exactly one plain argument, the source file, is allowed.
      if (!source.empty()) return Usage("more than one source file");
      source = a.text;
    } else if (a.name == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (a.name == "-o") {
      output = *a.value;
    } else if (a.name == "--list") {
      // A --list given without a value writes the listing to standard output.
      listFile = a.value.value_or("-");
    } else {
      // Only --base and --size can reach this branch. Both are parsed by ParseCliNumber up to
      // 0xFFFFFFF, which accepts forms such as 0x20000 as the run test uses.
      unsigned long n = 0;
      if (!common::cli::ParseCliNumber(*a.value, 0xFFFFFFF, n)) return Usage(std::string(a.name) + " needs a number");
      (a.name == "--base" ? options.base : options.size) = static_cast<std::uint32_t>(n);
    }
  }
  if (source.empty()) return Usage("no source file");
  if (output.empty()) return Usage("no output file (-o IMAGE)");
  // An image size over 16 MB is refused before anything is read or assembled.
  if (options.size && *options.size > 16u * 1024 * 1024) return Usage("--size is larger than 16 MB");

  // The file is read whole into one string, which AssembleSource and the diagnostic printing below
  // both use.
  std::ifstream in(source, std::ios::binary);
  if (!in) {
    std::cerr << "kelvo-asm: cannot read " << source << "\n";
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  const std::string src = text.str();

  // The source path given on the command line is the file name that every diagnostic shows.
  const kelvo::AsmFileResult r = kelvo::AssembleSource(src, source, options);
  // The listing is written before the error check, so a source with errors still gets one; failing
  // to write it only warns and leaves the exit status alone.
  if (listFile && !WriteListing(*listFile, kelvo::FormatListing(r)))
    std::cerr << "kelvo-asm: cannot write " << *listFile << "\n";
  if (!r.errors.empty()) {
    // Diagnostics are printed with the source lines so that each can quote its line and put a
    // caret under the column.
    const std::vector<std::string_view> lines = common::asmdriver::SourceLines(src);
    for (std::size_t k = 0; k < r.errors.size() && k < kMaxErrorsShown; ++k) {
      const kelvo::AsmDiagnostic& e = r.errors[k];
      std::cerr << common::asmdriver::FormatDiagnostic({e.line, e.column, e.message}, e.file, lines);
    }
    if (r.errors.size() > kMaxErrorsShown) std::cerr << "... and " << r.errors.size() - kMaxErrorsShown << " more errors\n";
    // On errors neither the image nor the symbol file is written, and the status is 1.
    std::cerr << r.errors.size() << " error(s); " << output << " not written\n";
    return 1;
  }
  if (const common::SaveResult saved = common::SaveFile(output, r.image); !saved.ok()) {
    std::cerr << "kelvo-asm: cannot write " << output << ": " << saved.reason << "\n";
    return 1;
  }
  // The labels beside the image, for the debugger.
  std::vector<common::SymbolEntry> labels;
  // Only labels go into the symbol file; equ names are left out.
  for (const kelvo::AsmSymbolEntry& e : r.symbols)
    if (e.label) labels.push_back({e.name, e.value, static_cast<int>(e.bank)});
  // The symbol file sits beside the image with the extension ".sym", as the help text describes.
  const std::string symFile = common::SymbolFilePath(output);
  // The symbol file's header names the image by its file name alone, without directories, and the
  // image bytes are passed along with it.
  const std::string symText =
      common::FormatSymbolFile(labels, std::filesystem::path(output).filename().string(), r.image);
  if (const common::SaveResult saved = common::SaveFile(
          symFile, std::span(reinterpret_cast<const std::uint8_t*>(symText.data()), symText.size()));
      !saved.ok()) {
    // A failed symbol file write still gives status 1, even though the image has already been
    // saved.
    std::cerr << "kelvo-asm: cannot write " << symFile << ": " << saved.reason << "\n";
    return 1;
  }
  return 0;
}
