// Painting a window that shows a picture magnified by a whole factor: the
// part of the picture behind one window rectangle, each picture pixel drawn
// scale x scale, so a repaint of a few window pixels copies only the picture
// pixels under them.
#pragma once

#include <QImage>
#include <QPainter>
#include <QRect>

namespace common::qt {

inline void DrawScaledRect(QPainter& painter, const QImage& picture, const QRect& windowRect, int scale) {
  const QRect source(QPoint(windowRect.left() / scale, windowRect.top() / scale),
                     QPoint(windowRect.right() / scale, windowRect.bottom() / scale));
  painter.drawImage(QRect(source.topLeft() * scale, source.size() * scale), picture, source);
}

}  // namespace common::qt
