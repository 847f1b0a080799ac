// SPDX-License-Identifier: GPL-3.0-or-later
// The toolkit record and our event queue over Qt 6: starting and releasing the
// toolkit, and waiting for the next event. GUI thread only, except that other
// threads post through platform/posted_events, which wakes this thread through
// an eventfd that Qt watches here.
#include "platform/gui_qt_toolkit.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QIcon>
#include <QMainWindow>
#include <QPixmap>
#include <QScreen>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/posted_events.h"
#include "platform/window_icon.h"

namespace gui {
namespace {

// Queues the posted events; true when one of them asks to close the modal boxes.
bool drainPosted() {
  bool closeModals = false;
  PostedEvent posted;
  while (takePostedEvent(posted)) {
    closeModals = closeModals || posted.code == tk().closeModalsCode;
    Event e;
    e.kind = EventKind::Custom;
    e.customCode = posted.code;
    std::memcpy(e.text, posted.text, sizeof e.text);
    push(e);
  }
  return closeModals;
}

// Rejects the modal boxes from the top down; each one's exec returns once
// control is back in its loop. Bounded: a box that refuses to close stays.
void closeModalBoxes() {
  constexpr int kMostNested = 8;
  for (int i = 0; i < kMostNested; ++i) {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr) return;
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
      dialog->reject();
    } else {
      modal->close();
    }
  }
}

// The oldest event, posted ones drained in first; false when there is none.
bool takeEvent(Event& out) {
  Toolkit& t = tk();
  if (!t.embedded) drainPosted();
  if (t.pending.empty()) return false;
  out = t.pending.front();
  t.pending.pop_front();
  return true;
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

Toolkit* programToolkit() {
  static Toolkit instance;
  return &instance;
}

Toolkit* selected = nullptr;  // GUI thread; null: the program's own record

}  // namespace

Toolkit& tk() { return selected != nullptr ? *selected : *programToolkit(); }

ToolkitScope::ToolkitScope(Toolkit* owner) : previous(selected) { selected = owner; }
ToolkitScope::~ToolkitScope() { selected = previous; }

Toolkit* createToolkit() { return new Toolkit(); }
void selectToolkit(Toolkit* t) { selected = t; }
Toolkit* selectedToolkit() { return selected; }

void destroyToolkit(Toolkit* t) {
  if (t == nullptr) return;
  {
    ToolkitScope scope(t);
    releaseToolkit();
  }
  if (selected == t) selected = nullptr;
  delete t;
}

bool joinHostToolkit() {
  Toolkit& t = tk();
  if (t.app == nullptr) t.app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (t.app != nullptr) {
    // Widgets live on the application's thread, and the host's window is an
    // X11 one: an application object made elsewhere or for another platform
    // (another plugin's, offscreen) cannot hold this window.
    return t.app->thread() == QThread::currentThread() && QGuiApplication::platformName() == QStringLiteral("xcb");
  }
  if (QCoreApplication::instance() != nullptr) return false;  // an application without widgets
  // The host's window is an X11 one (also under XWayland): ours must be too.
  if (std::getenv("DISPLAY") == nullptr) return false;
  QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Round);
  // QApplication keeps argc and argv for its whole life, which is the process's.
  static char name[] = "sonaquill", platformOption[] = "-platform", xcb[] = "xcb";
  static char* argv[] = {name, platformOption, xcb, nullptr};
  static int argc = 3;
  t.app = new QApplication(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  return true;
}

// Whoever made the application object (the host, another plugin, this
// window), Qt's events run only where a Qt loop runs them: a Qt host calls
// idle from inside its QEventLoop::exec, a GTK host from its own loop, where
// nobody else may run them (another Qt plugin's DSP made the application and
// runs no loop). A nested pass inside a running loop is left out: the host's
// loop delivers them, and re-entering it from its own timer is its business.
void deliverWaitingEvents() {
  if (tk().app == nullptr || QThread::currentThread()->loopLevel() > 0) return;
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool takeEventNow(Event& e) { return takeEvent(e); }

void push(const Event& e) {
  tk().pending.push_back(e);
  if (e.time == std::chrono::steady_clock::time_point{}) tk().pending.back().time = std::chrono::steady_clock::now();
}

void pushWidgetEvent(int n, EventType type) {
  Event e;
  e.kind = EventKind::Widget;
  e.object = n;
  e.type = type;
  push(e);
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

QWidget* dialogParent() { return tk().embedded ? nullptr : tk().window; }

void openDialogOfWindow(QDialog* dialog) {
  Toolkit& t = tk();
  if (t.embedded) {
    if (t.hostWindow != nullptr) {
      dialog->winId();  // its native window, made now, to take the host's as its transient parent
      dialog->windowHandle()->setTransientParent(t.hostWindow);
    }
    if (t.window != nullptr) QObject::connect(t.window, &QObject::destroyed, dialog, &QObject::deleteLater);
  }
  dialog->open();
}

void centreOnScreen(QWidget* window) {
  if (tk().embedded && window == tk().window) return;  // a window inside a host's stays where the host put it
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  QRect area = screen->availableGeometry();
  QSize size = window->frameGeometry().size();
  window->move(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
}

int toolkitOptionValues(const std::string& argument) {
  // QGuiApplication's and QApplication's options, and the X11 platform's
  // (-display, -geometry, -title, -icon); Qt takes "--name" as "-name" too.
  struct ToolkitOption {
    const char* name;
    int values;
  };
  static constexpr ToolkitOption kOptions[] = {
      {"platform", 1}, {"platformpluginpath", 1}, {"platformtheme", 1}, {"plugin", 1},
      {"qwindowgeometry", 1}, {"qwindowtitle", 1}, {"qwindowicon", 1}, {"display", 1},
      {"geometry", 1}, {"title", 1}, {"icon", 1}, {"session", 1}, {"style", 1},
      {"stylesheet", 1}, {"reverse", 0}, {"widgetcount", 0}, {"testability", 0}};
  if (argument.size() < 2 || argument[0] != '-') return -1;
  std::string name = argument.substr(argument[1] == '-' ? 2 : 1);
  const size_t equals = name.find('=');
  const bool valueAttached = equals != std::string::npos;
  if (valueAttached) name.resize(equals);
  for (const ToolkitOption& option : kOptions) {
    if (name != option.name) continue;
    if (valueAttached) return option.values == 1 ? 0 : -1;
    return option.values;
  }
  return -1;
}

bool initToolkit(const std::vector<std::string>& toolkitArguments) {
  Toolkit& t = tk();
  if (t.app != nullptr) return true;
  bool displayNamed = false;  // "-platform offscreen" or "-display :1" on the command line
  for (size_t i = 0; i < toolkitArguments.size(); i += 1 + std::max(0, toolkitOptionValues(toolkitArguments[i]))) {
    std::string name = toolkitArguments[i].substr(toolkitArguments[i].rfind("--", 0) == 0 ? 2 : 1);
    name = name.substr(0, name.find('='));
    displayNamed = displayNamed || name == "platform" || name == "display";
  }
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (!displayNamed && (platform == nullptr || *platform == '\0') && std::getenv("DISPLAY") == nullptr &&
      std::getenv("WAYLAND_DISPLAY") == nullptr) {
    return false;  // Qt would abort without a display
  }
  // Whole-number scale factors keep every canvas pixel a crisp block.
  QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Round);
  qInstallMessageHandler(quietMessages);
  // QApplication keeps argc and argv for its whole life.
  static std::vector<std::string> arguments;
  static std::vector<char*> argv;
  static int argc = 0;
  arguments.assign({"sonaquill"});
  arguments.insert(arguments.end(), toolkitArguments.begin(), toolkitArguments.end());
  argv.clear();
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  argc = static_cast<int>(arguments.size());
  t.app = new QApplication(argc, argv.data());
  setProgramIcon();
  QApplication::setQuitOnLastWindowClosed(false);
  int fd = postedEventsWakeFd();
  if (fd >= 0) {
    t.postedNotifier = new QSocketNotifier(fd, QSocketNotifier::Read);
    QObject::connect(t.postedNotifier, &QSocketNotifier::activated, [] {
      acknowledgePostedEvents();
      // Here also while a modal box runs its own loop and the program's loop waits for it.
      if (drainPosted()) closeModalBoxes();
    });
  }
  return true;
}

void releaseToolkit() {
  Toolkit& t = tk();
  t.drawTarget = nullptr;
  t.drawCanvas = nullptr;
  closeFileDialog();
  delete t.window;  // deletes every widget, the menu and the status bar
  t.window = nullptr;
  delete t.hostWindow;  // a foreign window's record: the host's native window stays
  t.hostWindow = nullptr;
  t.windowNumber = 0;
  t.client = nullptr;
  t.widgets.clear();
  t.images.clear();
  t.pending.clear();
  t.drops.clear();
  t.eventFiles.clear();
  t.menuItems.clear();
  t.statusBar = nullptr;
  t.statusFields.clear();
  t.menu = nullptr;
  t.menuOfSubmenu = nullptr;
  if (t.embedded) return;  // the posted events are the program's own window's
  PostedEvent discarded;
  while (takePostedEvent(discarded)) {
  }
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

void closeModalsOn(int code) { tk().closeModalsCode = code; }

}  // namespace gui
