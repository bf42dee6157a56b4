// kelvo-xshot: the screenshot and picture comparison that the X server smoke
// test needs, with nothing but Qt.
//
//   kelvo-xshot grab FILE.png
//       writes the whole screen of $DISPLAY into FILE.png.
//   kelvo-xshot same A.png AX AY B.png BX BY W H [SCALE]
//       exit 0 when the W x H rectangle of B at (BX, BY) equals the one of A
//       at (AX, AY), each pixel of B being SCALE x SCALE pixels of A (default
//       1); exit 1 when they differ (the first difference is printed), 2 on
//       bad usage or an unreadable picture.
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int Grab(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return 2;
  return screen->grabWindow(0).save(argv[2], "PNG") ? 0 : 2;
}

int Same(char** argv, int argc) {
  const QImage a(argv[2]);
  const QImage b(argv[5]);
  if (a.isNull() || b.isNull()) return 2;
  const int ax = std::atoi(argv[3]), ay = std::atoi(argv[4]);
  const int bx = std::atoi(argv[6]), by = std::atoi(argv[7]);
  const int w = std::atoi(argv[8]), h = std::atoi(argv[9]);
  const int s = argc > 10 ? std::atoi(argv[10]) : 1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const QRgb pb = b.pixel(bx + x, by + y) & 0xFFFFFF;
      for (int dy = 0; dy < s; ++dy)
        for (int dx = 0; dx < s; ++dx) {
          const QPoint pa(ax + x * s + dx, ay + y * s + dy);
          if (!a.valid(pa) || (a.pixel(pa) & 0xFFFFFF) != pb) {
            std::printf("differ at %d,%d: %06X against %06X\n", x, y, a.valid(pa) ? a.pixel(pa) & 0xFFFFFF : 0, pb);
            return 1;
          }
        }
    }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "grab") == 0) return Grab(argc, argv);
  if ((argc == 10 || argc == 11) && std::strcmp(argv[1], "same") == 0) return Same(argv, argc);
  std::fputs("usage: kelvo-xshot grab FILE.png | same A.png AX AY B.png BX BY W H [SCALE]\n", stderr);
  return 2;
}
