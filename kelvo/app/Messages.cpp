/*
 * Builds the default sink, which always writes the text to standard error and adds a modal box
 * only where a user could answer it.
 */
#include "kelvo/app/Messages.h"

#include <QGuiApplication>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>

namespace kelvo::app {

namespace {

bool DialogsCanBeAnswered() {
  // Only presence is tested, so any value, even an empty one, turns the boxes off.
  if (std::getenv("KELVO_NO_DIALOGS") != nullptr) return false;
  const QString platform = QGuiApplication::platformName();
  return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

}  // namespace

MessageSink DefaultMessageSink() {
  return [](QWidget* parent, MessageKind kind, const QString& text) {
    std::fprintf(stderr, "kelvo: %s\n", text.toLocal8Bit().constData());
    if (!DialogsCanBeAnswered()) return;
    const QString title = QGuiApplication::applicationDisplayName();
    // A warning gets a warning box; every other kind gets a critical one.
    if (kind == MessageKind::Warning) {
      QMessageBox::warning(parent, title, text);
    } else {
      QMessageBox::critical(parent, title, text);
    }
  };
}

}  // namespace kelvo::app
