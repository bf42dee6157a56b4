// How the desktop program tells the user that a file failed to load or to
// save: a warning box with one OK button. Where nobody could answer a box
// (the offscreen and minimal platforms, or ZIRNA_NO_DIALOGS set in the
// environment) it would only stop the program, so the text goes to standard
// error alone; it always goes there too. Tests pass a sink of their own that
// collects the texts.
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace zirna::app {

using MessageSink = std::function<void(QWidget* parent, const QString& text)>;

MessageSink DefaultMessageSink();

}  // namespace zirna::app
