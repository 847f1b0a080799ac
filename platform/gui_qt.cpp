// The GUI toolkit operations over Qt 6 Widgets. GUI thread only, except that
// other threads post through platform/posted_events (woken here by an eventfd).
// Each Qt event or signal becomes one plain gui::Event in our queue; the
// program decides what it means. Canvases and images are our own pixel
// buffers drawn with exact integer rasterisation, so tests can read pixels and
// a scaled screen shows crisp blocks instead of blur.
#include "platform/gui.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSlider>
#include <QSocketNotifier>
#include <QStatusBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>

#include "platform/posted_events.h"
#include "platform/window_icon.h"

namespace gui {
namespace {

QRgb toQRgb(uint32_t bgr) {
  return qRgb(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF), static_cast<int>((bgr >> 16) & 0xFF));
}

uint32_t fromQRgb(QRgb rgb) {
  return static_cast<uint32_t>(qRed(rgb)) | (static_cast<uint32_t>(qGreen(rgb)) << 8) |
         (static_cast<uint32_t>(qBlue(rgb)) << 16);
}

struct Toolkit {
  QApplication* app = nullptr;
  QSocketNotifier* postedNotifier = nullptr;
  QMainWindow* window = nullptr;
  QWidget* client = nullptr;
  std::map<int, QWidget*> widgets;
  std::map<int, QImage> images;
  std::deque<Event> pending;
  std::map<int, QImage> drops;  // dropId -> carried image (null image: no image data)
  int nextDropId = 1;
  int nextDynamicImage = 1000;  // images made from drops
  QImage* drawTarget = nullptr;
  QWidget* drawCanvas = nullptr;
  QStatusBar* statusBar = nullptr;
  std::vector<QLabel*> statusFields;
  QMenu* menu = nullptr;
  void (*messageBoxHook)(const char*, const char*) = nullptr;
  void (*imageDragHook)(int) = nullptr;
  bool dragRunning = false;  // startImageDrag is inside its drag
};

Toolkit& tk() {
  static Toolkit instance;
  return instance;
}

void push(const Event& e) { tk().pending.push_back(e); }

void pushWidgetEvent(int n, EventType type) {
  Event e;
  e.kind = EventKind::Widget;
  e.object = n;
  e.type = type;
  push(e);
}

void drainPosted() {
  PostedEvent posted;
  while (takePostedEvent(posted)) {
    Event e;
    e.kind = EventKind::Custom;
    e.customCode = posted.code;
    std::memcpy(e.text, posted.text, sizeof e.text);
    push(e);
  }
}

int pushDrop(int widget, const QImage& image, bool fromOwnDrag) {
  Toolkit& t = tk();
  int id = t.nextDropId++;
  t.drops[id] = image;
  Event e;
  e.kind = EventKind::Drop;
  e.object = widget;
  e.dropId = id;
  e.dropFromOwnDrag = fromOwnDrag;
  push(e);
  return id;
}

int buttonBits(Qt::MouseButtons buttons) {
  int bits = 0;
  if (buttons & Qt::LeftButton) bits |= kLeftButtonBit;
  if (buttons & Qt::RightButton) bits |= kRightButtonBit;
  return bits;
}

// Accepts dropped images with the copy action; shared by canvases and image widgets.
template <typename Base>
class DropTarget : public Base {
 public:
  using Base::Base;
  int number = 0;

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override {
    if (event->mimeData()->hasImage()) {
      event->setDropAction(Qt::CopyAction);
      event->accept();
    }
  }
  void dragMoveEvent(QDragMoveEvent* event) override {
    if (event->mimeData()->hasImage()) {
      event->setDropAction(Qt::CopyAction);
      event->accept();
    }
  }
  void dropEvent(QDropEvent* event) override {
    QImage image;
    if (event->mimeData()->hasImage()) image = qvariant_cast<QImage>(event->mimeData()->imageData());
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // Qt names a source only for drags of this process; ours all come from startImageDrag.
    pushDrop(number, image, tk().dragRunning && event->source() != nullptr);
  }
};

class Canvas : public DropTarget<QWidget> {
 public:
  QImage image;
  bool confine = false;

  explicit Canvas(QWidget* parent) : DropTarget<QWidget>(parent) {
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRect(0, 0, image.width(), image.height()), image);
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) send(EventType::LeftDown, event);
    else if (event->button() == Qt::RightButton) send(EventType::RightDown, event);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) send(EventType::LeftUp, event);
  }
  // The second press of a double-click arrives as a press followed by the double-click.
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) {
      send(EventType::LeftDown, event);
      send(EventType::LeftDoubleClick, event);
    } else if (event->button() == Qt::RightButton) {
      send(EventType::RightDown, event);
      send(EventType::RightDoubleClick, event);
    }
  }
  void mouseMoveEvent(QMouseEvent* event) override { send(EventType::MouseMove, event); }

 private:
  void send(EventType type, QMouseEvent* event) {
    QPointF position = event->position();
    int x = static_cast<int>(std::floor(position.x()));
    int y = static_cast<int>(std::floor(position.y()));
    if (confine) {  // handlers index arrays with these: a position outside must be impossible
      x = std::clamp(x, 0, image.width() - 1);
      y = std::clamp(y, 0, image.height() - 1);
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
};

class ImageWidget : public DropTarget<QWidget> {
 public:
  QImage picture;
  explicit ImageWidget(QWidget* parent) : DropTarget<QWidget>(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.drawImage(QPoint(0, 0), picture);
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    armDrag(event);
    pushWidgetEvent(number, EventType::LeftClick);
  }
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    armDrag(event);
    pushWidgetEvent(number, EventType::LeftDoubleClick);
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (!dragArmed || !(event->buttons() & Qt::LeftButton)) return;
    if ((event->position().toPoint() - pressPosition).manhattanLength() < QApplication::startDragDistance()) return;
    dragArmed = false;  // one drag start per press
    pushWidgetEvent(number, EventType::DragStart);
  }
  void mouseReleaseEvent(QMouseEvent*) override { dragArmed = false; }

 private:
  void armDrag(QMouseEvent* event) {
    dragArmed = true;
    pressPosition = event->position().toPoint();
  }
  bool dragArmed = false;
  QPoint pressPosition;
};

class MainWindow : public QMainWindow {
 protected:
  void closeEvent(QCloseEvent* event) override {
    event->ignore();  // the event loop decides
    Event e;
    e.kind = EventKind::Close;
    e.object = 9;
    push(e);
  }
};

// Watches the application's key events: a letter meant for the main window,
// one of its widgets or a list it popped up becomes one Key event and goes no
// further. The window system's own pass (to a QWindow) goes on unchanged, and
// so does every other key; shortcuts (Escape) fire before any key event. The
// main window's deactivation becomes one FocusLost event.
//
// X11 reports each auto-repeat of a held key as a release and a press with
// the same time stamp. Qt flags the pair only when the press has already
// reached its queue as it takes the release; on a busy machine it often has
// not, and the pair would pass as a real release and a new press. So a
// release waits up to kRepeatPairMs for its press:
//   release H t=5000, press H t=5000   -> one press flagged as auto-repeat
//   release H t=5000, press H t=5180   -> release, then press (played again)
//   release H t=5000, nothing in 40 ms -> release
constexpr int kRepeatPairMs = 40;  // far above the pair's gap; a note-off 40 ms late is not heard in a release

class LetterKeys : public QObject {
 public:
  explicit LetterKeys(QWidget* window) : QObject(window), mainWindow(window) {
    releaseTimer.setSingleShot(true);
    QObject::connect(&releaseTimer, &QTimer::timeout, [this] { flushRelease(); });
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::WindowDeactivate && watched == mainWindow) {
      flushRelease();
      Event e;
      e.kind = EventKind::FocusLost;
      e.object = 9;
      push(e);
      return false;
    }
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    auto* key = static_cast<QKeyEvent*>(event);
    if (widget == nullptr || key->key() < Qt::Key_A || key->key() > Qt::Key_Z) return false;
    QWidget* top = widget->window();
    if (top->windowType() == Qt::Popup && top->parentWidget() != nullptr) top = top->parentWidget()->window();
    if (top != mainWindow) return false;  // a message box keeps its keys
    Event e;
    e.kind = EventKind::Key;
    e.object = 9;
    e.type = event->type() == QEvent::KeyPress ? EventType::KeyDown : EventType::KeyUp;
    e.key = 'A' + (key->key() - Qt::Key_A);
    e.autoRepeat = key->isAutoRepeat();
    if (e.type == EventType::KeyUp && !e.autoRepeat) {
      flushRelease();
      pendingRelease = e;
      pendingTime = key->timestamp();
      releaseTimer.start(kRepeatPairMs);
      return true;
    }
    if (e.type == EventType::KeyDown && pendingRelease.key == e.key && pendingTime == key->timestamp()) {
      pendingRelease = Event{};  // the two halves of one auto-repeat
      releaseTimer.stop();
      e.autoRepeat = true;
    }
    flushRelease();
    push(e);
    return true;
  }

 private:
  void flushRelease() {
    releaseTimer.stop();
    if (pendingRelease.kind == EventKind::Key) push(pendingRelease);
    pendingRelease = Event{};
  }

  QWidget* mainWindow;
  QTimer releaseTimer;
  Event pendingRelease;       // kind None when no release waits
  unsigned long pendingTime = 0;
};

template <typename T>
T* widgetAs(int n) {
  auto it = tk().widgets.find(n);
  return it == tk().widgets.end() ? nullptr : dynamic_cast<T*>(it->second);
}

void place(int n, QWidget* widget, int x, int y, int w, int h) {
  Toolkit& t = tk();
  widget->setGeometry(x, y, w, h);
  widget->show();
  auto old = t.widgets.find(n);
  if (old != t.widgets.end()) delete old->second;
  t.widgets[n] = widget;
}

QWidget* parentForWidgets() { return tk().client; }

// Windows message texts separate lines with a carriage return; Qt wants "\n".
QString displayText(const char* text) {
  QString s = QString::fromUtf8(text);
  s.replace("\r\n", "\n");
  s.replace('\r', '\n');
  return s;
}

void plot(int x, int y, QRgb colour) {
  QImage* target = tk().drawTarget;
  if (x < 0 || y < 0 || x >= target->width() || y >= target->height()) return;
  reinterpret_cast<QRgb*>(target->scanLine(y))[x] = colour;
}

void centreOnScreen(QWidget* window) {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  QRect area = screen->availableGeometry();
  QSize size = window->frameGeometry().size();
  window->move(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
}

// Qt's warnings (a platform plugin's missing feature, a font fallback) are not
// the user's business; critical and fatal messages still reach the terminal.
void quietMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", qPrintable(message));
}

// The icon of the window and its message boxes, from the PNG built into the
// program; the desktop file name lets a Wayland compositor match the window
// to the menu entry sonaquill.desktop.
void setProgramIcon() {
  QPixmap icon;
  if (icon.loadFromData(kWindowIconPng, static_cast<uint>(kWindowIconPngSize), "PNG")) {
    QApplication::setWindowIcon(QIcon(icon));
  }
  QGuiApplication::setDesktopFileName(QStringLiteral("sonaquill"));
}

}  // namespace

// --- Toolkit and queue -------------------------------------------------------

bool initToolkit() {
  Toolkit& t = tk();
  if (t.app != nullptr) return true;
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if ((platform == nullptr || *platform == '\0') && std::getenv("DISPLAY") == nullptr &&
      std::getenv("WAYLAND_DISPLAY") == nullptr) {
    return false;  // Qt would abort without a display
  }
  // Whole-number scale factors keep every canvas pixel a crisp block.
  QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Round);
  qInstallMessageHandler(quietMessages);
  static int argc = 1;
  static char name[] = "sonaquill";
  static char* argv[] = {name, nullptr};
  t.app = new QApplication(argc, argv);
  setProgramIcon();
  QApplication::setQuitOnLastWindowClosed(false);
  int fd = postedEventsWakeFd();
  if (fd >= 0) {
    t.postedNotifier = new QSocketNotifier(fd, QSocketNotifier::Read);
    QObject::connect(t.postedNotifier, &QSocketNotifier::activated, [] {
      acknowledgePostedEvents();
      drainPosted();
    });
  }
  return true;
}

void releaseToolkit() {
  Toolkit& t = tk();
  t.drawTarget = nullptr;
  t.drawCanvas = nullptr;
  delete t.window;  // deletes every widget, the menu and the status bar
  t.window = nullptr;
  t.client = nullptr;
  t.widgets.clear();
  t.images.clear();
  t.pending.clear();
  t.drops.clear();
  t.statusBar = nullptr;
  t.statusFields.clear();
  t.menu = nullptr;
  PostedEvent discarded;
  while (takePostedEvent(discarded)) {
  }
}

// The oldest event, posted ones drained in first; false when there is none.
static bool takeEvent(Event& out) {
  Toolkit& t = tk();
  drainPosted();
  if (t.pending.empty()) return false;
  out = t.pending.front();
  t.pending.pop_front();
  return true;
}

Event waitEvent() {
  Event e;
  for (;;) {
    if (takeEvent(e)) return e;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
}

Event waitEventFor(int ms) {
  QElapsedTimer clock;
  clock.start();
  QTimer timer;
  timer.setSingleShot(true);
  Event e;
  for (;;) {
    if (takeEvent(e)) return e;
    qint64 remaining = ms - clock.elapsed();
    if (remaining <= 0) return Event{};
    timer.start(static_cast<int>(remaining));  // wakes the wait below
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
}

bool postCustomEvent(int code, const char* text) { return postEvent(code, text); }

// --- Main window ---------------------------------------------------------------

bool openMainWindow(int clientWidth, int clientHeight, const char* title) {
  Toolkit& t = tk();
  if (t.app == nullptr) return false;
  delete t.window;
  t.window = new MainWindow();
  t.window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  t.window->setWindowTitle(QString::fromUtf8(title));
  t.client = new QWidget(t.window);
  t.client->setFixedSize(clientWidth, clientHeight);
  t.window->setCentralWidget(t.client);
  t.window->layout()->setSizeConstraint(QLayout::SetFixedSize);  // no resizing
  t.app->installEventFilter(new LetterKeys(t.window));  // goes with the window
  t.window->move(0, 0);
  t.window->show();
  centreOnScreen(t.window);
  return true;
}

// --- Widgets ----------------------------------------------------------------------

void createFrame(int n, int x, int y, int w, int h, const char* text) {
  place(n, new QGroupBox(QString::fromUtf8(text), parentForWidgets()), x, y, w, h);
  tk().widgets[n]->lower();  // frames sit behind the controls they surround
}

void createButton(int n, int x, int y, int w, int h, const char* text) {
  auto* button = new QPushButton(QString::fromUtf8(text), parentForWidgets());
  QObject::connect(button, &QPushButton::clicked, [n] { pushWidgetEvent(n, EventType::Changed); });
  place(n, button, x, y, w, h);
}

void createCanvas(int n, int x, int y, int w, int h, bool confinePointer) {
  auto* canvas = new Canvas(parentForWidgets());
  canvas->number = n;
  canvas->confine = confinePointer;
  canvas->image = QImage(w, h, QImage::Format_RGB32);
  canvas->image.fill(Qt::black);
  place(n, canvas, x, y, w, h);
}

void createCheckBox(int n, int x, int y, int w, int h, const char* text) {
  auto* box = new QCheckBox(QString::fromUtf8(text), parentForWidgets());
  QObject::connect(box, &QCheckBox::clicked, [n] { pushWidgetEvent(n, EventType::Changed); });
  place(n, box, x, y, w, h);
}

void createSlider(int n, int x, int y, int w, int h, int minimum, int maximum) {
  auto* slider = new QSlider(Qt::Horizontal, parentForWidgets());
  slider->setRange(minimum, maximum);
  // Every thumb movement, each step of a drag included, so the value follows the thumb.
  QObject::connect(slider, &QSlider::valueChanged, [n] { pushWidgetEvent(n, EventType::Changed); });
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
  if (it != tk().images.end()) widget->picture = it->second.copy();
  place(n, widget, x, y, w, h);
}

namespace {

// A drop-down list that a wheel turn changes only while it has the keyboard
// focus: one merely under the pointer would otherwise reopen the MIDI input
// and release the held note. The wheel gives it no focus either.
class FocusWheelCombo : public QComboBox {
 public:
  explicit FocusWheelCombo(QWidget* parent) : QComboBox(parent) { setFocusPolicy(Qt::StrongFocus); }

 protected:
  void wheelEvent(QWheelEvent* event) override {
    if (hasFocus()) {
      QComboBox::wheelEvent(event);
    } else {
      event->ignore();  // the window behind may scroll; the list stays
    }
  }
};

}  // namespace

void createCombo(int n, int x, int y, int w, int h) {
  auto* combo = new FocusWheelCombo(parentForWidgets());
  combo->setEditable(false);
  // activated fires on every choice, also of the item already selected.
  QObject::connect(combo, &QComboBox::activated, [n] { pushWidgetEvent(n, EventType::Changed); });
  place(n, combo, x, y, w, h);
}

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
  widget->picture = it->second.copy();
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
  auto* data = new QMimeData();
  data->setImageData(it->second);
  auto* drag = new QDrag(t.window);
  drag->setMimeData(data);
  drag->setPixmap(QPixmap::fromImage(it->second));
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
  t.images[number] = image.convertToFormat(QImage::Format_RGB32);
  return number;
}

// --- Off-screen images -------------------------------------------------------------

bool createImage(int n, int w, int h) {
  if (tk().app == nullptr || w <= 0 || h <= 0) return false;
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::black);
  tk().images[n] = image;
  return true;
}

void copyImage(int source, int target) {
  auto it = tk().images.find(source);
  if (it != tk().images.end()) tk().images[target] = it->second.copy();
}

void resizeImageSmooth(int n, int w, int h) {
  auto it = tk().images.find(n);
  if (it == tk().images.end()) return;
  // Qt averages source pixels when it shrinks with smoothing.
  it->second = it->second.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                   .convertToFormat(QImage::Format_RGB32);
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
  QImage* target = tk().drawTarget;
  if (target == nullptr) return;
  int left = std::max(x, 0), top = std::max(y, 0);
  int right = std::min(x + w, target->width()), bottom = std::min(y + h, target->height());
  QRgb value = toQRgb(colour);
  for (int row = top; row < bottom; ++row) {
    QRgb* line = reinterpret_cast<QRgb*>(target->scanLine(row));
    std::fill(line + left, line + std::max(left, right), value);
  }
}

void drawLine(int x1, int y1, int x2, int y2, uint32_t colour) {
  if (tk().drawTarget == nullptr) return;
  QRgb value = toQRgb(colour);
  // Bresenham over every octant; both end points are drawn.
  int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
  int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
  int error = dx + dy;
  for (;;) {
    plot(x1, y1, value);
    if (x1 == x2 && y1 == y2) break;
    int doubled = 2 * error;
    if (doubled >= dy) {
      error += dy;
      x1 += sx;
    }
    if (doubled <= dx) {
      error += dx;
      y1 += sy;
    }
  }
}

void fillCircle(int cx, int cy, int radius, uint32_t colour) {
  if (tk().drawTarget == nullptr) return;
  QRgb value = toQRgb(colour);
  for (int dy = -radius; dy <= radius; ++dy)
    for (int dx = -radius; dx <= radius; ++dx)
      if (dx * dx + dy * dy <= radius * radius) plot(cx + dx, cy + dy, value);
}

void stopDrawing() {
  Toolkit& t = tk();
  if (t.drawCanvas != nullptr) t.drawCanvas->update();
  t.drawTarget = nullptr;
  t.drawCanvas = nullptr;
}

// --- Clipboard, message box, status bar, menu ----------------------------------------

void setClipboardText(const std::string& text) {
  if (tk().app == nullptr) return;
  QGuiApplication::clipboard()->setText(QString::fromLatin1(text.data(), static_cast<int>(text.size())));
}

std::string clipboardText() {
  if (tk().app == nullptr) return {};
  return QGuiApplication::clipboard()->text().toStdString();
}

void messageBox(const char* title, const char* text) {
  Toolkit& t = tk();
  if (t.messageBoxHook != nullptr) {
    t.messageBoxHook(title, text);
    return;
  }
  if (t.app == nullptr) return;
  QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(title), displayText(text), QMessageBox::Ok, t.window);
  box.exec();
}

bool createStatusBar(const std::vector<int>& fieldWidths) {
  Toolkit& t = tk();
  if (t.window == nullptr) return false;
  t.statusBar = t.window->statusBar();
  t.statusBar->setSizeGripEnabled(false);
  t.statusFields.clear();
  for (int width : fieldWidths) {
    auto* field = new QLabel(t.statusBar);
    field->setFixedWidth(width);
    field->setAlignment(Qt::AlignCenter);
    field->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    t.statusBar->addWidget(field);
    t.statusFields.push_back(field);
  }
  centreOnScreen(t.window);
  return true;
}

bool statusBarExists() { return tk().statusBar != nullptr; }

void setStatusField(int field, const char* text) {
  Toolkit& t = tk();
  if (field < 0 || field >= static_cast<int>(t.statusFields.size())) return;
  t.statusFields[field]->setText(QString::fromUtf8(text));
}

bool createMenu(const char* title) {
  Toolkit& t = tk();
  if (t.window == nullptr) return false;
  t.menu = t.window->menuBar()->addMenu(QString::fromUtf8(title));
  centreOnScreen(t.window);
  return t.menu != nullptr;
}

void addMenuItem(int item, const char* text) {
  if (tk().menu == nullptr) return;
  QAction* action = tk().menu->addAction(QString::fromUtf8(text));
  QObject::connect(action, &QAction::triggered, [item] {
    Event e;
    e.kind = EventKind::Menu;
    e.object = item;
    push(e);
  });
}

void bindEscapeToMenuItem(int item) {
  Toolkit& t = tk();
  if (t.window == nullptr) return;
  auto* shortcut = new QShortcut(QKeySequence(Qt::Key_Escape), t.window);
  shortcut->setContext(Qt::WindowShortcut);
  QObject::connect(shortcut, &QShortcut::activated, [item] {
    Event e;
    e.kind = EventKind::Menu;
    e.object = item;
    push(e);
  });
}

// --- Test seam -------------------------------------------------------------------------

void injectEvent(const Event& e) { push(e); }

int injectDrop(int widget, int image, bool fromOwnDrag) {
  QImage carried;
  auto it = tk().images.find(image);
  if (image >= 0 && it != tk().images.end()) carried = it->second.copy();
  return pushDrop(widget, carried, fromOwnDrag);
}

void setImageDragHook(void (*hook)(int image)) { tk().imageDragHook = hook; }

uint32_t canvasPixel(int n, int x, int y) {
  auto* canvas = widgetAs<Canvas>(n);
  if (canvas == nullptr || !canvas->image.valid(x, y)) return 0xFFFFFFFFu;
  return fromQRgb(canvas->image.pixel(x, y));
}

uint32_t imagePixel(int n, int x, int y) {
  auto it = tk().images.find(n);
  if (it == tk().images.end() || !it->second.valid(x, y)) return 0xFFFFFFFFu;
  return fromQRgb(it->second.pixel(x, y));
}

bool sendKeyToWidget(int n, const char* keyName, bool press, bool autoRepeat, unsigned long timestamp) {
  Toolkit& t = tk();
  QWidget* target = n == 9 ? t.window : nullptr;
  if (auto it = t.widgets.find(n); it != t.widgets.end()) target = it->second;
  QKeySequence sequence = QKeySequence::fromString(QString::fromUtf8(keyName));
  if (target == nullptr || sequence.isEmpty()) return false;
  QKeyCombination combination = sequence[0];
  QString name = QString::fromUtf8(keyName);
  QString text = name.size() == 1 ? name.toLower() : QString();  // what a printable key types
  // Not spontaneous: Qt offers a press to the shortcuts first, as for a real key.
  QKeyEvent event(press ? QEvent::KeyPress : QEvent::KeyRelease, combination.key(), combination.keyboardModifiers(),
                  text, autoRepeat);
  event.setTimestamp(timestamp);
  QApplication::sendEvent(target, &event);
  return true;
}

void sendWindowDeactivate() {
  if (tk().window == nullptr) return;
  QEvent event(QEvent::WindowDeactivate);
  QApplication::sendEvent(tk().window, &event);
}

bool imageExists(int n) { return tk().images.count(n) != 0; }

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
    info.value = combo->currentIndex();
    for (int i = 0; i < combo->count(); ++i) info.items.push_back(combo->itemText(i).toStdString());
  } else if (dynamic_cast<Canvas*>(w)) {
    info.kind = "canvas";
  } else if (dynamic_cast<ImageWidget*>(w)) {
    info.kind = "image";
  }
  return info;
}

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
  for (QAction* action : tk().window->menuBar()->actions()) titles.push_back(action->text().toStdString());
  return titles;
}

void setMessageBoxHook(void (*hook)(const char* title, const char* text)) { tk().messageBoxHook = hook; }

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
  QWheelEvent wheel(inside, w->mapToGlobal(inside), QPoint(), QPoint(0, -120 * notches), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(w, &wheel);  // through the application, which also gives wheel focus
}

}  // namespace gui
