// SPDX-License-Identifier: GPL-3.0-or-later
// Our widget classes over Qt: each turns the Qt events of one kind of widget
// into plain Events for our queue. GUI thread. Created by gui_qt_widgets.cpp;
// read by the drawing and the test probe.
#pragma once

#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QMainWindow>
#include <QMimeData>
#include <QPoint>
#include <QWidget>

#include "platform/gui_qt_toolkit.h"
#include "platform/raster.h"

class QMouseEvent;
class QPaintEvent;
class QWheelEvent;
class QCloseEvent;

namespace gui {

// Accepts dropped images with the copy action; shared by canvases and image widgets.
template <typename Base>
class DropTarget : public Base {
 public:
  using Base::Base;
  int number = 0;          // the widget's number: the object of its events
  Toolkit* owner = &tk();  // the record it belongs to: its events go to that queue

 protected:
  // An image drop as before; a file manager's drop of an instrument or a WAV
  // file (no image data) opens or imports it, wherever in the window it lands.
  void dragEnterEvent(QDragEnterEvent* event) override {
    ToolkitScope in(owner);
    if (event->mimeData()->hasImage() || !acceptedDroppedFile(event->mimeData()).empty()) {
      event->setDropAction(Qt::CopyAction);
      event->accept();
    }
  }
  void dragMoveEvent(QDragMoveEvent* event) override {
    ToolkitScope in(owner);
    if (event->mimeData()->hasImage() || !acceptedDroppedFile(event->mimeData()).empty()) {
      event->setDropAction(Qt::CopyAction);
      event->accept();
    }
  }
  void dropEvent(QDropEvent* event) override {
    ToolkitScope in(owner);
    if (!event->mimeData()->hasImage()) {
      const std::string path = acceptedDroppedFile(event->mimeData());
      if (path.empty()) return;
      event->setDropAction(Qt::CopyAction);
      event->accept();
      pushFileDrop(path);
      return;
    }
    QImage image;
    if (event->mimeData()->hasImage()) image = qvariant_cast<QImage>(event->mimeData()->imageData());
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // Qt names a source only for drags of this process; ours all come from startImageDrag.
    pushDrop(number, image, tk().dragRunning && event->source() != nullptr);
  }
};

// A canvas shows its own pixel buffer, one block per pixel, and reports the
// mouse in buffer pixels.
class Canvas : public DropTarget<QWidget> {
 public:
  raster::PixelBuffer image;  // what the canvas shows; drawn on between startDrawingCanvas and stopDrawing
  bool confine = false;       // mouse positions are clamped into the buffer

  explicit Canvas(QWidget* parent);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  void send(EventType type, QMouseEvent* event);
};

// A slot picture: a copy of an image on white, clicked, double-clicked and dragged from.
class ImageWidget : public DropTarget<QWidget> {
 public:
  QImage picture;  // shown at the top-left corner
  explicit ImageWidget(QWidget* parent) : DropTarget<QWidget>(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent*) override { dragArmed = false; }

 private:
  void armDrag(QMouseEvent* event);
  bool dragArmed = false;
  QPoint pressPosition;
};

// The main window: its close box becomes a Close event, and the program decides.
class MainWindow : public QMainWindow {
 public:
  int number = 0;          // the window's number: the object of its Close event
  Toolkit* owner = &tk();  // the record it belongs to

 protected:
  void closeEvent(QCloseEvent* event) override;
};

// A drop-down list that a wheel turn changes only while it has the keyboard
// focus: one merely under the pointer would otherwise reopen the MIDI input
// and release the held note. The wheel gives it no focus either.
class FocusWheelCombo : public QComboBox {
 public:
  explicit FocusWheelCombo(QWidget* parent) : QComboBox(parent) { setFocusPolicy(Qt::StrongFocus); }

 protected:
  void wheelEvent(QWheelEvent* event) override;
};

}  // namespace gui
