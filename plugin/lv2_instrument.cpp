// SPDX-License-Identifier: GPL-3.0-or-later
// Sonaquill as an LV2 instrument: one instance is one engine (core/engine_state.h)
// at the host's sample rate and block size. MIDI arrives as an atom sequence;
// the engine renders up to each event's frame, takes the event, and goes on,
// so every note starts at its own frame. The control ports are the parameter
// table's values (plugin/plugin_ports.h). The state is the whole instrument
// file; restoring it builds the morph off the audio thread and hands it over
// through the engine's published unit. A host's file chooser (the instrument
// file parameter, patch:Set) reaches the worker thread, which reads the file
// through the bounded reader (platform/plain_file.h: no folder, pipe, device
// or file past the instrument file's limit) and publishes its morph; a file
// that cannot be read changes nothing and is named in the host's log with
// the reason. A restored state has the same limit. No exception leaves a
// callback (plugin/callback_boundary.h).
//
// Real-time rule: run() never allocates, locks, logs or makes a system call.
// Nothing here is global: two instances share nothing.
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/log/logger.h>
#include <lv2/midi/midi.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/engine_state.h"
#include "core/instrument.h"
#include "core/midi_message.h"
#include "engine/morph_unit.h"
#include "engine/note_input.h"
#include "engine/voice.h"
#include "morph/morph_rules.h"
#include "platform/plain_file.h"
#include "plugin/callback_boundary.h"
#include "plugin/plugin_ports.h"
#include "plugin/window_bridge.h"

namespace {

// A new instrument is committed by a move once its morph is published: nothing can fail after.
static_assert(std::is_nothrow_move_assignable_v<Instrument>);

struct PluginInstance {
  Engine engine;
  double sampleRate = kSampleRate;
  LV2_URID midiEvent = 0, atomString = 0, atomPath = 0, atomUrid = 0, atomObject = 0, atomBlank = 0, document = 0;
  LV2_URID patchSet = 0, patchProperty = 0, patchValue = 0, instrumentFile = 0;
  LV2_Worker_Schedule* schedule = nullptr;  // null: the host runs no worker, no file is read
  LV2_Log_Logger logger{};                  // without the host's log it prints to standard error
  const LV2_Atom_Sequence* midiIn = nullptr;
  float* output = nullptr;
  std::array<const float*, kPortParameters.size()> parameterPorts{};
  // The values the engine has, in the window's units; read by save() on its own thread.
  std::array<std::atomic<int32_t>, kPortParameters.size()> applied{};
  // Its slots, timeline and editor. Written by restore() and the worker, read
  // by save(), which may run beside the worker: the lock is theirs alone.
  std::mutex instrumentLock;
  Instrument instrument;
  // Times restore() or a file replaced the instrument: its window loads it again.
  std::atomic<uint64_t> replacements{0};
  // Blocks run() silenced after a failure inside it (it cannot log): cleanup names them.
  std::atomic<uint64_t> silencedBlocks{0};

  ~PluginInstance() { freeAllMorphUnits(engine); }
};

// The morph of an instrument, published to the engine. Either it is published
// or, when memory runs out, the old one stays (publishMorph's guarantee).
void publishInstrumentMorph(Engine& engine, const Instrument& in) {
  const InstrumentMorph morph = morphOfInstrument(in);
  publishMorph(engine, morph.view());
}

// One parameter's value into the engine, in the window's units.
void applyParameter(Engine& engine, ParameterId id, int32_t value) {
  const double engineValue_ = engineValue(id, value);
  switch (id) {
    case ParameterId::Attack: engine.attackSeconds.store(engineValue_); break;
    case ParameterId::Decay: engine.decaySeconds.store(engineValue_); break;
    case ParameterId::Sustain: engine.sustainLevel.store(engineValue_); break;
    case ParameterId::Release: engine.releaseSeconds.store(engineValue_); break;
    case ParameterId::Voices:
      engine.voicesChosen.store(value);
      // As the Play menu does: the notes of the old count end now.
      midiInputCallback(nullptr, controllerMessage(kAllNotesOffController, 0), &engine, 0);
      break;
    case ParameterId::BendRange: engine.bendRange.store(value); break;
    case ParameterId::Velocity: engine.velocityOn.store(value); break;
    case ParameterId::BandLimit: engine.bandLimitOn.store(value); break;
    case ParameterId::Resolution: break;  // draws the render view only
  }
}

// The control ports that moved since the last block, into the engine.
void followParameterPorts(PluginInstance& p) {
  for (size_t i = 0; i < kPortParameters.size(); ++i) {
    if (p.parameterPorts[i] == nullptr) continue;
    const int32_t value = nearestParameterValue(kPortParameters[i], *p.parameterPorts[i]);
    if (value == p.applied[i].load(std::memory_order_relaxed)) continue;
    applyParameter(p.engine, kPortParameters[i], value);
    p.applied[i].store(value, std::memory_order_relaxed);
  }
}

// The engine as instantiate leaves it, at the host's rate, with the
// instrument's morph published; the parameters apply at the next block.
void startEngine(PluginInstance& p) {
  p.engine.rate = engineRateFor(static_cast<int32_t>(p.sampleRate + 0.5));
  // Its own defaults are the table's: nothing to apply until a port differs.
  for (size_t i = 0; i < kPortParameters.size(); ++i) p.applied[i].store(parameter(kPortParameters[i]).defaultValue);
  publishInstrumentMorph(p.engine, p.instrument);
}

LV2_Handle makeInstance(double sampleRate, const LV2_Feature* const* features) {
  LV2_URID_Map* map = nullptr;
  LV2_Worker_Schedule* schedule = nullptr;
  LV2_Log_Log* log = nullptr;
  for (int i = 0; features != nullptr && features[i] != nullptr; ++i) {
    if (std::strcmp(features[i]->URI, LV2_URID__map) == 0) map = static_cast<LV2_URID_Map*>(features[i]->data);
    if (std::strcmp(features[i]->URI, LV2_WORKER__schedule) == 0)
      schedule = static_cast<LV2_Worker_Schedule*>(features[i]->data);
    if (std::strcmp(features[i]->URI, LV2_LOG__log) == 0) log = static_cast<LV2_Log_Log*>(features[i]->data);
  }
  if (map == nullptr || !(sampleRate >= 8000.0 && sampleRate <= 768000.0)) return nullptr;
  auto p = std::unique_ptr<PluginInstance>(new (std::nothrow) PluginInstance());
  if (!p) return nullptr;
  p->sampleRate = sampleRate;
  p->schedule = schedule;
  lv2_log_logger_init(&p->logger, map, log);
  const auto id = [map](const char* uri) { return map->map(map->handle, uri); };
  p->midiEvent = id(LV2_MIDI__MidiEvent);
  p->atomString = id(LV2_ATOM__String);
  p->atomPath = id(LV2_ATOM__Path);
  p->atomUrid = id(LV2_ATOM__URID);
  p->atomObject = id(LV2_ATOM__Object);
  p->atomBlank = id(LV2_ATOM__Blank);
  p->document = id(kDocumentUri);
  p->patchSet = id(LV2_PATCH__Set);
  p->patchProperty = id(LV2_PATCH__property);
  p->patchValue = id(LV2_PATCH__value);
  p->instrumentFile = id(kInstrumentFileUri);
  startEngine(*p);
  return p.release();
}

LV2_Handle instantiate(const LV2_Descriptor*, double sampleRate, const char*, const LV2_Feature* const* features) {
  LV2_Log_Logger logger{};  // standard error: the instance's logger does not exist yet
  return insideCallback(&logger, "starting an instance", LV2_Handle{nullptr},
                        [&] { return makeInstance(sampleRate, features); });
}

void connectPort(LV2_Handle handle, uint32_t port, void* data) {
  PluginInstance& p = *static_cast<PluginInstance*>(handle);
  if (port == kMidiInPort) {
    p.midiIn = static_cast<const LV2_Atom_Sequence*>(data);
  } else if (port == kOutputPort) {
    p.output = static_cast<float*>(data);
  } else if (port >= kFirstParameterPort && port < kPortCount) {
    p.parameterPorts[port - kFirstParameterPort] = static_cast<const float*>(data);
  }
}

// A fresh engine, as at instantiate: no note sounds on, the morph stays.
void activate(LV2_Handle handle) {
  PluginInstance& p = *static_cast<PluginInstance*>(handle);
  freeAllMorphUnits(p.engine);
  std::destroy_at(&p.engine);
  std::construct_at(&p.engine);
  // Memory running out leaves the fresh engine without a morph: silent until the next instrument.
  insideCallback(&p.logger, "activating the instance", false, [&] { startEngine(p); });
}

// A patch:Set of the instrument file: its path goes to the worker thread,
// which reads it (never the audio thread).
void askForFile(PluginInstance& p, const LV2_Atom_Object* object) {
  if (object->body.otype != p.patchSet || p.schedule == nullptr) return;
  const LV2_Atom* property = nullptr;
  const LV2_Atom* value = nullptr;
  lv2_atom_object_get(object, p.patchProperty, &property, p.patchValue, &value, 0);
  if (property == nullptr || value == nullptr || property->type != p.atomUrid) return;
  if (reinterpret_cast<const LV2_Atom_URID*>(property)->body != p.instrumentFile || value->type != p.atomPath) return;
  p.schedule->schedule_work(p.schedule->handle, value->size, value + 1);
}

void renderBlock(PluginInstance& p, uint32_t frames) {
  followParameterPorts(p);
  if (p.output == nullptr) return;
  uint32_t done = 0;
  if (p.midiIn != nullptr) {
    LV2_ATOM_SEQUENCE_FOREACH(p.midiIn, event) {
      if (event->body.type == p.atomObject || event->body.type == p.atomBlank) {
        askForFile(p, reinterpret_cast<const LV2_Atom_Object*>(&event->body));
        continue;
      }
      if (event->body.type != p.midiEvent) continue;
      // Events come in time order; one out of order or past the block acts at once.
      const int64_t at = std::clamp<int64_t>(event->time.frames, done, frames);
      const auto frame = static_cast<uint32_t>(at);
      if (frame > done) {
        audioCallback(p.output + done, frame - done, &p.engine);
        done = frame;
      }
      MidiMessage message;
      if (readMidiMessage(reinterpret_cast<const uint8_t*>(event + 1), event->body.size, message))
        midiInputCallback(nullptr, message, &p.engine, 0);  // at this frame: the note input acts at once
    }
  }
  if (done < frames) audioCallback(p.output + done, frames - done, &p.engine);
}

// Nothing in the block throws; should something, the block is silence, as
// a host mutes a plugin, and the count says so at cleanup (no log here).
void run(LV2_Handle handle, uint32_t frames) {
  PluginInstance& p = *static_cast<PluginInstance*>(handle);
  try {
    renderBlock(p, frames);
  } catch (...) {
    if (p.output != nullptr) std::fill_n(p.output, frames, 0.0f);
    p.silencedBlocks.fetch_add(1, std::memory_order_relaxed);
  }
}

void deactivate(LV2_Handle) {}

void cleanup(LV2_Handle handle) {
  PluginInstance* p = static_cast<PluginInstance*>(handle);
  if (const uint64_t silenced = p->silencedBlocks.load(); silenced > 0)
    lv2_log_error(&p->logger, "Sonaquill: %llu blocks were silenced by a failure while playing\n",
                  static_cast<unsigned long long>(silenced));
  delete p;
}

// The instrument file of this instance: its slots, timeline and editor, with
// the envelope and the play settings the ports gave the engine. May run
// beside run(): it reads the applied values only.
// The instrument as the instance plays it: its slots, timeline and editor,
// with the values the ports gave the engine.
std::string currentInstrumentText(PluginInstance& p) {
  Instrument in;
  {
    std::lock_guard<std::mutex> hold(p.instrumentLock);
    in = p.instrument;
  }
  for (size_t i = 0; i < kPortParameters.size(); ++i)
    setParameterValueIn(in, kPortParameters[i], p.applied[i].load(std::memory_order_relaxed));
  return writeInstrument(in);
}

LV2_State_Status save(LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state, uint32_t,
                      const LV2_Feature* const*) {
  PluginInstance& p = *static_cast<PluginInstance*>(handle);
  return insideCallback(&p.logger, "saving the instrument", LV2_STATE_ERR_UNKNOWN, [&] {
    const std::string text = currentInstrumentText(p);
    return store(state, p.document, text.c_str(), text.size() + 1, p.atomString,
                 LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
  });
}

// Not while run() runs (LV2's instantiation class): the new morph is
// published to the engine, which takes it at its next block. A document that
// cannot be read, or larger than any instrument file (refused before it is
// read), leaves the instance as it is.
LV2_State_Status restoreDocument(PluginInstance& p, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state) {
  size_t size = 0;
  uint32_t type = 0, flags = 0;
  const void* data = retrieve(state, p.document, &size, &type, &flags);
  if (data == nullptr) return LV2_STATE_ERR_NO_PROPERTY;
  if (type != p.atomString || size == 0) return LV2_STATE_ERR_BAD_TYPE;
  if (size > kMaxInstrumentFileBytes + 1) {  // the text and its terminating zero
    lv2_log_error(&p.logger,
                  "Sonaquill: the saved instrument is not restored: its %zu bytes are larger than any instrument "
                  "file (at most %zu)\n",
                  size - 1, kMaxInstrumentFileBytes);
    return LV2_STATE_ERR_UNKNOWN;
  }
  const char* text = static_cast<const char*>(data);
  Result<Instrument> in = readInstrument(std::string_view(text, strnlen(text, size)));
  if (!in.ok()) {
    lv2_log_error(&p.logger, "Sonaquill: the saved instrument cannot be read: %s\n", in.error().c_str());
    return LV2_STATE_ERR_UNKNOWN;
  }
  std::lock_guard<std::mutex> hold(p.instrumentLock);
  publishInstrumentMorph(p.engine, in.value());
  // Published: from here on nothing can fail.
  for (size_t i = 0; i < kPortParameters.size(); ++i) {
    const int32_t value = parameterValueIn(in.value(), kPortParameters[i]);
    if (value == p.applied[i].load()) continue;
    applyParameter(p.engine, kPortParameters[i], value);
    p.applied[i].store(value);
  }
  p.instrument = std::move(in.value());
  p.replacements.fetch_add(1);
  return LV2_STATE_SUCCESS;
}

LV2_State_Status restore(LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state, uint32_t,
                         const LV2_Feature* const*) {
  PluginInstance& p = *static_cast<PluginInstance*>(handle);
  return insideCallback(&p.logger, "restoring the instrument", LV2_STATE_ERR_UNKNOWN,
                        [&] { return restoreDocument(p, retrieve, state); });
}

// A file's or the window's instrument becomes the instance's: its slots,
// timeline and editor, with the morph published. The envelope and the play
// settings stay the ports' (the window writes them to the ports).
void takeInstrument(PluginInstance& p, Instrument in) {
  std::lock_guard<std::mutex> hold(p.instrumentLock);
  for (ParameterId id : kPortParameters) setParameterValueIn(in, id, parameterValueIn(p.instrument, id));
  publishInstrumentMorph(p.engine, in);
  p.instrument = std::move(in);  // published: nothing can fail after
}

// The file a patch:Set named, read through the bounded reader: its slots,
// timeline and editor become the instrument's; the envelope and the play
// settings stay the host's control ports.
void openInstrumentFile(PluginInstance& p, const std::string& path) {
  const Result<std::string> text = readWholeFile(path, kMaxInstrumentFileBytes);
  Result<Instrument> in = text.ok() ? readInstrument(text.value()) : Result<Instrument>(Failure{text.error()});
  if (!in.ok()) {
    lv2_log_error(&p.logger, "Sonaquill: %s is not opened: %s\n", path.c_str(), in.error().c_str());
    return;  // the sound stays as it is
  }
  takeInstrument(p, std::move(in.value()));
  p.replacements.fetch_add(1);
}

// The worker thread. A file that does not open is no failure of the worker: it is logged and changes nothing.
LV2_Worker_Status work(LV2_Handle handle, LV2_Worker_Respond_Function, LV2_Worker_Respond_Handle, uint32_t size,
                       const void* data) {
  PluginInstance& p = *static_cast<PluginInstance*>(handle);
  return insideCallback(&p.logger, "opening the instrument file", LV2_WORKER_ERR_UNKNOWN, [&] {
    openInstrumentFile(p, std::string(static_cast<const char*>(data), strnlen(static_cast<const char*>(data), size)));
    return LV2_WORKER_SUCCESS;
  });
}

LV2_Worker_Status workResponse(LV2_Handle, uint32_t, const void*) noexcept { return LV2_WORKER_SUCCESS; }

// The window's side (plugin/window_bridge.h), on the host's GUI thread.
uint64_t replacements(void* handle) noexcept { return static_cast<PluginInstance*>(handle)->replacements.load(); }

// An empty text when it cannot be written: the window reads nothing and keeps what it shows.
void instrumentText(void* handle, std::string& text) {
  PluginInstance& p = *static_cast<PluginInstance*>(handle);
  if (!insideCallback(&p.logger, "handing the window the instrument", false,
                      [&] { text = currentInstrumentText(p); }))
    text.clear();
}

void takeInstrumentText(void* handle, const char* text, size_t size) {
  PluginInstance& p = *static_cast<PluginInstance*>(handle);
  insideCallback(&p.logger, "taking the window's instrument", false, [&] {
    Result<Instrument> in = readInstrument(std::string_view(text, size));
    if (!in.ok()) {
      lv2_log_error(&p.logger, "Sonaquill: the window's instrument cannot be read: %s\n", in.error().c_str());
      return;
    }
    takeInstrument(p, std::move(in.value()));
  });
}

const Engine& engineOf(void* handle) noexcept { return static_cast<PluginInstance*>(handle)->engine; }

const void* extensionData(const char* uri) noexcept {
  static const LV2_State_Interface state = {save, restore};
  static const LV2_Worker_Interface worker = {work, workResponse, nullptr};
  static const WindowBridge window = {replacements, instrumentText, takeInstrumentText, engineOf};
  if (std::strcmp(uri, LV2_STATE__interface) == 0) return &state;
  if (std::strcmp(uri, kWindowBridgeUri) == 0) return &window;
  if (std::strcmp(uri, LV2_WORKER__interface) == 0) return &worker;
  return nullptr;
}

const LV2_Descriptor kDescriptor = {kPluginUri, instantiate, connectPort, activate, run,
                                    deactivate, cleanup,     extensionData};

}  // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
  return index == 0 ? &kDescriptor : nullptr;
}
