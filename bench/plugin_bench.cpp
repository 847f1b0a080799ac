// SPDX-License-Identifier: GPL-3.0-or-later
// The LV2 instrument's cost per sample beside the standalone engine's: the
// same instrument (an example), the same four-note chord at four voices, in
// 256-frame blocks at 48000 Hz. The plugin is loaded from the build's bundle
// as a host loads it (dlopen, lv2_descriptor) and run through its ports; the
// engine is rendered directly (renderAudio). Each reports ns_per_sample.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <array>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/engine_state.h"
#include "core/instrument.h"
#include "core/midi_message.h"
#include "engine/morph_unit.h"
#include "engine/note_input.h"
#include "engine/stamped_events.h"
#include "morph/morph_rules.h"
#include "plugin/plugin_ports.h"

namespace {

constexpr int kFrames = 256;
constexpr double kRate = 48000.0;
// Four notes for the four voices that both benchmarks choose, so the two sides carry the same
// load.
constexpr uint8_t kChord[] = {57, 61, 64, 69};

// A file that cannot be opened gives an empty string here and no error, so each caller checks the
// result of reading the document instead.
std::string exampleDocument() {
  std::ifstream file(SONAQUILL_SOURCE_DIR "/examples/organ.sonaquill");
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Takes the total over all iterations. The rate flag divides samples * 1e-9 by the elapsed seconds
// and the invert flag turns that over, leaving nanoseconds per sample: 256000 samples in 0.0128 s
// give 0.000256 / 0.0128 = 0.02, inverted 50.
void perSample(benchmark::State& state, int64_t samples) {
  state.counters["ns_per_sample"] =
      benchmark::Counter(static_cast<double>(samples) * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_StandaloneEngine(benchmark::State& state) {
  auto engine = std::make_unique<Engine>();
  engine->rate = engineRateFor(static_cast<int32_t>(kRate));
  engine->voicesChosen.store(4);
  const Result<Instrument> in = readInstrument(exampleDocument());
  if (!in.ok()) {
    state.SkipWithError("the example does not read");
    return;
  }
  const InstrumentMorph morph = morphOfInstrument(in.value());
  publishMorph(*engine, morph.view());
  // Sent once and with no note-off after it, so the keys stay held through the timed loop.
  for (uint8_t note : kChord) midiInputCallback(nullptr, noteOnMessage(note, 100), engine.get(), 0);
  std::vector<float> out(kFrames);
  int64_t samples = 0;
  for (auto _ : state) {
    renderAudio(out.data(), kFrames, 0.0, engine.get());
    benchmark::DoNotOptimize(out.data());
    samples += kFrames;
  }
  perSample(state, samples);
  // The one early return above comes before publishMorph, so it has no published unit to free.
  freeAllMorphUnits(*engine);
}
BENCHMARK(BM_StandaloneEngine);

// The host's side: a URID map and the plugin's state retrieved from one document.
struct Urids {
  std::map<std::string, LV2_URID> ids;
  // The handle points back at this object, so a Urids must not be copied or moved once the map is
  // handed out.
  LV2_URID_Map map{this, [](LV2_URID_Map_Handle h, const char* uri) -> LV2_URID {
                     auto& ids = static_cast<Urids*>(h)->ids;
                     // A URI seen before keeps its number, as emplace leaves an existing entry
                     // alone. New ones count from 1, because LV2 keeps 0 for "no URID".
                     return ids.emplace(uri, static_cast<LV2_URID>(ids.size() + 1)).first->second;
                   }};
};
struct Document {
  std::string text;
  LV2_URID key, type;
};
// The host's half of the state restore: any key but the document's counts as absent. The size
// includes the closing NUL, and the returned text still belongs to the Document, which must
// outlive the restore call.
const void* retrieve(LV2_State_Handle h, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) {
  const Document& d = *static_cast<const Document*>(h);
  if (key != d.key) return nullptr;
  *size = d.text.size() + 1;
  *type = d.type;
  *flags = LV2_STATE_IS_POD;
  return d.text.c_str();
}

void BM_Lv2Plugin(benchmark::State& state) {
  // RTLD_NOW resolves every symbol at load, so a missing one fails here and not inside the timed
  // loop.
  void* module = dlopen(SONAQUILL_LV2_BUNDLE "/sonaquill.so", RTLD_NOW | RTLD_LOCAL);
  auto* descriptorOf = module != nullptr ? reinterpret_cast<LV2_Descriptor_Function>(dlsym(module, "lv2_descriptor")) : nullptr;
  if (descriptorOf == nullptr) {
    state.SkipWithError("the plugin is not built");
    return;
  }
  const LV2_Descriptor* plugin = descriptorOf(0);
  Urids urids;
  const LV2_Feature mapFeature{LV2_URID__map, &urids.map};
  const LV2_Feature* features[] = {&mapFeature, nullptr};
  LV2_Handle instance = plugin->instantiate(plugin, kRate, SONAQUILL_LV2_BUNDLE "/", features);
  std::array<float, kPortParameters.size()> controls{};
  for (size_t i = 0; i < kPortParameters.size(); ++i) controls[i] = parameter(kPortParameters[i]).defaultValue;
  controls[4] = 4;  // voices
  // Ties the index 4 above to the voice count: a reordering of the ports stops the build instead
  // of setting another parameter.
  static_assert(kPortParameters[4] == ParameterId::Voices);
  // The plugin is given addresses, not values, so controls must stay in place until the last run.
  for (uint32_t i = 0; i < kPortParameters.size(); ++i) plugin->connect_port(instance, kFirstParameterPort + i, &controls[i]);
  std::vector<float> out(kFrames);
  plugin->connect_port(instance, kOutputPort, out.data());
  // The MIDI port: the chord in the first block, nothing after.
  std::vector<uint64_t> sequenceBuffer(1024);
  auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(sequenceBuffer.data());
  const LV2_URID midiEvent = urids.map.map(urids.map.handle, LV2_MIDI__MidiEvent);
  // atom.size counts the body without the atom's own header, and doubles as the offset of the next
  // event. It starts at 8; each event takes 16 + 3 bytes, padded to 24, so the chord lies at 8,
  // 32, 56 and 80 and ends at 104.
  const auto fillSequence = [&](bool chord) {
    sequence->atom.type = urids.map.map(urids.map.handle, LV2_ATOM__Sequence);
    sequence->atom.size = sizeof(LV2_Atom_Sequence_Body);
    sequence->body.unit = 0;
    sequence->body.pad = 0;
    if (!chord) return;
    for (uint8_t note : kChord) {
      auto* event = reinterpret_cast<LV2_Atom_Event*>(reinterpret_cast<uint8_t*>(&sequence->body) + sequence->atom.size);
      event->time.frames = 0;
      event->body.type = midiEvent;
      event->body.size = 3;
      const uint8_t bytes[3] = {0x90, note, 100};
      std::memcpy(event + 1, bytes, 3);
      sequence->atom.size += static_cast<uint32_t>(lv2_atom_pad_size(sizeof(LV2_Atom_Event) + 3));
    }
  };
  plugin->connect_port(instance, kMidiInPort, sequence);
  plugin->activate(instance);
  const auto* stateInterface = static_cast<const LV2_State_Interface*>(plugin->extension_data(LV2_STATE__interface));
  // The key goes through the same map that the plugin was given, so the number it asks for matches
  // in retrieve.
  Document document{exampleDocument(), urids.map.map(urids.map.handle, kDocumentUri),
                    urids.map.map(urids.map.handle, LV2_ATOM__String)};
  if (stateInterface->restore(instance, retrieve, &document, 0, nullptr) != LV2_STATE_SUCCESS) {
    state.SkipWithError("the plugin refused the example");
    return;
  }
  fillSequence(false);
  plugin->run(instance, kFrames);  // the voice count reaches the engine
  fillSequence(true);
  plugin->run(instance, kFrames);
  // Each run reads the connected buffer afresh; left filled, it would strike the chord again in
  // every timed block.
  fillSequence(false);
  int64_t samples = 0;
  for (auto _ : state) {
    plugin->run(instance, kFrames);
    benchmark::DoNotOptimize(out.data());
    samples += kFrames;
  }
  perSample(state, samples);
  plugin->deactivate(instance);
  plugin->cleanup(instance);
  // Last, since deactivate and cleanup are code inside the module.
  dlclose(module);
}
BENCHMARK(BM_Lv2Plugin);

}  // namespace
