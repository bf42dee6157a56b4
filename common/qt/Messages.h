// How a desktop program tells the user about failed loads and saves: a
// message box with one OK button, as a desktop program does. Where nobody
// could click it (the offscreen and minimal platforms, or the program's "no
// dialogs" variable set in the environment) a box would only block the
// program, so the text goes to standard error alone; it always goes there
// too. Tests pass a sink of their own that collects the texts.
#pragma once

#include <QString>

#include <functional>
#include <string>

class QWidget;

namespace common::qt {

enum class MessageKind { Warning, Error };

using MessageSink = std::function<void(QWidget* parent, MessageKind kind, const QString& text)>;

// Writes every message to standard error as "PROGRAM: text" and, where a
// user can answer it and the variable noDialogs (e.g. "KELVO_NO_DIALOGS") is
// not set, shows it in a modal box titled with the application's display
// name.
MessageSink DefaultMessageSink(const char* program, const char* noDialogs);

// A notice (a data file of an unexpected size, a setting that falls back):
// worth knowing, not worth a box. Goes to standard error alone as
// "PROGRAM: text".
void PrintNotice(const char* program, const std::string& text);

// Once the program has been asked to close (Ctrl+C, SIGTERM) nobody waits
// for a box: closes the modal box open now and sets noDialogs, so that the
// messages still to come go to standard error alone and a program showing
// its start-up warnings ends at once.
void DismissBoxes(const char* noDialogs);

}  // namespace common::qt
