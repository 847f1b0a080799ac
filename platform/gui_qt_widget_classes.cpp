// SPDX-License-Identifier: GPL-3.0-or-later
// Our widget classes over Qt: mouse, paint, close and wheel events of each
// kind of widget. GUI thread.
#include "platform/gui_qt_widget_classes.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "platform/gui_qt_pixels.h"

namespace gui {
namespace {

int buttonBits(Qt::MouseButtons buttons) {
  int bits = 0;
  if (buttons & Qt::LeftButton) bits |= kLeftButtonBit;
  if (buttons & Qt::RightButton) bits |= kRightButtonBit;
  return bits;
}

}  // namespace

// --- Canvas -------------------------------------------------------------------------

Canvas::Canvas(QWidget* parent) : DropTarget<QWidget>(parent) {
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void Canvas::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(QRect(0, 0, image.width, image.height), toQImage(image));
}

void Canvas::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) send(EventType::LeftDown, event);
  else if (event->button() == Qt::RightButton) send(EventType::RightDown, event);
}

void Canvas::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) send(EventType::LeftUp, event);
}

// The second press of a double-click arrives as a press followed by the double-click.
void Canvas::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    send(EventType::LeftDown, event);
    send(EventType::LeftDoubleClick, event);
  } else if (event->button() == Qt::RightButton) {
    send(EventType::RightDown, event);
    send(EventType::RightDoubleClick, event);
  }
}

void Canvas::mouseMoveEvent(QMouseEvent* event) { send(EventType::MouseMove, event); }

void Canvas::send(EventType type, QMouseEvent* event) {
  ToolkitScope in(owner);
  QPointF position = event->position();
  int x = static_cast<int>(std::floor(position.x()));
  int y = static_cast<int>(std::floor(position.y()));
  if (confine) {  // handlers index arrays with these: a position outside must be impossible
    x = std::clamp(x, 0, image.width - 1);
    y = std::clamp(y, 0, image.height - 1);
  }
  Event e;
  e.kind = EventKind::Widget;
  e.object = number;
  e.type = type;
  e.mouseX = x;
  e.mouseY = y;
  e.buttons = buttonBits(event->buttons());
  push(e);
}

// --- Image widget ---------------------------------------------------------------------

void ImageWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  painter.drawImage(QPoint(0, 0), picture);
}

void ImageWidget::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  armDrag(event);
  ToolkitScope in(owner);
  pushWidgetEvent(number, EventType::LeftClick);
}

void ImageWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  armDrag(event);
  ToolkitScope in(owner);
  pushWidgetEvent(number, EventType::LeftDoubleClick);
}

void ImageWidget::mouseMoveEvent(QMouseEvent* event) {
  if (!dragArmed || !(event->buttons() & Qt::LeftButton)) return;
  if ((event->position().toPoint() - pressPosition).manhattanLength() < QApplication::startDragDistance()) return;
  dragArmed = false;  // one drag start per press
  ToolkitScope in(owner);
  pushWidgetEvent(number, EventType::DragStart);
}

void ImageWidget::armDrag(QMouseEvent* event) {
  dragArmed = true;
  pressPosition = event->position().toPoint();
}

// --- Main window and drop-down list ------------------------------------------------------

void MainWindow::closeEvent(QCloseEvent* event) {
  event->ignore();  // the event loop decides
  ToolkitScope in(owner);
  Event e;
  e.kind = EventKind::Close;
  e.object = number;
  push(e);
}

void FocusWheelCombo::wheelEvent(QWheelEvent* event) {
  if (hasFocus()) {
    QComboBox::wheelEvent(event);
  } else {
    event->ignore();  // the window behind may scroll; the list stays
  }
}

}  // namespace gui
