// SPDX-License-Identifier: GPL-3.0-or-later
// Off-screen images, drawing on them and on canvases, and dragging and
// dropping images. GUI thread. Images and canvases are our own pixel buffers
// (platform/raster), drawn with exact integer rasterisation so that tests can
// read pixels and a scaled screen shows crisp blocks instead of blur; Qt sees
// them only as copies, to show, drag or scale.
#include <QDrag>
#include <QMainWindow>
#include <QMimeData>
#include <QPixmap>

#include "platform/gui_qt_pixels.h"
#include "platform/gui_qt_toolkit.h"
#include "platform/gui_qt_widget_classes.h"

namespace gui {

// --- Drag and drop --------------------------------------------------------------

void acceptImageDrops(int n) {
  auto it = tk().widgets.find(n);
  if (it != tk().widgets.end()) it->second->setAcceptDrops(true);
}

void startImageDrag(int image) {
  Toolkit& t = tk();
  if (t.imageDragHook != nullptr) {
    t.imageDragHook(image);
    return;
  }
  auto it = t.images.find(image);
  if (it == t.images.end() || t.window == nullptr) return;
  QImage carried = toQImage(it->second);
  auto* data = new QMimeData();
  data->setImageData(carried);
  auto* drag = new QDrag(t.window);
  drag->setMimeData(data);
  drag->setPixmap(QPixmap::fromImage(carried));
  t.dragRunning = true;
  drag->exec(Qt::CopyAction);
  t.dragRunning = false;
  drag->deleteLater();
}

int imageFromDrop(const Event& dropEvent) {
  Toolkit& t = tk();
  auto it = t.drops.find(dropEvent.dropId);
  if (it == t.drops.end()) return -1;
  QImage image = it->second;
  t.drops.erase(it);
  if (image.isNull()) return -1;
  int number = t.nextDynamicImage++;
  t.images[number] = fromQImage(image);
  return number;
}

// --- Off-screen images -------------------------------------------------------------

bool createImage(int n, int w, int h) {
  if (tk().app == nullptr || w <= 0 || h <= 0) return false;
  tk().images[n] = raster::makePixelBuffer(w, h, 0x000000);  // black
  return true;
}

void copyImage(int source, int target) {
  auto it = tk().images.find(source);
  if (it != tk().images.end()) tk().images[target] = it->second;
}

void resizeImageSmooth(int n, int w, int h) {
  auto it = tk().images.find(n);
  if (it == tk().images.end()) return;
  // Qt averages source pixels when it shrinks with smoothing.
  it->second = fromQImage(toQImage(it->second).scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

void freeImage(int n) { tk().images.erase(n); }

// --- Drawing -------------------------------------------------------------------

bool startDrawingCanvas(int n) {
  auto* canvas = widgetAs<Canvas>(n);
  if (canvas == nullptr) return false;
  tk().drawTarget = &canvas->image;
  tk().drawCanvas = canvas;
  return true;
}

bool startDrawingImage(int n) {
  auto it = tk().images.find(n);
  if (it == tk().images.end()) return false;
  tk().drawTarget = &it->second;
  tk().drawCanvas = nullptr;
  return true;
}

void fillBox(int x, int y, int w, int h, uint32_t colour) {
  if (tk().drawTarget != nullptr) raster::fillBox(*tk().drawTarget, x, y, w, h, colour);
}

void drawLine(int x1, int y1, int x2, int y2, uint32_t colour) {
  if (tk().drawTarget != nullptr) raster::drawLine(*tk().drawTarget, x1, y1, x2, y2, colour);
}

void fillCircle(int cx, int cy, int radius, uint32_t colour) {
  if (tk().drawTarget != nullptr) raster::fillCircle(*tk().drawTarget, cx, cy, radius, colour);
}

void stopDrawing() {
  Toolkit& t = tk();
  if (t.drawCanvas != nullptr) t.drawCanvas->update();
  t.drawTarget = nullptr;
  t.drawCanvas = nullptr;
}

}  // namespace gui
