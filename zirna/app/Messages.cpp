/*
 * Builds the default warning sink: every text is printed to standard error first, and a warning
 * box follows only where SomeoneCanAnswer allows.
 */
#include "zirna/app/Messages.h"

#include <QGuiApplication>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>

namespace zirna::app {
namespace {

bool SomeoneCanAnswer() {
  // Any value of the variable, even an empty one, counts as set.
  if (std::getenv("ZIRNA_NO_DIALOGS") != nullptr) return false;
  const QString platform = QGuiApplication::platformName();
  return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

}  // namespace

MessageSink DefaultMessageSink() {
  return [](QWidget* parent, const QString& text) {
    std::fprintf(stderr, "zirna: %s\n", text.toLocal8Bit().constData());
    if (SomeoneCanAnswer()) QMessageBox::warning(parent, QGuiApplication::applicationDisplayName(), text);
  };
}

}  // namespace zirna::app
