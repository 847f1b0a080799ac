// SPDX-License-Identifier: GPL-3.0-or-later
// The LV2 instrument's own window in a Qt host of our own: the module as the
// build leaves it, loaded the way a host loads it, its windows made children
// of the host's windows on the test's X display. The test is the host: it
// owns the application object, delivers Qt's events and calls the window's
// idle function. A person's clicks reach the window as Qt mouse events.
//
// Two instances' windows are open at once: each shows its own instance (also
// one restored while the window is open), an edit in one reaches that
// instance only, a host's port change moves the slider without being written
// back, a slider moved by a person is written to its port, and an instance
// whose window closed plays on as before.
//
// The host comes in two kinds: a Qt host, which runs Qt's events itself, and
// a host that runs none (a GTK host where another Qt plugin made the
// application object first: here the test's own), which only calls idle.
// In both a person's input reaches the instance; a file dialog open in one
// window holds neither the idle call nor the other window; a note whose key's
// release never came ends when the window loses the keyboard or the key's
// repeats stop.
#include <dlfcn.h>
#include <lv2/data-access/data-access.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QImage>
#include <QTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QThread>
#include <QPushButton>
#include <QSlider>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <initializer_list>
#include <optional>
#include <utility>

#include "core/instrument.h"
#include "tests/lv2_test_host.h"

namespace {

// The test process's application object: the window takes it as a Qt host's.
QApplication& application() {
  static int argc = 1;
  static char name[] = "lv2_window_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);  // lives as long as the process
  return *app;
}

const LV2UI_Descriptor* windowDescriptor() {
  static void* module = dlopen(SONAQUILL_LV2_BUNDLE "/sonaquill_ui.so", RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) return nullptr;
  auto* entry = reinterpret_cast<const LV2UI_Descriptor* (*)(uint32_t)>(dlsym(module, "lv2ui_descriptor"));
  return entry == nullptr ? nullptr : entry(0);
}

// Qt's waiting events delivered, as a Qt host's loop does between idle calls.
void deliverEvents() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

// How the host runs the window: QtLoop, as a Qt host, which delivers Qt's
// events; IdleOnly, as a GTK host beside another Qt plugin's application
// object, which runs no Qt loop and only calls idle. In IdleOnly a person's
// input is posted, as the window system's reaches Qt's queue, so only the
// window's own idle call can deliver it.
enum class HostKind { QtLoop, IdleOnly };

// One instance's window in a host window of the test's own.
class Window {
 public:
  explicit Window(Instance& instance, HostKind kind = HostKind::QtLoop) : kind_(kind) {
    application();
    host_ = std::make_unique<QWidget>();
    host_->resize(800, 450);
    host_->show();
    dataAccess_.data_access = instance.extensionData();
    parent_ = {LV2_UI__parent, reinterpret_cast<void*>(host_->winId())};
    instanceAccess_ = {LV2_INSTANCE_ACCESS_URI, instance.handle()};
    dataAccessFeature_ = {LV2_DATA_ACCESS_URI, &dataAccess_};
    resize_ = {this, [](LV2UI_Feature_Handle h, int w, int hgt) {
                 static_cast<Window*>(h)->size_ = {w, hgt};
                 return 0;
               }};
    resizeFeature_ = {LV2_UI__resize, &resize_};
    mapFeature_ = {LV2_URID__map, &host().urids.feature};
    const LV2_Feature* features[] = {&parent_, &instanceAccess_, &dataAccessFeature_, &resizeFeature_, &mapFeature_,
                                     nullptr};
    descriptor_ = windowDescriptor();
    if (descriptor_ == nullptr) return;
    LV2UI_Widget widget = nullptr;
    handle_ = descriptor_->instantiate(descriptor_, kPluginUri, SONAQUILL_LV2_BUNDLE "/", write, this, &widget, features);
    if (handle_ == nullptr) return;
    idle_ = static_cast<const LV2UI_Idle_Interface*>(descriptor_->extension_data(LV2_UI__idleInterface));
    window_ = QWidget::find(static_cast<WId>(reinterpret_cast<uintptr_t>(widget)));
    deliverEvents();
  }
  ~Window() { close(); }

  bool ok() const { return handle_ != nullptr && idle_ != nullptr && window_ != nullptr; }
  std::pair<int, int> size() const { return size_; }

  // The host closes the window; the instance stays.
  void close() {
    if (handle_ != nullptr) descriptor_->cleanup(handle_);
    handle_ = nullptr;
    window_ = nullptr;
  }

  // One turn of the host: Qt's events (a Qt host), then one idle call of the window.
  void idle() {
    if (kind_ == HostKind::QtLoop) deliverEvents();
    ASSERT_EQ(idle_->idle(handle_), 0);
  }
  // The idle call alone, as the host makes it (inside its loop, a Qt host's too).
  int idleCall() { return idle_->idle(handle_); }

  // The host tells the window where a control port stands.
  void portEvent(ParameterId id, float value) {
    for (uint32_t i = 0; i < kPortParameters.size(); ++i)
      if (kPortParameters[i] == id) descriptor_->port_event(handle_, kFirstParameterPort + i, sizeof value, 0, &value);
    deliverEvents();
  }

  // The window's widget of a kind at client geometry (x, y, w, h), or null.
  template <typename T = QWidget>
  T* widgetAt(int x, int y, int w, int h) const {
    for (T* widget : window_->findChildren<T*>())
      if (widget->geometry() == QRect(x, y, w, h)) return widget;
    return nullptr;
  }
  QSlider* envelopeSlider(int column) const { return widgetAt<QSlider>(30 + 120 * column, 315, 100, 20); }
  QWidget* slotPicture(int slot) const { return widgetAt(10 + 96 * (slot - 1), 200, kSlotPictureWidth, kSlotPictureHeight); }
  QPushButton* button(const char* text) const {
    for (QPushButton* b : window_->findChildren<QPushButton*>())
      if (b->text() == text) return b;
    return nullptr;
  }

  // A press and release at point (x, y) of a widget; only the press when pressOnly.
  void click(QWidget* widget, QPointF at, Qt::MouseButton button, bool pressOnly = false) const {
    ASSERT_NE(widget, nullptr);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      if (type == QEvent::MouseButtonRelease && pressOnly) break;
      const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton;
      if (kind_ == HostKind::IdleOnly) {
        QCoreApplication::postEvent(widget, new QMouseEvent(type, at, widget->mapToGlobal(at), button, held, Qt::NoModifier));
      } else {
        QMouseEvent event(type, at, widget->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
      }
    }
  }
  // A press and release at canvas point (x, y) of the waveform canvas.
  void clickWaveCanvas(int x, int y, Qt::MouseButton button) const {
    click(widgetAt(10, 10, kCanvasWidth, kCanvasHeight), QPointF(x, y), button);
  }
  void clickSlot(int slot) const { click(slotPicture(slot), QPointF(43, 25), Qt::LeftButton, true); }

  // The triangle (one point at the top of the centre column) rendered, picked up and stored in `slot`.
  void storeTriangle(int slot) {
    clickWaveCanvas(128, 0, Qt::LeftButton);
    ASSERT_NE(button("render"), nullptr);
    click(button("render"), QPointF(5, 5), Qt::LeftButton);
    idle();
    clickWaveCanvas(100, 50, Qt::RightButton);
    idle();
    clickSlot(slot);
    idle();
  }

  // A letter key pressed or released while the window has the keyboard, at
  // the system's time stamp; autoRepeat: the system repeating a held key.
  void key(QEvent::Type type, Qt::Key letter, bool autoRepeat = false, unsigned long timestamp = 0) const {
    QKeyEvent event(type, letter, Qt::NoModifier, QString(QChar('a' + (letter - Qt::Key_A))), autoRepeat);
    event.setTimestamp(timestamp);
    QApplication::sendEvent(widgetAt(10, 10, kCanvasWidth, kCanvasHeight), &event);
  }
  // The File menu's item whose text begins with `text` ("Open").
  QAction* fileMenuItem(const char* text) const {
    for (QAction* action : window_->findChildren<QAction*>())
      if (action->text().startsWith(QString::fromUtf8(text))) return action;
    return nullptr;
  }
  QString caption() const { return window_->windowTitle(); }
  QWidget* widget() const { return window_; }
  QWidget* hostWindow() const { return host_.get(); }
  QImage spectrum() const { return widgetAt(270, 10, kCanvasWidth, kCanvasHeight)->grab().toImage(); }

  std::vector<std::pair<uint32_t, float>> writes;  // (port, value) the window wrote to control ports
  std::vector<std::vector<uint8_t>> midiSent;      // the MIDI events the window sent to the instance's input

 private:
  static void write(LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer) {
    Window& self = *static_cast<Window*>(controller);
    if (protocol == host().urids.map(LV2_ATOM__eventTransfer) && port == kMidiInPort && size >= sizeof(LV2_Atom)) {
      const auto* atom = static_cast<const LV2_Atom*>(buffer);
      ASSERT_EQ(atom->type, host().urids.map(LV2_MIDI__MidiEvent));
      ASSERT_EQ(size, sizeof(LV2_Atom) + atom->size);
      const auto* bytes = reinterpret_cast<const uint8_t*>(atom + 1);
      self.midiSent.emplace_back(bytes, bytes + atom->size);
      return;
    }
    if (protocol != 0 || size != sizeof(float)) {
      ADD_FAILURE() << "the window wrote " << size << " bytes of protocol " << protocol << " to port " << port;
      return;
    }
    self.writes.emplace_back(port, *static_cast<const float*>(buffer));
  }

  HostKind kind_;
  std::unique_ptr<QWidget> host_;
  LV2_Extension_Data_Feature dataAccess_{};
  LV2_Feature parent_{}, instanceAccess_{}, dataAccessFeature_{}, resizeFeature_{}, mapFeature_{};
  LV2UI_Resize resize_{};
  const LV2UI_Descriptor* descriptor_ = nullptr;
  LV2UI_Handle handle_ = nullptr;
  const LV2UI_Idle_Interface* idle_ = nullptr;
  QWidget* window_ = nullptr;
  std::pair<int, int> size_{0, 0};
};

// Whether a slot picture shows anything but white.
bool showsPicture(QWidget* picture) {
  const QImage image = picture->grab().toImage();
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if ((image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) return true;
  return false;
}

// The envelope sliders' positions in the window: attack, decay, sustain, release.
std::vector<int> envelopeShown(const Window& window) {
  std::vector<int> shown;
  for (int column = 0; column < 4; ++column) {
    QSlider* slider = window.envelopeSlider(column);
    shown.push_back(slider == nullptr ? -1 : slider->value());
  }
  return shown;
}

std::vector<int> envelopeOf(const std::string& document) {
  const Result<Instrument> in = readInstrument(document);
  if (!in.ok()) return {};
  return {in.value().attack, in.value().decay, in.value().sustain, in.value().release};
}

std::vector<int> slotsShown(const Window& window) {
  std::vector<int> shown;
  for (int slot = 1; slot <= kSlotCount; ++slot)
    if (QWidget* picture = window.slotPicture(slot); picture != nullptr && showsPicture(picture)) shown.push_back(slot);
  return shown;
}

std::vector<int> slotsOf(const std::string& document) {
  const Result<Instrument> in = readInstrument(document);
  std::vector<int> stored;
  if (!in.ok()) return stored;
  for (int slot = 1; slot <= kSlotCount; ++slot)
    if (in.value().slots[static_cast<size_t>(slot - 1)].has_value()) stored.push_back(slot);
  return stored;
}

const std::vector<Note> kOneNote = {{100, 0x90, 69, 100}, {20000, 0x80, 69, 0}};
const std::vector<uint32_t> kBlocks = {256};

class Lv2Window : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the window's tests need an X display";
    ASSERT_NE(host().plugin, nullptr);
    ASSERT_NE(windowDescriptor(), nullptr) << "no window module in " SONAQUILL_LV2_BUNDLE ": " << dlerror();
    ASSERT_TRUE(a.ok() && b.ok() && twinOfA.ok());
    ASSERT_EQ(a.restore(padDocument), LV2_STATE_SUCCESS);
    ASSERT_EQ(twinOfA.restore(padDocument), LV2_STATE_SUCCESS);
  }
  const std::string padDocument = exampleDocument("soft-pad.sonaquill");
  Instance a, b, twinOfA;  // twinOfA: what a plays when nothing reaches it
};

TEST_F(Lv2Window, TheBundleNamesTheWindow) {
  LilvUIs* uis = lilv_plugin_get_uis(host().plugin);
  ASSERT_NE(uis, nullptr);
  LilvNode* uri = lilv_new_uri(host().world, kWindowUri);
  const LilvUI* ui = lilv_uis_get_by_uri(uis, uri);
  ASSERT_NE(ui, nullptr) << kPluginUri << " names no window " << kWindowUri;
  LilvNode* x11 = lilv_new_uri(host().world, LV2_UI__X11UI);
  EXPECT_TRUE(lilv_ui_is_a(ui, x11));
  const std::string binary = lilv_node_as_uri(lilv_ui_get_binary_uri(ui));
  EXPECT_EQ(binary.substr(binary.rfind('/') + 1), kWindowBinary);
  lilv_node_free(x11);
  lilv_node_free(uri);
  lilv_uis_free(uis);
}

// Two windows at once, each showing its own instance; the host learns the window's size.
TEST_F(Lv2Window, EachWindowShowsItsOwnInstance) {
  Window windowOfA(a), windowOfB(b);
  ASSERT_TRUE(windowOfA.ok() && windowOfB.ok());
  windowOfA.idle();
  windowOfB.idle();
  EXPECT_GE(windowOfA.size().first, 795);
  EXPECT_GE(windowOfA.size().second, 400);
  EXPECT_EQ(envelopeShown(windowOfA), envelopeOf(padDocument));
  EXPECT_EQ(slotsShown(windowOfA), slotsOf(padDocument));
  EXPECT_EQ(envelopeShown(windowOfB), envelopeOf(writeInstrument(Instrument{})));
  EXPECT_TRUE(slotsShown(windowOfB).empty());
  // Opening and idling hand nothing over: the instances hold what they held.
  EXPECT_TRUE(windowOfA.writes.empty() && windowOfB.writes.empty());
  EXPECT_EQ(slotsOf(a.save()), slotsOf(padDocument));
  EXPECT_TRUE(slotsOf(b.save()).empty());
}

// Slot 1 stored in B's window: B plays it, A plays on exactly as its twin.
TEST_F(Lv2Window, AnEditReachesItsOwnInstanceOnly) {
  Window windowOfA(a), windowOfB(b);
  ASSERT_TRUE(windowOfA.ok() && windowOfB.ok());
  const std::vector<float> before = b.play(30000, kOneNote, kBlocks);
  EXPECT_EQ(firstSound(before, 0), -1) << "an instrument with no slot stored is silent";
  windowOfB.storeTriangle(1);
  windowOfA.idle();
  EXPECT_EQ(slotsShown(windowOfB), std::vector<int>{1});
  EXPECT_EQ(slotsOf(b.save()), std::vector<int>{1}) << "the instance holds the window's slot: the project saves it";
  const std::vector<float> after = b.play(30000, kOneNote, kBlocks);
  EXPECT_GT(rms(after, 1000, 20000), 0.01) << "the stored slot is heard from the instance";
  EXPECT_EQ(slotsShown(windowOfA), slotsOf(padDocument));
  EXPECT_EQ(a.play(30000, kOneNote, kBlocks), twinOfA.play(30000, kOneNote, kBlocks));
}

// A host's port change moves the window's slider and is not written back; a
// person's slider move is written to its port, and the instance hears it.
TEST_F(Lv2Window, PortsAndSlidersFollowEachOther) {
  Window window(a);
  ASSERT_TRUE(window.ok());
  window.portEvent(ParameterId::Attack, 500.0f);
  window.idle();
  EXPECT_EQ(window.envelopeSlider(0)->value(), 500);
  EXPECT_TRUE(window.writes.empty()) << "a port's own value went back to it";
  window.envelopeSlider(3)->setValue(2000);  // release, as a person's drag ends
  window.idle();
  const std::vector<std::pair<uint32_t, float>> releaseWritten = {{kFirstParameterPort + 3, 2000.0f}};
  EXPECT_EQ(window.writes, releaseWritten);
}

// A project reloaded (the host restores the instance) while the window is open: the window shows it.
TEST_F(Lv2Window, ARestoredInstanceShowsInItsOpenWindow) {
  Window window(b);
  ASSERT_TRUE(window.ok());
  window.idle();
  ASSERT_TRUE(slotsShown(window).empty());
  const std::string bell = exampleDocument("bell.sonaquill");
  ASSERT_EQ(b.restore(bell), LV2_STATE_SUCCESS);
  window.idle();
  EXPECT_EQ(slotsShown(window), slotsOf(bell));
  EXPECT_EQ(envelopeShown(window), envelopeOf(bell));
  EXPECT_TRUE(window.writes.empty()) << "the restored values went back to the ports";
}

// The letter keys play the instance: H is note 69 (the program's keyboard
// row), sent to the instance's MIDI input, which plays it.
TEST_F(Lv2Window, TheLetterKeysPlayTheInstance) {
  Window window(a);
  ASSERT_TRUE(window.ok());
  window.key(QEvent::KeyPress, Qt::Key_H);
  window.idle();
  window.key(QEvent::KeyRelease, Qt::Key_H);
  QThread::msleep(100);  // a release waits a moment for an auto-repeat's press
  window.idle();
  const std::vector<std::vector<uint8_t>> sent = {{0x90, 69, 100}, {0x80, 69, 0}};
  ASSERT_EQ(window.midiSent, sent);
  const std::vector<Note> heard = {{100, sent[0][0], sent[0][1], sent[0][2]}, {20000, sent[1][0], sent[1][1], 0}};
  EXPECT_EQ(a.play(30000, heard, kBlocks), twinOfA.play(30000, kOneNote, kBlocks));
}

// While the instance plays a note, the window's spectrum follows it.
TEST_F(Lv2Window, TheSpectrumFollowsTheInstancesNote) {
  Window window(a);
  ASSERT_TRUE(window.ok());
  window.idle();
  QThread::msleep(120);  // the spectrum's pace: ten drawings a second
  window.idle();
  const QImage before = window.spectrum();
  EXPECT_EQ(before, window.spectrum()) << "the spectrum moved with no note playing";
  const std::vector<Note> held = {{100, 0x90, 60, 100}};
  EXPECT_GT(rms(a.play(20000, held, kBlocks), 1000, 20000), 0.01);
  QThread::msleep(120);
  window.idle();
  EXPECT_NE(window.spectrum(), before) << "the spectrum did not follow the instance's note";
}

// The host closes the window: the instance plays on, the same as its twin.
TEST_F(Lv2Window, ClosingTheWindowLeavesTheInstancePlaying) {
  {
    Window window(a);
    ASSERT_TRUE(window.ok());
    window.idle();
    window.close();
  }
  const std::vector<float> played = a.play(30000, kOneNote, kBlocks);
  EXPECT_GT(rms(played, 1000, 20000), 0.01);
  EXPECT_EQ(played, twinOfA.play(30000, kOneNote, kBlocks));
}

// Runs the host's loop as a Qt host does for `ms`: QEventLoop::exec, with
// each window's idle call from a timer inside it.
void runQtHostLoop(std::initializer_list<Window*> windows, int ms) {
  QEventLoop loop;
  QTimer idleTimer;
  QObject::connect(&idleTimer, &QTimer::timeout, [&] {
    for (Window* w : windows) EXPECT_EQ(w->idleCall(), 0);
  });
  idleTimer.start(15);
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// Qt's warnings while a test runs ("QWidgetWindow(...) must be a top level window").
std::vector<std::string>& qtWarnings() {
  static std::vector<std::string> warnings;
  return warnings;
}
class QtWarningsKept {
 public:
  QtWarningsKept() {
    qtWarnings().clear();
    previous_ = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
      if (type != QtDebugMsg && type != QtInfoMsg) qtWarnings().push_back(text.toStdString());
    });
  }
  ~QtWarningsKept() { qInstallMessageHandler(previous_); }

 private:
  QtMessageHandler previous_;
};

// The application object is not the window's (the test made it first, as
// another Qt plugin's DSP makes one in a GTK host), and the host runs no Qt
// loop: the window's own idle calls deliver the person's input, in each of
// two windows. In a Qt host whose loop calls idle the window leaves the
// delivery to that loop, and the input arrives as well.
TEST_F(Lv2Window, InputReachesTheInstanceWhoeverMadeTheApplication) {
  application();  // made before any window, as the other plugin's
  {
    SCOPED_TRACE("a host that runs no Qt loop, only the idle calls");
    Window windowOfA(a, HostKind::IdleOnly), windowOfB(b, HostKind::IdleOnly);
    ASSERT_TRUE(windowOfA.ok() && windowOfB.ok());
    windowOfB.storeTriangle(2);
    windowOfA.idle();
    EXPECT_EQ(slotsOf(b.save()), std::vector<int>{2}) << "the stroke, render and store never reached the instance";
    EXPECT_EQ(slotsShown(windowOfB), std::vector<int>{2});
    EXPECT_EQ(slotsOf(a.save()), slotsOf(padDocument));
  }
  {
    SCOPED_TRACE("a Qt host whose loop calls idle");
    Instance c;
    ASSERT_TRUE(c.ok());
    Window windowOfC(c, HostKind::IdleOnly);  // input posted: the host's loop delivers it
    ASSERT_TRUE(windowOfC.ok());
    windowOfC.clickWaveCanvas(128, 0, Qt::LeftButton);
    windowOfC.click(windowOfC.button("render"), QPointF(5, 5), Qt::LeftButton);
    runQtHostLoop({&windowOfC}, 100);
    windowOfC.clickWaveCanvas(100, 50, Qt::RightButton);
    runQtHostLoop({&windowOfC}, 100);
    windowOfC.clickSlot(3);
    runQtHostLoop({&windowOfC}, 100);
    EXPECT_EQ(slotsOf(c.save()), std::vector<int>{3});
  }
}

// File > Open in A's window: the dialog shows and A's idle call returns at
// once; meanwhile a stroke, render and store in B's window reach B. The
// dialog answered, A opens the file: its instance plays it, the caption
// names it, and Undo undoes the Open. Qt warns of no window.
TEST_F(Lv2Window, AFileDialogHoldsNeitherTheHostNorTheOtherWindow) {
  application();
  for (HostKind kind : {HostKind::IdleOnly, HostKind::QtLoop}) {
    SCOPED_TRACE(kind == HostKind::IdleOnly ? "a host that runs no Qt loop" : "a Qt host");
    Instance first, second;
    ASSERT_TRUE(first.ok() && second.ok());
    QtWarningsKept warnings;
    Window windowOfA(first, kind), windowOfB(second, kind);
    ASSERT_TRUE(windowOfA.ok() && windowOfB.ok());
    QAction* open = windowOfA.fileMenuItem("Open");
    ASSERT_NE(open, nullptr);
    open->trigger();
    // A modal dialog would hold the idle call until it closed: closed here after 2 s at the latest.
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, [] {
      if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    });
    safety.start(2000);
    QElapsedTimer clock;
    clock.start();
    windowOfA.idle();
    const qint64 idleMs = clock.elapsed();
    safety.stop();
    std::printf("the idle call that opened the dialog took %lld ms\n", static_cast<long long>(idleMs));
    EXPECT_LT(idleMs, 250) << "the idle call waited for the dialog";
    QFileDialog* dialog = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QFileDialog*>(top); d != nullptr && d->isVisible()) dialog = d;
    ASSERT_NE(dialog, nullptr) << "no file dialog shows";
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Open"));

    windowOfB.storeTriangle(1);
    windowOfA.idle();
    EXPECT_EQ(slotsOf(second.save()), std::vector<int>{1}) << "B's store was lost while A's dialog was open";
    EXPECT_TRUE(slotsOf(first.save()).empty());

    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setText(QStringLiteral(SONAQUILL_SOURCE_DIR "/examples/bell.sonaquill"));  // typed, then Open
    static_cast<QDialog*>(dialog)->accept();
    windowOfA.idle();
    windowOfA.idle();
    const std::string bell = exampleDocument("bell.sonaquill");
    EXPECT_EQ(slotsOf(first.save()), slotsOf(bell));
    EXPECT_EQ(slotsShown(windowOfA), slotsOf(bell));
    EXPECT_TRUE(windowOfA.caption().contains(QStringLiteral("bell.sonaquill"))) << windowOfA.caption().toStdString();
    QAction* undo = windowOfA.fileMenuItem("Undo");
    ASSERT_NE(undo, nullptr);
    EXPECT_EQ(undo->text(), QStringLiteral("Undo Open bell.sonaquill"));
    undo->trigger();
    windowOfA.idle();
    EXPECT_TRUE(slotsOf(first.save()).empty()) << "Undo did not take the Open back";
    EXPECT_EQ(slotsOf(second.save()), std::vector<int>{1});
    for (const std::string& warning : qtWarnings()) ADD_FAILURE() << "Qt warned: " << warning;
  }
}

// H pressed in the window; its release never comes (the host's keyboard
// grab took it). The note ends all the same: when the window loses the
// keyboard, or, for a key that was repeating, when its repeats stop.
TEST_F(Lv2Window, ANoteWhoseReleaseIsLostEndsAllTheSame) {
  application();
  struct Case {
    const char* name;
    void (*loseRelease)(Window& w);
  };
  const Case cases[] = {
      {"the window loses the keyboard",
       [](Window& w) {
         // The keyboard to the window (a click in it), then to another window of the host's.
         w.widget()->windowHandle()->requestActivate();
         for (int i = 0; i < 20 && QGuiApplication::focusWindow() != w.widget()->windowHandle(); ++i) {
           QThread::msleep(10);
           w.idle();
         }
         ASSERT_EQ(QGuiApplication::focusWindow(), w.widget()->windowHandle()) << "the window never had the keyboard";
         w.key(QEvent::KeyPress, Qt::Key_H, false, 1000);
         w.idle();
         QWidget other;
         other.resize(100, 100);
         other.show();
         other.activateWindow();
         for (int i = 0; i < 30 && w.midiSent.size() < 2; ++i) {
           QThread::msleep(10);
           w.idle();
         }
       }},
      {"the key's repeats stop",
       [](Window& w) {
         w.key(QEvent::KeyPress, Qt::Key_H, false, 1000);
         w.idle();
         for (unsigned long t = 1660; t <= 1780; t += 40) {  // the system's repeats: 660 ms delay, 25 a second
           w.key(QEvent::KeyPress, Qt::Key_H, true, t);
           w.idle();
         }
         EXPECT_EQ(w.midiSent.size(), 1u) << "a repeating key is held: its note goes on";
         for (int i = 0; i < 40 && w.midiSent.size() < 2; ++i) {
           QThread::msleep(10);
           w.idle();
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Instance instance;
    ASSERT_TRUE(instance.ok());
    Window window(instance);
    ASSERT_TRUE(window.ok());
    window.idle();
    c.loseRelease(window);
    const std::vector<std::vector<uint8_t>> sent = {{0x90, 69, 100}, {0x80, 69, 0}};
    EXPECT_EQ(window.midiSent, sent) << "the note outlived its key";
  }
}

}  // namespace
