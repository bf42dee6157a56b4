// pocket-app-icons OUTDIR NAME (--panel FACE.bmp | --drive)
// The menu icons of a program, in the usual sizes of the icon theme:
// OUTDIR/SIZExSIZE/apps/NAME.png for 16, 32, 48, 64, 128 and 256 pixels.
// An emulator's icon is its own front panel, scaled to the square's width
// and centred on a transparent square; the drive server, which has no
// panel, gets a drawn disk drive.
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

constexpr std::array<int, 6> kSizes{16, 32, 48, 64, 128, 256};

QImage PanelIcon(const QImage& panel, int size) {
  QImage icon(size, size, QImage::Format_ARGB32);
  icon.fill(Qt::transparent);
  const QImage scaled = panel.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  QPainter p(&icon);
  p.drawImage((size - scaled.width()) / 2, (size - scaled.height()) / 2, scaled);
  return icon;
}

// A drive seen from the front: a grey case with the disk slot, the eject
// button and the lit busy lamp, on a transparent square.
QImage DriveIcon(int size) {
  QImage icon(size, size, QImage::Format_ARGB32);
  icon.fill(Qt::transparent);
  QPainter p(&icon);
  p.setRenderHint(QPainter::Antialiasing);
  const double s = size / 16.0;
  p.setPen(QPen(QColor(60, 60, 66), s * 0.6));
  p.setBrush(QColor(196, 198, 204));
  p.drawRoundedRect(QRectF(0.5 * s, 3.5 * s, 15 * s, 9 * s), 1.2 * s, 1.2 * s);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(40, 40, 44));
  p.drawRect(QRectF(2.5 * s, 6 * s, 11 * s, 1.4 * s));  // the slot
  p.setBrush(QColor(120, 122, 130));
  p.drawRect(QRectF(10 * s, 9.2 * s, 3.5 * s, 1.6 * s));  // eject button
  p.setBrush(QColor(255, 192, 0));
  p.drawEllipse(QPointF(3.6 * s, 10 * s), 1.0 * s, 1.0 * s);  // busy lamp
  return icon;
}

bool Save(const QImage& icon, const std::filesystem::path& outdir, int size, const std::string& name) {
  const std::filesystem::path folder = outdir / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const std::filesystem::path file = folder / (name + ".png");
  if (ec || !icon.save(QString::fromStdString(file.string()), "PNG")) {
    std::fprintf(stderr, "pocket-app-icons: cannot write %s\n", file.string().c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 3 ? argv[3] : "";
  if (!(argc == 5 && mode == "--panel") && !(argc == 4 && mode == "--drive")) {
    std::fputs("usage: pocket-app-icons OUTDIR NAME (--panel FACE.bmp | --drive)\n", stderr);
    return 2;
  }
  const std::filesystem::path outdir = argv[1];
  const std::string name = argv[2];
  QImage panel;
  if (mode == "--panel" && !panel.load(QString::fromLocal8Bit(argv[4]))) {
    std::fprintf(stderr, "pocket-app-icons: cannot read the panel %s\n", argv[4]);
    return 1;
  }
  bool ok = true;
  for (const int size : kSizes) ok = Save(panel.isNull() ? DriveIcon(size) : PanelIcon(panel, size), outdir, size, name) && ok;
  return ok ? 0 : 1;
}
