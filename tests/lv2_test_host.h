// SPDX-License-Identifier: GPL-3.0-or-later
// A small LV2 host of our own on lilv, shared by the instrument's tests
// (tests/lv2_host_test.cpp) and its window's (tests/lv2_window_test.cpp):
// the bundle as the build leaves it, a URID map, a worker run when the test
// says, a log kept as text, and instances at 48000 Hz fed MIDI at chosen
// frames in blocks of any size.
#pragma once

#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/log/log.h>
#include <lv2/midi/midi.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <cstdarg>
#include <deque>

#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/parameters.h"
#include "plugin/plugin_ports.h"

// Every allocation of the process counted while `counting` is on (the
// counting allocator is tests/lv2_host_test.cpp's): run() must make none.
inline std::atomic<bool> counting{false};
inline std::atomic<long> allocations{0};
// While counting, the allocation of this number (1: the first) fails, as a
// process out of memory fails it: operator new throws std::bad_alloc. 0: none fails.
inline std::atomic<long> failingAllocation{0};


inline constexpr double kRate = 48000.0;

// The host's URID map: every URI a number of its own.
struct UridMap {
  std::map<std::string, LV2_URID, std::less<>> ids;
  LV2_URID_Map feature{this, [](LV2_URID_Map_Handle h, const char* uri) -> LV2_URID {
                         auto& ids = static_cast<UridMap*>(h)->ids;
                         // A URI mapped before costs no allocation (a test fails the plugin's allocations).
                         if (auto known = ids.find(std::string_view(uri)); known != ids.end()) return known->second;
                         return ids.emplace(uri, static_cast<LV2_URID>(ids.size() + 1)).first->second;
                       }};
  LV2_URID map(const char* uri) { return feature.map(feature.handle, uri); }
};

inline int logVprintf(LV2_Log_Handle h, LV2_URID, const char* format, va_list args);
inline int logPrintf(LV2_Log_Handle h, LV2_URID type, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = logVprintf(h, type, format, args);
  va_end(args);
  return n;
}

// The host's worker runs a job when the test says (chooseFile), on the test's
// thread; its log keeps what the plugin wrote.
struct Host {
  LilvWorld* world = lilv_world_new();
  const LilvPlugin* plugin = nullptr;
  UridMap urids;
  std::deque<std::vector<uint8_t>> jobs;
  std::string logged;
  LV2_Worker_Schedule schedule{this, [](LV2_Worker_Schedule_Handle h, uint32_t size, const void* data) {
                                 auto* bytes = static_cast<const uint8_t*>(data);
                                 static_cast<Host*>(h)->jobs.emplace_back(bytes, bytes + size);
                                 return LV2_WORKER_SUCCESS;
                               }};
  LV2_Log_Log log{this, logPrintf, logVprintf};
  LV2_Feature mapFeature{LV2_URID__map, &urids.feature};
  LV2_Feature scheduleFeature{LV2_WORKER__schedule, &schedule};
  LV2_Feature logFeature{LV2_LOG__log, &log};
  const LV2_Feature* features[4] = {&mapFeature, &scheduleFeature, &logFeature, nullptr};
  Host() {
    LilvNode* bundle = lilv_new_file_uri(world, nullptr, SONAQUILL_LV2_BUNDLE "/");
    lilv_world_load_bundle(world, bundle);
    lilv_node_free(bundle);
    LilvNode* uri = lilv_new_uri(world, kPluginUri);
    plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
    lilv_node_free(uri);
  }
  ~Host() { lilv_world_free(world); }
};

inline int logVprintf(LV2_Log_Handle h, LV2_URID, const char* format, va_list args) {
  char text[1024];
  const int n = std::vsnprintf(text, sizeof text, format, args);
  static_cast<Host*>(h)->logged += text;
  return n;
}

inline Host& host() {
  static Host h;
  return h;
}

inline std::string exampleDocument(const char* name) {
  std::ifstream file(std::string(SONAQUILL_SOURCE_DIR "/examples/") + name);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// A note at a frame of the whole run.
struct Note {
  int64_t frame;
  uint8_t status, note, velocity;
};

// One instance with its ports, played in blocks.
class Instance {
 public:
  Instance() {
    instance_ = lilv_plugin_instantiate(host().plugin, kRate, host().features);
    if (instance_ == nullptr) return;
    for (size_t i = 0; i < kPortParameters.size(); ++i) controls_[i] = parameter(kPortParameters[i]).defaultValue;
    lilv_instance_connect_port(instance_, kMidiInPort, sequence_.data());
    for (uint32_t i = 0; i < kPortParameters.size(); ++i)
      lilv_instance_connect_port(instance_, kFirstParameterPort + i, &controls_[i]);
    state_ = static_cast<const LV2_State_Interface*>(lilv_instance_get_extension_data(instance_, LV2_STATE__interface));
    lilv_instance_activate(instance_);
  }
  ~Instance() {
    if (instance_ == nullptr) return;
    lilv_instance_deactivate(instance_);
    lilv_instance_free(instance_);
  }
  bool ok() const { return instance_ != nullptr && state_ != nullptr; }
  // What a window of the instance is given: its handle (instance access) and its extension data (data access).
  LV2_Handle handle() const { return lilv_instance_get_handle(instance_); }
  const void* (*extensionData() const)(const char*) { return lilv_instance_get_descriptor(instance_)->extension_data; }
  float& control(ParameterId id) {
    for (size_t i = 0; i < kPortParameters.size(); ++i)
      if (kPortParameters[i] == id) return controls_[i];
    return controls_[0];
  }

  LV2_State_Status restore(const std::string& document) {
    Saved saved{document, host().urids.map(LV2_ATOM__String)};
    return state_->restore(lilv_instance_get_handle(instance_), retrieve, &saved, 0, nullptr);
  }
  // The host's file chooser: a patch:Set of the instrument file at frame 0 of
  // a one-frame block, then the worker's job.
  void chooseFile(const std::string& path) {
    askForFile(path);
    runWorker();
  }
  // The patch:Set alone: run() schedules the worker's job.
  void askForFile(const std::string& path) {
    LV2_Atom_Forge forge;
    lv2_atom_forge_init(&forge, &host().urids.feature);
    lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t*>(sequence_.data()), sequence_.size() * 8);
    LV2_Atom_Forge_Frame sequence, object;
    lv2_atom_forge_sequence_head(&forge, &sequence, 0);
    lv2_atom_forge_frame_time(&forge, 0);
    lv2_atom_forge_object(&forge, &object, 0, host().urids.map(LV2_PATCH__Set));
    lv2_atom_forge_key(&forge, host().urids.map(LV2_PATCH__property));
    lv2_atom_forge_urid(&forge, host().urids.map(kInstrumentFileUri));
    lv2_atom_forge_key(&forge, host().urids.map(LV2_PATCH__value));
    lv2_atom_forge_path(&forge, path.c_str(), static_cast<uint32_t>(path.size()));
    lv2_atom_forge_pop(&forge, &object);
    lv2_atom_forge_pop(&forge, &sequence);
    float scratch = 0.0f;
    lilv_instance_connect_port(instance_, kOutputPort, &scratch);
    lilv_instance_run(instance_, 1);
  }
  // The jobs that run() scheduled, on this thread.
  void runWorker() {
    const auto* worker =
        static_cast<const LV2_Worker_Interface*>(lilv_instance_get_extension_data(instance_, LV2_WORKER__interface));
    while (!host().jobs.empty()) {
      const std::vector<uint8_t> job = host().jobs.front();
      host().jobs.pop_front();
      worker->work(lilv_instance_get_handle(instance_), nullptr, nullptr, static_cast<uint32_t>(job.size()), job.data());
    }
  }
  // One silent frame, as chooseFile runs, so that two instances stay frame for frame alike.
  void skipFrame() {
    float scratch = 0.0f;
    LV2_Atom_Sequence* empty = reinterpret_cast<LV2_Atom_Sequence*>(sequence_.data());
    empty->atom.type = host().urids.map(LV2_ATOM__Sequence);
    empty->atom.size = sizeof(LV2_Atom_Sequence_Body);
    empty->body.unit = 0;
    empty->body.pad = 0;
    lilv_instance_connect_port(instance_, kOutputPort, &scratch);
    lilv_instance_run(instance_, 1);
  }

  // A preset of the bundle as a host applies it: its port values and its state.
  bool applyPreset(const std::string& uri) {
    LilvNode* preset = lilv_new_uri(host().world, uri.c_str());
    lilv_world_load_resource(host().world, preset);
    LilvState* state = lilv_state_new_from_world(host().world, &host().urids.feature, preset);
    lilv_node_free(preset);
    if (state == nullptr) return false;
    lilv_state_restore(
        state, instance_,
        [](const char* symbol, void* user, const void* value, uint32_t size, uint32_t type) {
          Instance& self = *static_cast<Instance*>(user);
          float number = 0.0f;
          if (type == host().urids.map(LV2_ATOM__Float) && size == sizeof(float)) {
            number = *static_cast<const float*>(value);
          } else if (type == host().urids.map(LV2_ATOM__Double) && size == sizeof(double)) {
            number = static_cast<float>(*static_cast<const double*>(value));
          } else if (type == host().urids.map(LV2_ATOM__Int) && size == sizeof(int32_t)) {
            number = static_cast<float>(*static_cast<const int32_t*>(value));
          } else {
            ADD_FAILURE() << "port " << symbol << " has a value of an unexpected type";
            return;
          }
          for (size_t i = 0; i < kPortParameters.size(); ++i)
            if (parameter(kPortParameters[i]).symbol == symbol) self.controls_[i] = number;
        },
        this, 0, host().features);
    lilv_state_free(state);
    return true;
  }

  std::string save() {
    Saved saved;
    state_->save(lilv_instance_get_handle(instance_), store, &saved, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
    return saved.text;
  }

  // Renders `frames` frames in blocks of the given sizes (repeated), the notes at their frames.
  std::vector<float> play(int64_t frames, const std::vector<Note>& notes, const std::vector<uint32_t>& blocks,
                          long* allocationsInRun = nullptr) {
    std::vector<float> out(static_cast<size_t>(frames));
    int64_t at = 0;
    size_t nextNote = 0, nextBlock = 0;
    while (at < frames) {
      const uint32_t size = static_cast<uint32_t>(std::min<int64_t>(blocks[nextBlock++ % blocks.size()], frames - at));
      forgeBlock(notes, nextNote, at, size);
      lilv_instance_connect_port(instance_, kOutputPort, out.data() + at);
      if (allocationsInRun != nullptr) {
        allocations.store(0);
        counting.store(true);
      }
      lilv_instance_run(instance_, size);
      if (allocationsInRun != nullptr) {
        counting.store(false);
        *allocationsInRun += allocations.load();
      }
      at += size;
    }
    return out;
  }

 private:
  struct Saved {
    std::string text;
    LV2_URID type = 0;
  };
  static const void* retrieve(LV2_State_Handle h, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) {
    Saved& saved = *static_cast<Saved*>(h);
    if (key != host().urids.map(kDocumentUri)) return nullptr;
    *size = saved.text.size() + 1;
    *type = saved.type;
    *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    return saved.text.c_str();
  }
  static LV2_State_Status store(LV2_State_Handle h, uint32_t key, const void* value, size_t size, uint32_t type,
                                uint32_t) {
    if (key != host().urids.map(kDocumentUri) || type != host().urids.map(LV2_ATOM__String)) return LV2_STATE_ERR_BAD_TYPE;
    static_cast<Saved*>(h)->text.assign(static_cast<const char*>(value), size - 1);
    return LV2_STATE_SUCCESS;
  }

  // The block's notes into the MIDI port's sequence, at frames within the block.
  void forgeBlock(const std::vector<Note>& notes, size_t& next, int64_t at, uint32_t size) {
    LV2_Atom_Forge forge;
    lv2_atom_forge_init(&forge, &host().urids.feature);
    lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t*>(sequence_.data()), sequence_.size() * 8);
    LV2_Atom_Forge_Frame frame;
    lv2_atom_forge_sequence_head(&forge, &frame, 0);
    const LV2_URID midiEvent = host().urids.map(LV2_MIDI__MidiEvent);
    for (; next < notes.size() && notes[next].frame < at + size; ++next) {
      const uint8_t bytes[3] = {notes[next].status, notes[next].note, notes[next].velocity};
      lv2_atom_forge_frame_time(&forge, notes[next].frame - at);
      lv2_atom_forge_atom(&forge, 3, midiEvent);
      lv2_atom_forge_write(&forge, bytes, 3);
    }
    lv2_atom_forge_pop(&forge, &frame);
  }

  LilvInstance* instance_ = nullptr;
  const LV2_State_Interface* state_ = nullptr;
  std::vector<uint64_t> sequence_ = std::vector<uint64_t>(8192);  // 64 KiB, 8-byte aligned
  std::array<float, kPortParameters.size()> controls_{};
};

inline int64_t firstSound(const std::vector<float>& out, int64_t from) {
  for (int64_t i = from; i < static_cast<int64_t>(out.size()); ++i)
    if (out[static_cast<size_t>(i)] != 0.0f) return i;
  return -1;
}

inline double rms(const std::vector<float>& out, int64_t from, int64_t to) {
  double sum = 0.0;
  for (int64_t i = from; i < to; ++i) sum += double{out[static_cast<size_t>(i)]} * out[static_cast<size_t>(i)];
  return std::sqrt(sum / static_cast<double>(to - from));
}

