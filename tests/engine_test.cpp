// SPDX-License-Identifier: GPL-3.0-or-later
// An engine stands on its own: a bare Engine record plays without the window,
// and two engines in one process share nothing. Interleaved buffer by buffer,
// with their own rates, voice counts, morphs and notes, each renders bit for
// bit what it renders alone.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "core/engine_state.h"
#include "core/midi_message.h"
#include "engine/morph_unit.h"
#include "engine/morph_view.h"
#include "engine/note_input.h"
#include "engine/stamped_events.h"

namespace {

// A morph of two keys a second apart (in window samples): harmonic 1 alone,
// then harmonics 1 to `upper` falling as 1/h.
struct TwoKeyMorph {
  std::array<double, 2> offsets{0.0, 44100.0};
  std::array<double, 2 * kHarmonicCount> amplitudes{};
  std::array<double, kHarmonicCount> phaseSin{}, phaseCos{};
  explicit TwoKeyMorph(int upper) {
    amplitudes[0] = 1.0;
    for (int h = 0; h < upper; ++h) amplitudes[kHarmonicCount + h] = 1.0 / (h + 1);
    phaseSin.fill(1.0);
  }
  MorphView view() const {
    MorphView v;
    v.keySampleOffset = offsets.data();
    v.offsetCount = 2;
    v.morphAmp = amplitudes.data();
    v.ampCount = static_cast<int>(amplitudes.size());
    v.phaseSin = phaseSin.data();
    v.phaseCos = phaseCos.data();
    v.keyframeCount = 2 * kHarmonicCount;
    return v;
  }
};

// What one engine is given: its rate, its voices, its morph and its notes.
struct EngineSetup {
  int32_t sampleRate;
  int32_t voices;
  int upperHarmonic;
  std::vector<MidiMessage> chord;  // played before the first buffer
  int releaseAtBuffer;             // all notes off before this buffer
};

constexpr int kBufferFrames = 256;
constexpr int kBuffers = 400;  // 2.3 s at 44100 Hz: the whole morph and its release

std::unique_ptr<Engine> engineFor(const EngineSetup& setup, const TwoKeyMorph& morph) {
  auto engine = std::make_unique<Engine>();
  engine->rate = engineRateFor(setup.sampleRate);
  engine->voicesChosen.store(setup.voices);
  engine->releaseSeconds.store(0.2);
  publishMorph(*engine, morph.view());
  return engine;
}

void playBuffer(Engine& engine, const EngineSetup& setup, int buffer, float* out) {
  if (buffer == 0)
    for (const MidiMessage& m : setup.chord) midiInputCallback(nullptr, m, &engine, 0);
  if (buffer == setup.releaseAtBuffer)
    midiInputCallback(nullptr, controllerMessage(kAllNotesOffController, 0), &engine, 0);
  renderAudio(out, kBufferFrames, 0.0, &engine);
}

TEST(Engine, TwoEnginesInOneProcessEachRenderWhatTheyRenderAlone) {
  const EngineSetup setups[2] = {
      {44100, 1, 8, {noteOnMessage(57, 100)}, 200},
      {48000, 4, 32, {noteOnMessage(60, 90), noteOnMessage(64, 90), noteOnMessage(67, 90)}, 300},
  };
  const TwoKeyMorph morphs[2] = {TwoKeyMorph(8), TwoKeyMorph(32)};

  std::vector<float> alone[2], together[2];
  for (int e = 0; e < 2; ++e) {
    auto engine = engineFor(setups[e], morphs[e]);
    alone[e].resize(kBuffers * kBufferFrames);
    for (int b = 0; b < kBuffers; ++b) playBuffer(*engine, setups[e], b, &alone[e][b * kBufferFrames]);
    freeAllMorphUnits(*engine);
  }

  std::unique_ptr<Engine> engines[2] = {engineFor(setups[0], morphs[0]), engineFor(setups[1], morphs[1])};
  for (auto& t : together) t.resize(kBuffers * kBufferFrames);
  for (int b = 0; b < kBuffers; ++b)
    for (int e = 0; e < 2; ++e) playBuffer(*engines[e], setups[e], b, &together[e][b * kBufferFrames]);

  for (int e = 0; e < 2; ++e) {
    double peak = 0.0;
    for (float x : alone[e]) peak = std::max(peak, std::fabs(double{x}));
    EXPECT_GT(peak, 0.1) << "engine " << e << " is silent: the comparison would prove nothing";
    EXPECT_EQ(together[e], alone[e]) << "engine " << e << " heard the other one";
    EXPECT_EQ(liveMorphUnits(*engines[e]), 1);
    EXPECT_EQ(engines[e]->heldNotes, 0);
  }
  EXPECT_NE(together[0], together[1]);
  EXPECT_EQ(engines[0]->gate.load(), 0);
  EXPECT_EQ(engines[1]->chordGate.load(), 0);
  for (auto& engine : engines) freeAllMorphUnits(*engine);
}

}  // namespace
