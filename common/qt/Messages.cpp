/*
 * Returns a sink lambda that owns copies of the program name and of the variable's name, so the
 * caller's strings need not outlive it. Each message is printed before the box check. DismissBoxes
 * sets that same variable, so later messages skip the box.
 */
#include "common/qt/Messages.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace common::qt {
namespace {

bool SomeoneCanAnswer(const char* noDialogs) {
  // This is checked on every message, not once, so a variable set mid-run by DismissBoxes counts
  // from the next message on.
  if (std::getenv(noDialogs) != nullptr) return false;
  const QString platform = QGuiApplication::platformName();
  return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

}  // namespace

MessageSink DefaultMessageSink(const char* program, const char* noDialogs) {
  return [program = std::string(program), noDialogs = std::string(noDialogs)](QWidget* parent, MessageKind kind,
                                                                              const QString& text) {
    std::fprintf(stderr, "%s: %s\n", program.c_str(), text.toLocal8Bit().constData());
    if (!SomeoneCanAnswer(noDialogs.c_str())) return;
    const QString title = QGuiApplication::applicationDisplayName();
    if (kind == MessageKind::Warning) {
      QMessageBox::warning(parent, title, text);
    } else {
      QMessageBox::critical(parent, title, text);
    }
  };
}

void PrintNotice(const char* program, const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", program, text.c_str());
}

void DismissBoxes(const char* noDialogs) {
  qputenv(noDialogs, "1");
  if (QWidget* box = QApplication::activeModalWidget()) box->close();
}

}  // namespace common::qt
