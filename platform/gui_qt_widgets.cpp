// SPDX-License-Identifier: GPL-3.0-or-later
// The main window and the numbered widgets: creation, and reading and setting
// their values. GUI thread. A value set here is the program's own change and
// reports no event; a person's change does (see each create function).
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QWindow>

#include "platform/gui_qt_keys.h"
#include "platform/gui_qt_pixels.h"
#include "platform/gui_qt_toolkit.h"
#include "platform/gui_qt_widget_classes.h"

namespace gui {
namespace {

// Widget n at client-area geometry (x, y, w, h), replacing an older widget n.
void place(int n, QWidget* widget, int x, int y, int w, int h) {
  Toolkit& t = tk();
  widget->setGeometry(x, y, w, h);
  widget->show();
  auto old = t.widgets.find(n);
  if (old != t.widgets.end()) delete old->second;
  t.widgets[n] = widget;
}

QWidget* parentForWidgets() { return tk().client; }

}  // namespace

// --- Main window ---------------------------------------------------------------

namespace {

// The selected record's main window, its client area clientWidth x clientHeight.
MainWindow* makeMainWindow(int windowNumber, int clientWidth, int clientHeight) {
  Toolkit& t = tk();
  delete t.window;
  auto* window = new MainWindow();
  window->number = windowNumber;
  t.window = window;
  t.windowNumber = windowNumber;
  t.client = new QWidget(t.window);
  t.client->setFixedSize(clientWidth, clientHeight);
  t.window->setCentralWidget(t.client);
  t.window->layout()->setSizeConstraint(QLayout::SetFixedSize);  // no resizing
  watchLetterKeys(t.window, windowNumber);
  return window;
}

}  // namespace

bool openMainWindow(int windowNumber, int clientWidth, int clientHeight, const char* title) {
  Toolkit& t = tk();
  if (t.app == nullptr) return false;
  makeMainWindow(windowNumber, clientWidth, clientHeight);
  t.window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  t.window->setWindowTitle(QString::fromUtf8(title));
  t.window->move(0, 0);
  t.window->show();
  centreOnScreen(t.window);
  return true;
}

uintptr_t openEmbeddedWindow(int windowNumber, int clientWidth, int clientHeight, uintptr_t parentWindow,
                             int& width, int& height) {
  Toolkit& t = tk();
  if (t.app == nullptr || parentWindow == 0) return 0;
  QWindow* host = QWindow::fromWinId(static_cast<WId>(parentWindow));
  if (host == nullptr) return 0;
  delete t.hostWindow;
  t.hostWindow = host;
  t.embedded = true;
  MainWindow* window = makeMainWindow(windowNumber, clientWidth, clientHeight);
  window->setWindowFlags(Qt::Widget);
  window->setWindowTitle(QStringLiteral("Sonaquill"));
  window->setAttribute(Qt::WA_NativeWindow);
  const WId own = window->winId();  // the native window, made now
  window->windowHandle()->setParent(host);
  window->move(0, 0);
  window->adjustSize();
  window->show();
  width = window->width();
  height = window->height();
  return static_cast<uintptr_t>(own);
}

// --- Widgets ----------------------------------------------------------------------

void createFrame(int n, int x, int y, int w, int h, const char* text) {
  place(n, new QGroupBox(QString::fromUtf8(text), parentForWidgets()), x, y, w, h);
  tk().widgets[n]->lower();  // frames sit behind the controls they surround
}

void createButton(int n, int x, int y, int w, int h, const char* text) {
  auto* button = new QPushButton(QString::fromUtf8(text), parentForWidgets());
  QObject::connect(button, &QPushButton::clicked, [n, owner = &tk()] { ToolkitScope in(owner); pushWidgetEvent(n, EventType::Changed); });
  place(n, button, x, y, w, h);
}

void createCanvas(int n, int x, int y, int w, int h, bool confinePointer) {
  auto* canvas = new Canvas(parentForWidgets());
  canvas->number = n;
  canvas->confine = confinePointer;
  canvas->image = raster::makePixelBuffer(w, h, 0x000000);  // black
  place(n, canvas, x, y, w, h);
}

void createCheckBox(int n, int x, int y, int w, int h, const char* text) {
  auto* box = new QCheckBox(QString::fromUtf8(text), parentForWidgets());
  QObject::connect(box, &QCheckBox::clicked, [n, owner = &tk()] { ToolkitScope in(owner); pushWidgetEvent(n, EventType::Changed); });
  place(n, box, x, y, w, h);
}

void createSlider(int n, int x, int y, int w, int h, int minimum, int maximum) {
  auto* slider = new QSlider(Qt::Horizontal, parentForWidgets());
  slider->setRange(minimum, maximum);
  // Every thumb movement, each step of a drag included, so the value follows the thumb.
  QObject::connect(slider, &QSlider::valueChanged, [n, owner = &tk()] { ToolkitScope in(owner); pushWidgetEvent(n, EventType::Changed); });
  // The thumb held with the mouse: its changes until it is let go are one gesture.
  QObject::connect(slider, &QSlider::sliderPressed, [n, owner = &tk()] { ToolkitScope in(owner); pushWidgetEvent(n, EventType::LeftDown); });
  QObject::connect(slider, &QSlider::sliderReleased, [n, owner = &tk()] { ToolkitScope in(owner); pushWidgetEvent(n, EventType::LeftUp); });
  place(n, slider, x, y, w, h);
}

void createLabel(int n, int x, int y, int w, int h, const char* text) {
  auto* label = new QLabel(QString::fromUtf8(text), parentForWidgets());
  // A label takes no input; one that overlaps a control lets its presses through.
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  place(n, label, x, y, w, h);
}

void createImageWidget(int n, int x, int y, int w, int h, int image) {
  auto* widget = new ImageWidget(parentForWidgets());
  widget->number = n;
  auto it = tk().images.find(image);
  if (it != tk().images.end()) widget->picture = toQImage(it->second);
  place(n, widget, x, y, w, h);
}

void createCombo(int n, int x, int y, int w, int h) {
  auto* combo = new FocusWheelCombo(parentForWidgets());
  combo->setEditable(false);
  // activated fires on every choice, also of the item already selected.
  QObject::connect(combo, &QComboBox::activated, [n, owner = &tk()] { ToolkitScope in(owner); pushWidgetEvent(n, EventType::Changed); });
  place(n, combo, x, y, w, h);
}

// --- Values -----------------------------------------------------------------------

int sliderPosition(int n) {
  auto* slider = widgetAs<QSlider>(n);
  return slider ? slider->value() : 0;
}

void setSliderPosition(int n, int position) {
  if (auto* slider = widgetAs<QSlider>(n)) {
    QSignalBlocker quiet(slider);  // a programmatic change is not a user's thumb movement
    slider->setValue(position);
  }
}

bool checkBoxChecked(int n) {
  auto* box = widgetAs<QCheckBox>(n);
  return box != nullptr && box->isChecked();
}

void setCheckBoxChecked(int n, bool checked) {
  if (auto* box = widgetAs<QCheckBox>(n)) box->setChecked(checked);
}

int comboSelection(int n) {
  auto* combo = widgetAs<QComboBox>(n);
  return combo ? combo->currentIndex() : -1;
}

void setComboSelection(int n, int index) {
  if (auto* combo = widgetAs<QComboBox>(n)) combo->setCurrentIndex(index);
}

void appendComboItem(int n, const char* text) {
  if (auto* combo = widgetAs<QComboBox>(n)) {
    QSignalBlocker quiet(combo);
    combo->addItem(QString::fromUtf8(text));
    if (combo->count() == 1) combo->setCurrentIndex(-1);  // startup selects item 0 itself
  }
}

void setImageWidgetPicture(int n, int image) {
  auto* widget = widgetAs<ImageWidget>(n);
  auto it = tk().images.find(image);
  if (widget == nullptr || it == tk().images.end()) return;
  widget->picture = toQImage(it->second);
  widget->update();
}

void setWidgetEnabled(int n, bool enabled) {
  auto it = tk().widgets.find(n);
  if (it != tk().widgets.end()) it->second->setEnabled(enabled);
}

bool widgetEnabled(int n) {
  auto it = tk().widgets.find(n);
  return it != tk().widgets.end() && it->second->isEnabled();
}

}  // namespace gui
