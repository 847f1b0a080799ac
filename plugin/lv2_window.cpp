// SPDX-License-Identifier: GPL-3.0-or-later
// The LV2 instrument's own window: the program's window contents (canvases,
// slots, timeline, envelope sliders, the File, Edit and Play menus) as an X11
// UI inside the host's window. No MIDI device list, no audio: the host plays
// the instance.
//
// The window keeps a window record of its own (AppState), as the program
// does, and after each turn of events hands its instance what changed:
//   - the envelope and the Play settings go to the instance's control ports
//     (write_function), so the host sees, records and automates them;
//   - the slots, timeline and editor go to the instance as an instrument
//     file's text (plugin/window_bridge.h), which publishes the morph.
// The other way: a port the host moved (port_event) moves its slider or Play
// choice; an instrument the host restored or a file the host chose loads
// into the window at the next idle call. The letter keys play the instance
// (MIDI through the host's event transfer), and while it plays the spectrum
// follows its play position, as in the program's window.
//
// Everything runs on the host's GUI thread. Each window has a toolkit record
// of its own, selected while its calls run, so two instances' windows work
// side by side. The application object is the process's when it has one (a
// Qt host's, or another Qt plugin's in a GTK host), else ours, made once and
// kept for the process's life: the module is never unloaded (linked with
// -z nodelete) while Qt's threads live. Whoever made it, the idle call runs
// Qt's events unless a Qt loop runs them on this thread already. Nothing
// here waits for a person: a file dialog or a message box shows and the idle
// call returns; a dialog's answer comes as an event at a later idle call.
// No exception leaves a function the host calls (plugin/callback_boundary.h):
// it is named in the host's log, and the window goes on.
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/log/logger.h>
#include <lv2/midi/midi.h>
#include <lv2/urid/urid.h>
#include <lv2/data-access/data-access.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <array>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>

#include "app/edit_menu.h"
#include "app/event_loop.h"
#include "app/file_menu.h"
#include "app/instrument_session.h"
#include "app/monitor_thread.h"
#include "app/play_menu.h"
#include "app/undo_steps.h"
#include "app/window_caption.h"
#include "app/window_layout.h"
#include "core/instrument.h"
#include "core/state.h"
#include "editor/canvas_geometry.h"
#include "editor/playback_monitor.h"
#include "engine/morph_unit.h"
#include "platform/gui.h"
#include "plugin/callback_boundary.h"
#include "plugin/plugin_ports.h"
#include "plugin/window_bridge.h"

namespace {

struct PluginWindow {
  gui::Toolkit* toolkit = nullptr;
  std::unique_ptr<AppState> state;
  LV2UI_Write_Function write = nullptr;
  LV2UI_Controller controller = nullptr;
  void* instance = nullptr;              // the instance's handle (instance access)
  const WindowBridge* bridge = nullptr;  // the instance's side (data access)
  uint64_t replacementsShown = 0;        // the instance's count when the window last loaded it
  Instrument handedOver;                 // the instrument the instance holds from this window
  std::array<int32_t, kPortParameters.size()> portValues{};  // the ports as the window last saw or wrote them
  LV2_URID midiEvent = 0, eventTransfer = 0;  // 0: the host maps no URIs, the keys play nothing
  std::chrono::steady_clock::time_point lastTick{};  // the playback spectrum's last drawing
  LV2_Log_Logger logger{};  // the host's log, or standard error without one
};

// The playback spectrum's pace, as the program's monitor ticks.
constexpr auto kTickPeriod = std::chrono::milliseconds(100);

// The window's toolkit record selected for a scope: the calls in it act on this window.
class WindowScope {
 public:
  explicit WindowScope(const PluginWindow& w) : previous(gui::selectedToolkit()) { gui::selectToolkit(w.toolkit); }
  ~WindowScope() { gui::selectToolkit(previous); }
  WindowScope(const WindowScope&) = delete;
  WindowScope& operator=(const WindowScope&) = delete;

 private:
  gui::Toolkit* previous;
};

// Whether a and b hold the same slots, timeline and editor, whatever their ports' values.
bool sameApartFromPorts(const Instrument& a, Instrument b) {
  for (ParameterId id : kPortParameters) setParameterValueIn(b, id, parameterValueIn(a, id));
  return sameInstrument(a, b);
}

// The instance's instrument, as it holds it now, in the window.
void loadInstance(PluginWindow& w) {
  w.replacementsShown = w.bridge->replacements(w.instance);
  std::string text;
  w.bridge->instrumentText(w.instance, text);
  const Result<Instrument> in = readInstrument(text);
  if (!in.ok()) return;  // the instance wrote it: it reads
  AppState& s = *w.state;
  applyInstrumentChanges(s, captureInstrument(s), in.value());
  forgetSteps(s);  // like a file opened: the history starts here
  w.handedOver = captureInstrument(s);
  for (size_t i = 0; i < kPortParameters.size(); ++i) w.portValues[i] = parameterValueIn(w.handedOver, kPortParameters[i]);
}

// What the window changed, to the instance: moved values to their ports, the rest as a document.
void handOverChanges(PluginWindow& w) {
  const Instrument now = captureInstrument(*w.state);
  for (size_t i = 0; i < kPortParameters.size(); ++i) {
    const int32_t value = parameterValueIn(now, kPortParameters[i]);
    if (value == w.portValues[i]) continue;
    w.portValues[i] = value;
    const float portValue = static_cast<float>(value);
    w.write(w.controller, kFirstParameterPort + static_cast<uint32_t>(i), sizeof portValue, 0, &portValue);
  }
  if (sameApartFromPorts(now, w.handedOver)) return;
  const std::string text = writeInstrument(now);
  w.bridge->takeInstrumentText(w.instance, text.data(), text.size());
  w.handedOver = now;
}

// A computer key's message to the instance's MIDI input, as a host's event
// transfer: the instance plays it at the start of its next block.
bool sendToInstance(void* window, const MidiMessage& message) {
  auto& w = *static_cast<PluginWindow*>(window);
  struct {
    LV2_Atom atom;
    uint8_t bytes[3];
  } event{};
  const size_t size = writeMidiMessage(message, event.bytes);
  if (size == 0 || w.eventTransfer == 0) return false;
  event.atom = {static_cast<uint32_t>(size), w.midiEvent};
  w.write(w.controller, kMidiInPort, static_cast<uint32_t>(sizeof event.atom + size), w.eventTransfer, &event);
  return true;
}

// While the instance plays a note, the spectrum follows it as in the
// program's window: the play position, gates and rate are the instance's.
void followPlaying(PluginWindow& w) {
  const auto now = std::chrono::steady_clock::now();
  if (now - w.lastTick < kTickPeriod) return;
  w.lastTick = now;
  const Engine& playing = w.bridge->engine(w.instance);
  AppState& s = *w.state;
  if (!monitorTickDue(playing, s.pastLastKey)) return;
  s.rate = playing.rate;
  s.playPosition.store(playing.playPosition.load());
  handleMonitorTick(s);
}

void buildWindow(AppState& s) {
  initAppState(s);
  gui::createImage(kThumbnailImage, kCanvasWidth, kCanvasHeight);
  buildInstrumentControls(s);
  buildFileMenu(FileMenuKind::Plugin);
  buildEditMenu();
  buildPlayMenu();
  updateFileMenu(s);
  showEditState(s);
  showWindowCaption(s);  // the window's name, as the program's: tools find it by it
}

const void* feature(const LV2_Feature* const* features, const char* uri) {
  for (int i = 0; features != nullptr && features[i] != nullptr; ++i)
    if (std::strcmp(features[i]->URI, uri) == 0) return features[i]->data;
  return nullptr;
}

void closeWindow(PluginWindow* w) {
  if (w->toolkit != nullptr && w->state != nullptr) {
    WindowScope scope(*w);
    freeAllMorphUnits(*w->state);  // the window's own record never plays: nothing holds a unit
    w->state.reset();
  }
  gui::destroyToolkit(w->toolkit);
  delete w;
}

void cleanup(LV2UI_Handle handle) {
  auto* w = static_cast<PluginWindow*>(handle);
  LV2_Log_Logger logger = w->logger;  // outlives the window
  insideCallback(&logger, "closing the window", false, [&] { closeWindow(w); });
}

// The window, or null when the host gives too little (no parent window, no
// instance access). A throw on the way closes what was opened.
LV2UI_Handle openWindow(const char* pluginUri, LV2UI_Write_Function write, LV2UI_Controller controller,
                        LV2UI_Widget* widget, const LV2_Feature* const* features) {
  if (std::strcmp(pluginUri, kPluginUri) != 0 || write == nullptr) return nullptr;
  const auto parent = reinterpret_cast<uintptr_t>(feature(features, LV2_UI__parent));
  void* instance = const_cast<void*>(feature(features, LV2_INSTANCE_ACCESS_URI));
  const auto* access = static_cast<const LV2_Extension_Data_Feature*>(feature(features, LV2_DATA_ACCESS_URI));
  const auto* resize = static_cast<const LV2UI_Resize*>(feature(features, LV2_UI__resize));
  const auto* map = static_cast<const LV2_URID_Map*>(feature(features, LV2_URID__map));
  if (parent == 0 || instance == nullptr || access == nullptr || access->data_access == nullptr) return nullptr;
  const auto* bridge = static_cast<const WindowBridge*>(access->data_access(kWindowBridgeUri));
  if (bridge == nullptr) return nullptr;

  auto w = std::make_unique<PluginWindow>();
  if (map != nullptr) lv2_log_logger_init(&w->logger, const_cast<LV2_URID_Map*>(map),
                                          static_cast<LV2_Log_Log*>(const_cast<void*>(feature(features, LV2_LOG__log))));
  w->write = write;
  w->controller = controller;
  w->instance = instance;
  w->bridge = bridge;
  if (map != nullptr) {
    w->midiEvent = map->map(map->handle, LV2_MIDI__MidiEvent);
    w->eventTransfer = map->map(map->handle, LV2_ATOM__eventTransfer);
  }
  w->state = std::make_unique<AppState>();
  w->state->noteKeys.messageSink = sendToInstance;
  w->state->noteKeys.messageSinkUser = w.get();
  w->toolkit = gui::createToolkit();
  // From here the toolkit and its window are ours to close, also when a step throws.
  struct CloseUnlessKept {
    std::unique_ptr<PluginWindow>& w;
    ~CloseUnlessKept() {
      if (w) closeWindow(w.release());
    }
  } closeUnlessKept{w};
  int width = 0, height = 0;
  uintptr_t own = 0;
  {
    WindowScope scope(*w);
    if (gui::joinHostToolkit()) own = gui::openEmbeddedWindow(kMainWindow, kClientWidth, kClientHeight, parent, width, height);
    if (own == 0) return nullptr;
    buildWindow(*w->state);
    loadInstance(*w);
  }
  if (resize != nullptr) resize->ui_resize(resize->handle, width, height);
  *widget = reinterpret_cast<LV2UI_Widget>(own);
  return w.release();
}

LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char* pluginUri, const char*, LV2UI_Write_Function write,
                         LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features) {
  LV2_Log_Logger logger{};  // standard error: the window's logger does not exist yet
  return insideCallback(&logger, "opening the window", LV2UI_Handle{nullptr},
                        [&] { return openWindow(pluginUri, write, controller, widget, features); });
}

// A control port the host moved (automation, its own control, a preset): its
// slider or Play choice shows the value, and its handler runs as for a person.
void showPortValue(PluginWindow* w, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer) {
  if (protocol != 0 || size != sizeof(float) || port < kFirstParameterPort || port >= kPortCount) return;
  const size_t i = port - kFirstParameterPort;
  const int32_t value = nearestParameterValue(kPortParameters[i], *static_cast<const float*>(buffer));
  w->portValues[i] = value;
  WindowScope scope(*w);
  AppState& s = *w->state;
  const Instrument from = captureInstrument(s);
  if (parameterValueIn(from, kPortParameters[i]) == value) return;
  Instrument to = from;
  setParameterValueIn(to, kPortParameters[i], value);
  applyInstrumentChanges(s, from, to);
  showEditState(s);
}

void portEvent(LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer) {
  auto* w = static_cast<PluginWindow*>(handle);
  insideCallback(&w->logger, "showing a port's value", false, [&] { showPortValue(w, port, size, protocol, buffer); });
}

// The host's idle call: Qt's waiting events (unless the host's Qt loop runs
// them), then ours one by one as the program's loop takes them, then the
// changes to the instance.
void takeIdleTurn(PluginWindow* w) {
  WindowScope scope(*w);
  AppState& s = *w->state;
  gui::deliverWaitingEvents();
  gui::Event e;
  while (gui::takeEventNow(e)) {
    if (e.kind == gui::EventKind::Close) continue;  // the host owns the window's end
    dispatchEvent(s, e);
  }
  if (w->bridge->replacements(w->instance) != w->replacementsShown) loadInstance(*w);
  handOverChanges(*w);
  followPlaying(*w);
}

// 0 also after a failure: the window stays open (1 would tell the host it closed).
int idle(LV2UI_Handle handle) {
  auto* w = static_cast<PluginWindow*>(handle);
  insideCallback(&w->logger, "the window's turn of events", false, [&] { takeIdleTurn(w); });
  return 0;
}

const void* extensionData(const char* uri) noexcept {
  static const LV2UI_Idle_Interface idleInterface = {idle};
  if (std::strcmp(uri, LV2_UI__idleInterface) == 0) return &idleInterface;
  return nullptr;
}

const LV2UI_Descriptor kDescriptor = {kWindowUri, instantiate, cleanup, portEvent, extensionData};

}  // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index) {
  return index == 0 ? &kDescriptor : nullptr;
}
