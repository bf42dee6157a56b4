// A disk image dropped on the "Fdd Server" window: Eject, then Insert with
// the dropped file, as the button does them one after the other.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

#include "pellumsrv/app/MainForm.h"

namespace pellum {

namespace {

// The first local file of a drag, or empty.
QString DroppedFile(const QMimeData* mime) {
  if (mime == nullptr || !mime->hasUrls()) return {};
  for (const QUrl& url : mime->urls())
    if (url.isLocalFile()) return url.toLocalFile();
  return {};
}

}  // namespace

void TMainForm::DropImage(const QString& path) {
  if (Button1->text() != "Insert") Button1Click();  // eject
  dialogFolder_ = QFileInfo(path).absolutePath();
  InsertChosenImage(path);
}

void TMainForm::dragEnterEvent(QDragEnterEvent* event) {
  if (!DroppedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* event) {
  const QString path = DroppedFile(event->mimeData());
  if (path.isEmpty()) return;
  event->acceptProposedAction();
  DropImage(path);
}

}  // namespace pellum
