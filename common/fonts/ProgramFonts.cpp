#include "common/fonts/ProgramFonts.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QtGlobal>
#include <QString>

namespace common::fonts {

namespace {

// The resource files (fonts.qrc of this folder's CMakeLists).
constexpr const char* kFontFiles[] = {":/pocket/fonts/DejaVuSans.ttf", ":/pocket/fonts/DejaVuSansMono.ttf"};

bool RegisterAll() {
  bool all = true;
  for (const char* file : kFontFiles) {
    if (QFontDatabase::addApplicationFont(QString::fromLatin1(file)) >= 0) continue;
    qWarning("Cannot register the font %s; the system's fonts stand in for it", file);
    all = false;
  }
  return all;
}

// Light (vertical only) hinting, whatever the machine's font configuration
// or desktop says: hinting moves the glyphs' advances, and so the width of
// every text.
QFont Font(const char* family, int pixelSize) {
  QFont f(QString::fromLatin1(family));
  f.setPixelSize(pixelSize);
  f.setHintingPreference(QFont::PreferVerticalHinting);
  return f;
}

}  // namespace

bool RegisterProgramFonts() {
  // The font database lives as long as the process; once is enough.
  static const bool registered = RegisterAll();
  return registered;
}

void UseProgramFonts() {
  RegisterProgramFonts();
  QGuiApplication::setFont(WindowFont(kWindowPixelSize));
}

QFont WindowFont(int pixelSize) {
  RegisterProgramFonts();
  QFont f = Font(kWindowFamily, pixelSize);
  f.setStyleHint(QFont::SansSerif);
  return f;
}

QFont FixedFont(int pixelSize) {
  RegisterProgramFonts();
  QFont f = Font(kFixedFamily, pixelSize);
  f.setStyleHint(QFont::TypeWriter);
  f.setFixedPitch(true);
  return f;
}

}  // namespace common::fonts
