// SPDX-License-Identifier: GPL-3.0-or-later
// The test probe over Qt: events delivered as the system would deliver them,
// and the widgets, pixels and texts read back. GUI thread; tests only.
#include "platform/gui_probe.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QSlider>
#include <QWheelEvent>

#include "platform/gui_qt_pixels.h"
#include "platform/gui_qt_toolkit.h"
#include "platform/gui_qt_widget_classes.h"

namespace gui {
namespace {

// A point outside the buffer gives 0xFFFFFFFF, which no colour of the form 0x00BBGGRR can equal:
// white is 0x00FFFFFF. A test can so tell a miss from a white pixel.
uint32_t colourOf(const raster::PixelBuffer& buffer, int x, int y) {
  return raster::contains(buffer, x, y) ? raster::colourAt(buffer, x, y) : 0xFFFFFFFFu;
}

}  // namespace

// --- Events as if a person made them ------------------------------------------------

void injectEvent(const Event& e) { push(e); }

// A negative or unknown image number leaves the carried image null, and the Drop event is still
// queued: this is how a drop without image data is played. The result is the dropId under which
// pushDrop keeps the image.
int injectDrop(int widget, int image, bool fromOwnDrag) {
  QImage carried;
  auto it = tk().images.find(image);
  if (image >= 0 && it != tk().images.end()) carried = toQImage(it->second);
  return pushDrop(widget, carried, fromOwnDrag);
}

// The number may name the main window or a numbered widget; a widget in the map wins over the
// window. False means no target or no readable key name, and nothing is sent; true says only that
// the event was delivered, not that a handler used it.
bool sendKeyToWidget(int n, const char* keyName, bool press, bool autoRepeat, unsigned long timestamp) {
  Toolkit& t = tk();
  QWidget* target = t.window != nullptr && n == t.windowNumber ? t.window : nullptr;
  if (auto it = t.widgets.find(n); it != t.widgets.end()) target = it->second;
  QKeySequence sequence = QKeySequence::fromString(QString::fromUtf8(keyName));
  if (target == nullptr || sequence.isEmpty()) return false;
  // Only the first chord counts: "Ctrl+K, Ctrl+C" sends Ctrl+K alone.
  QKeyCombination combination = sequence[0];
  QString name = QString::fromUtf8(keyName);
  // The name "A" types "a", while longer names such as "Ctrl+A" or "F5" carry no text.
  QString text = name.size() == 1 ? name.toLower() : QString();  // what a printable key types
  // Not spontaneous: Qt offers a press to the shortcuts first, as for a real key.
  QKeyEvent event(press ? QEvent::KeyPress : QEvent::KeyRelease, combination.key(), combination.keyboardModifiers(),
                  text, autoRepeat);
  event.setTimestamp(timestamp);
  QApplication::sendEvent(target, &event);
  return true;
}

// Only the notice is delivered, at once; Qt's own record of the active window does not change.
void sendWindowDeactivate() {
  if (tk().window == nullptr) return;
  QEvent event(QEvent::WindowDeactivate);
  QApplication::sendEvent(tk().window, &event);
}

// Goes straight to the window's closeEvent. MainWindow ignores the event and queues a Close event
// instead, so the window is still open on return and the test takes the event from the queue.
void sendWindowClose() {
  if (tk().window == nullptr) return;
  QCloseEvent event;
  QApplication::sendEvent(tk().window, &event);
}

// The order matters: in a hidden or inactive window setFocus is merely remembered, so the window
// is shown and made active first.
void focusWidget(int n) {
  auto it = tk().widgets.find(n);
  if (it == tk().widgets.end()) return;
  QWidget* w = it->second;
  w->window()->show();
  QApplication::setActiveWindow(w->window());  // also where no window manager activates it
  w->setFocus(Qt::OtherFocusReason);
}

bool widgetHasFocus(int n) {
  auto it = tk().widgets.find(n);
  return it != tk().widgets.end() && it->second->hasFocus();
}

void injectWheel(int n, int notches) {
  auto it = tk().widgets.find(n);
  if (it == tk().widgets.end()) return;
  QWidget* w = it->second;
  const QPointF inside(w->width() / 2.0, w->height() / 2.0);
  // Qt counts 120 units to a wheel notch, positive away from the user. The sign is turned here, so
  // 2 notches give -240, a turn towards the user, and -1 gives 120.
  QWheelEvent wheel(inside, w->mapToGlobal(inside), QPoint(), QPoint(0, -120 * notches), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(w, &wheel);  // through the application, which also gives wheel focus
}

// --- Hooks ---------------------------------------------------------------------------

void setImageDragHook(void (*hook)(int image)) { tk().imageDragHook = hook; }

// The hook is kept in the selected record and releaseToolkit does not clear it, so it stays until
// another call replaces it.
void setMessageBoxHook(void (*hook)(const char* title, const char* text)) { tk().messageBoxHook = hook; }

// --- What the window shows ------------------------------------------------------------

uint32_t canvasPixel(int n, int x, int y) {
  // A missing number and a widget of another kind both give null here. The colour comes from the
  // canvas's buffer, not the screen, so drawing shows before any repaint.
  auto* canvas = widgetAs<Canvas>(n);
  return canvas == nullptr ? 0xFFFFFFFFu : colourOf(canvas->image, x, y);
}

uint32_t imagePixel(int n, int x, int y) {
  auto it = tk().images.find(n);
  return it == tk().images.end() ? 0xFFFFFFFFu : colourOf(it->second, x, y);
}

// The result is a copy, so a test can keep it and compare it with the canvas after further
// drawing.
std::vector<uint32_t> canvasPixels(int n) {
  auto* canvas = widgetAs<Canvas>(n);
  return canvas == nullptr ? std::vector<uint32_t>{} : canvas->image.pixels;
}

std::vector<uint32_t> imagePixels(int n) {
  auto it = tk().images.find(n);
  return it == tk().images.end() ? std::vector<uint32_t>{} : it->second.pixels;
}

bool imageExists(int n) { return tk().images.count(n) != 0; }

// An unknown number returns the record as constructed. Position is relative to the widget's
// parent, and a widget of none of the kinds below still gets its geometry and enabled state.
WidgetInfo widgetInfo(int n) {
  WidgetInfo info;
  auto it = tk().widgets.find(n);
  if (it == tk().widgets.end()) return info;
  QWidget* w = it->second;
  info.exists = true;
  QRect g = w->geometry();
  info.x = g.x();
  info.y = g.y();
  info.w = g.width();
  info.h = g.height();
  info.enabled = w->isEnabled();
  if (auto* frame = dynamic_cast<QGroupBox*>(w)) {
    info.kind = "frame";
    info.text = frame->title().toStdString();
  } else if (auto* button = dynamic_cast<QPushButton*>(w)) {
    info.kind = "button";
    info.text = button->text().toStdString();
  } else if (auto* box = dynamic_cast<QCheckBox*>(w)) {
    info.kind = "checkbox";
    info.text = box->text().toStdString();
    info.checked = box->isChecked();
  } else if (auto* slider = dynamic_cast<QSlider*>(w)) {
    info.kind = "slider";
    info.minimum = slider->minimum();
    info.maximum = slider->maximum();
    info.value = slider->value();
  } else if (auto* label = dynamic_cast<QLabel*>(w)) {
    info.kind = "label";
    info.text = label->text().toStdString();
  } else if (auto* combo = dynamic_cast<QComboBox*>(w)) {
    info.kind = "combo";
    // This is -1 while no entry is chosen.
    info.value = combo->currentIndex();
    for (int i = 0; i < combo->count(); ++i) info.items.push_back(combo->itemText(i).toStdString());
  } else if (dynamic_cast<Canvas*>(w)) {
    info.kind = "canvas";
  } else if (dynamic_cast<ImageWidget*>(w)) {
    info.kind = "image";
  }
  return info;
}

// Takes client coordinates and returns 0 where no numbered widget lies. The hit may be an
// unnumbered inner part of a widget, so the search climbs through the parents until one is in the
// map, stopping at the client area.
int widgetAtPoint(int x, int y) {
  Toolkit& t = tk();
  if (t.client == nullptr) return 0;
  // childAt passes over widgets that let mouse events through.
  for (QWidget* w = t.client->childAt(x, y); w != nullptr && w != t.client; w = w->parentWidget()) {
    for (const auto& [number, widget] : t.widgets)
      if (widget == w) return number;
  }
  return 0;
}

std::string statusFieldText(int field) {
  Toolkit& t = tk();
  if (field < 0 || field >= static_cast<int>(t.statusFields.size())) return {};
  return t.statusFields[field]->text().toStdString();
}

std::string windowTitle() { return tk().window ? tk().window->windowTitle().toStdString() : std::string(); }

std::vector<std::string> menuTitles() {
  std::vector<std::string> titles;
  if (tk().window == nullptr) return titles;
  // As shown: without the "&" that marks a title's Alt key.
  for (QAction* action : tk().window->menuBar()->actions())
    titles.push_back(action->text().remove(QLatin1Char('&')).toStdString());
  return titles;
}

// The text comes back as the action holds it, with any "&" mark that menuTitles would remove; an
// unknown item gives an empty string.
std::string menuItemText(int item) {
  auto it = tk().menuItems.find(item);
  return it == tk().menuItems.end() ? std::string() : it->second->text().toStdString();
}

}  // namespace gui
