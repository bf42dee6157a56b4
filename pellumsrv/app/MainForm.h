// The "Fdd Server" window: two lamps (connection, transfer), the Insert /
// Eject button, a status bar with the image's file name, and the File and
// Help menus. The drive and its TCP port live in the FddServer it owns.
#pragma once

#include <QColor>
#include <QMainWindow>
#include <QString>
#include <QTimer>
#include <QWidget>

#include "pellumsrv/server/FddServer.h"

class QPushButton;
class QStatusBar;

namespace pellum {

// A filled rectangle in one colour, outline included.
class TShape : public QWidget {
  Q_OBJECT

 public:
  explicit TShape(QWidget* parent = nullptr);
  void setColor(const QColor& color);
  QColor color() const { return color_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor color_;
};

inline const QColor kLampLime{0, 255, 0};
inline const QColor kLampAmber{255, 192, 0};

class TMainForm : public QMainWindow {
  Q_OBJECT

 public:
  // imagePath: the command line's image, or empty.
  explicit TMainForm(const QString& imagePath, QWidget* parent = nullptr);
  ~TMainForm() override;

  FddServer& server() { return server_; }
  // What Insert does once a file has been chosen in the dialog.
  void InsertChosenImage(const QString& path);
  // A disk image dropped on the window (MainFormDrop.cpp): the inserted one
  // is ejected, then the file is inserted as Insert does, with the same
  // checks and messages.
  void DropImage(const QString& path);
  // Closes the socket, the image and the log; safe to call twice.
  void FormClose();

  QPushButton* Button1 = nullptr;
  QStatusBar* StatusBar1 = nullptr;
  TShape* ConnectedShape = nullptr;
  TShape* TransferShape = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void FormCreate(const QString& imagePath);
  void Button1Click();
  void OnMenuExit();
  void OnMenuAbout();
  void OnTransferTimer();
  void ShowStatus();
  void ShowNotice(const QString& text);
  void FitStatus(const QString& text);
  QColor ButtonFace() const;

  FddServer server_;
  QTimer TransferTimer;
  QTimer noticeTimer_;
  QString imageFileName_;
  QString dialogFolder_;
  bool closed_ = false;
};

}  // namespace pellum
