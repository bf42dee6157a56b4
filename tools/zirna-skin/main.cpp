// zirna-skin OUTDIR [--preview DIR] [--font-inc FILE]
// Draws Zirna's front panel and digits sheet into OUTDIR (face.bmp,
// digits.bmp); with --preview also PNG pictures of them; with --font-inc
// the demo firmware's 5 x 7 font as assembler "db" lines.
#include <cstdio>
#include <string>

#include "tools/zirna-skin/ZirnaSkin.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: zirna-skin OUTDIR [--preview DIR] [--font-inc FILE]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string out, preview, fontInc;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    bool hasValue = i + 1 < argc;
    if (a == "--preview" && hasValue) preview = argv[++i];
    else if (a == "--font-inc" && hasValue) fontInc = argv[++i];
    else if (!a.empty() && a[0] != '-' && out.empty()) out = a;
    else return Usage();
  }
  if (out.empty()) return Usage();
  std::string error;
  if (!art::zirna::WriteZirnaData(out, &error) ||
      (!preview.empty() && !art::zirna::WriteZirnaPreviews(preview, &error)) ||
      (!fontInc.empty() && !art::zirna::WriteFontInclude(fontInc, &error))) {
    std::fprintf(stderr, "zirna-skin: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
