// How the desktop program tells the user about failed loads and saves: a
// message box with one OK button, as a desktop program does. Where nobody
// could click it (the offscreen and minimal platforms, or KELVO_NO_DIALOGS
// set in the environment) a box would only block the program, so the text
// goes to standard error alone. Tests pass their own sink to collect the
// texts.
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace kelvo::app {

enum class MessageKind { Warning, Error };

using MessageSink = std::function<void(QWidget* parent, MessageKind kind, const QString& text)>;

// Writes every message to standard error and, where a user can answer it,
// shows it in a modal box.
MessageSink DefaultMessageSink();

}  // namespace kelvo::app
