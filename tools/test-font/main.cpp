// pocket-test-font OUTFILE
// Writes "Pocket Test Mono", the 5 x 7 pixel font as a TrueType font with
// tall lines and wide cells, for the GUI tests under another font
// configuration.
#include <cstdio>
#include <fstream>
#include <string>

#include "tools/test-font/OutlineFont.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: pocket-test-font OUTFILE\n");
    return 2;
  }
  const std::string bytes = art::OutlineFontFile(art::Font5x7(), "Pocket Test Mono", art::OutlineMetrics{});
  std::ofstream out(argv[1], std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "pocket-test-font: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
