// kelvo-skin OUTDIR [--preview DIR]
// Draws Kelvo's front panel, key frames and character set into OUTDIR
// (face.bmp, keys.bmp, charset.bin); with --preview also PNG pictures of
// them for looking at.
#include <cstdio>
#include <string>

#include "tools/kelvo-skin/KelvoSkin.h"

int main(int argc, char** argv) {
  std::string out, preview;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--preview" && i + 1 < argc) preview = argv[++i];
    else if (!a.empty() && a[0] != '-' && out.empty()) out = a;
    else {
      std::fprintf(stderr, "usage: kelvo-skin OUTDIR [--preview DIR]\n");
      return 2;
    }
  }
  if (out.empty()) {
    std::fprintf(stderr, "usage: kelvo-skin OUTDIR [--preview DIR]\n");
    return 2;
  }
  std::string error;
  if (!art::kelvo::WriteKelvoData(out, &error) ||
      (!preview.empty() && !art::kelvo::WriteKelvoPreviews(preview, &error))) {
    std::fprintf(stderr, "kelvo-skin: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
