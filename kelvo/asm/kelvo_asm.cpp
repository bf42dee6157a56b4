// kelvo-asm: assembles an HD61700 source file into a ROM or RAM image.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/file_io.h"
#include "kelvo/asm/AsmFile.h"
#include "common/cli.h"

namespace {

constexpr const char* kUsage =
    "usage: kelvo-asm SOURCE -o IMAGE [--base OFFSET] [--size BYTES] [--list FILE]\n"
    "\n"
    "Assembles an HD61700 source file into a binary image.\n"
    "  -o IMAGE        the image file to write (only when the source has no errors)\n"
    "  --base OFFSET   file offset of the image's first byte (default 0)\n"
    "  --size BYTES    size of the image; unused bytes are 0xFF (default: up to\n"
    "                  the last byte assembled)\n"
    "  --list FILE     also write a listing (address, bytes, source); - for stdout\n"
    "\n"
    "Numbers: decimal, &H1F (also 0x1F on the command line). Bytes land at the\n"
    "file offset their address has in the machine's image files: \"org 0\" in\n"
    "the 16-bit region for rom0.bin (--size 6144), \"org &HC00\" and \"org\n"
    "&H20000\" for rom1.bin (--size 131072), \"org &H16000\" for ram0.bin.\n";

int Usage(const std::string& message) {
  std::cerr << "kelvo-asm: " << message << "\n" << kUsage;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string source, output, listFile;
  kelvo::AsmImageOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](const char* what) -> std::optional<std::string> {
      if (i + 1 >= args.size()) return std::nullopt;
      (void)what;
      return args[++i];
    };
    if (a == "-h" || a == "--help") {
      std::cout << kUsage;
      return 0;
    } else if (a == "-o") {
      auto v = value("-o");
      if (!v) return Usage("-o needs a file name");
      output = *v;
    } else if (a == "--base" || a == "--size") {
      auto v = value(a.c_str());
      unsigned long n = 0;
      if (!v || !common::cli::ParseCliNumber(*v, 0xFFFFFFF, n)) return Usage(a + " needs a number");
      (a == "--base" ? options.base : options.size) = static_cast<std::uint32_t>(n);
    } else if (a == "--list") {
      auto v = value("--list");
      if (!v) return Usage("--list needs a file name");
      listFile = *v;
    } else if (!a.empty() && a[0] == '-' && a != "-") {
      return Usage("unknown option " + a);
    } else if (source.empty()) {
      source = a;
    } else {
      return Usage("more than one source file");
    }
  }
  if (source.empty()) return Usage("no source file");
  if (output.empty()) return Usage("no output file (-o IMAGE)");
  if (options.size && *options.size > 16u * 1024 * 1024) return Usage("--size is larger than 16 MB");

  std::ifstream in(source, std::ios::binary);
  if (!in) {
    std::cerr << "kelvo-asm: cannot read " << source << "\n";
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();

  const kelvo::AsmFileResult r = kelvo::AssembleSource(text.str(), source, options);
  if (!listFile.empty()) {
    const std::string listing = kelvo::FormatListing(r);
    if (listFile == "-") {
      std::cout << listing;
    } else if (!(std::ofstream(listFile, std::ios::binary) << listing)) {
      std::cerr << "kelvo-asm: cannot write " << listFile << "\n";
    }
  }
  if (!r.errors.empty()) {
    // The source lines, to show each error's column.
    std::vector<std::string> lines;
    std::istringstream split(text.str());
    for (std::string l; std::getline(split, l);) lines.push_back(l);
    for (const auto& e : r.errors) {
      std::cerr << kelvo::FormatDiagnostic(e) << "\n";
      if (e.line >= 1 && e.line <= static_cast<int>(lines.size())) {
        std::string l = lines[e.line - 1];
        if (!l.empty() && l.back() == '\r') l.pop_back();
        std::string caret;
        for (int k = 0; k + 1 < e.column && k < static_cast<int>(l.size()); ++k) caret += l[k] == '\t' ? '\t' : ' ';
        std::cerr << "  " << l << "\n  " << caret << "^\n";
      }
    }
    std::cerr << r.errors.size() << " error(s); " << output << " not written\n";
    return 1;
  }
  if (!common::SaveFileSafely(output, r.image)) {
    std::cerr << "kelvo-asm: cannot write " << output << "\n";
    return 1;
  }
  return 0;
}
