// SPDX-License-Identifier: GPL-3.0-or-later
// numeric_digest: prints one 64-bit digest per group of the numbers that tests
// compare bit for bit (analysis, resynthesis, bar tops, the voice's frames,
// the harmonic sums of the voice kernel before their rounding to floats, the
// keyframe store's stored numbers and the morph values the render view draws),
// for fixed inputs. The test command runs it from the plain build and from the
// sanitizer build, which targets this machine's instruction set (fused
// multiply-add where it has one), and compares the two outputs: the numbers
// must not depend on compiler flags.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "core/state.h"
#include "editor/analysis.h"
#include "editor/harmonic_spectrum.h"
#include "editor/resynthesis.h"
#include "editor/window_morph.h"
#include "engine/morph_unit.h"
#include "engine/note_input.h"
#include "engine/voice.h"
#include "engine/voice_kernel.h"
#include "morph/keyframes.h"
#include "platform/gui.h"
#include "platform/midi_in.h"
#include "platform/posted_events.h"
#include "midi_bytes.h"

namespace {

// FNV-1a over the bytes of each value.
struct Digest {
  uint64_t h = 1469598103934665603ull;
  template <typename T>
  void add(T value) {
    unsigned char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    for (unsigned char b : bytes) h = (h ^ b) * 1099511628211ull;
  }
};

void analysisDigests(AppState& s) {
  // A sketch of seven breakpoints, then the table it resynthesises to, analysed again.
  s.breakX = {0, 20, 64, 100, 128, 190, 256};
  s.breakY = {75, 5, 40, 140, 0, 120, 75};
  Digest analysis, resynthesis, bars;
  for (AnalysisSource source : {AnalysisSource::Sketch, AnalysisSource::Table}) {
    analyzeHarmonics(s, source);
    for (int k = 0; k < kHarmonicCount; ++k) {
      analysis.add(s.sineCoeff[k]);
      analysis.add(s.cosineCoeff[k]);
      analysis.add(s.harmonicAmp[k]);
      for (BarScale scale : {BarScale::Linear, BarScale::Log, BarScale::Thumbnail})
        bars.add(barTop(s.harmonicAmp[k], scale));
    }
    analysis.add(s.dcOffset);
    resynthesize(s, 0);
    for (double v : s.waveTable) resynthesis.add(v);
    resynthesis.add(s.normalizeGain);
  }
  std::printf("analysis %016" PRIx64 "\nresynthesis %016" PRIx64 "\nbars %016" PRIx64 "\n", analysis.h,
              resynthesis.h, bars.h);
}

void voiceDigest(AppState& s) {
  std::mt19937 rng(2026);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  s.keySampleOffset.clear();
  for (int k = 0; k < kSlotCount; ++k) s.keySampleOffset.push_back(3000.0 * k);
  s.morphAmp.assign(kMaxKeyframeElements, 0.0);
  for (double& a : s.morphAmp) a = unit(rng);
  for (int h = 0; h < kHarmonicCount; ++h) {
    s.phaseSin[h] = unit(rng) - 0.5;
    s.phaseCos[h] = unit(rng) - 0.5;
  }
  s.keyframeCount = kMaxKeyframeElements;
  s.releaseSeconds = 0.2;
  publishMorph(s);
  Digest voice;
  std::vector<float> out(333);
  auto play = [&](uint32_t status, uint32_t note, int buffers) {
    midiInputCallback(nullptr, midiBytes(status | note << 8 | 100 << 16), &s, 0);
    for (int b = 0; b < buffers; ++b) {
      audioCallback(out.data(), out.size(), &s);
      for (float v : out) voice.add(v);
    }
  };
  play(0x90, 69, 100);
  play(0x90, 100, 30);
  play(0x80, 100, 0);
  play(0x80, 69, 30);
  play(0x90, 30, 80);
  std::printf("voice %016" PRIx64 "\n", voice.h);

  // The kernel's double sums for runs as a chunk at 440 Hz and at a high
  // note makes them: a restart, then rotated frames, a wrap, a morph ramp.
  Digest kernel;
  const MorphView view = morphViewOfState(s);
  for (double increment : {440.0 / kSampleRate, 7040.0 / kSampleRate}) {
    std::vector<VoiceRun> runs;
    double x = 0.37;
    int first = 0;
    auto addRun = [&](int count, bool resync, uint8_t weightKind) {
      VoiceRun run{};
      run.first = first;
      run.count = count;
      run.counter = 1000 + first;
      run.segment = weightKind == kWeightZero ? 0 : 1;
      run.phase = x;
      run.increment = increment;
      run.stepError = 0x1p-55;
      run.weightKind = weightKind;
      run.weightFrom = 0.0;
      run.weightSpan = 3000.0;
      run.wrapped = 0;
      run.resync = resync;
      runs.push_back(run);
      first += count;
    };
    addRun(1, true, kWeightRamp);
    addRun(40, false, kWeightRamp);
    addRun(1, true, kWeightZero);
    addRun(60, false, kWeightOne);
    std::vector<double> values(first, 0.0);
    renderVoiceRuns(view, runs.data(), static_cast<int>(runs.size()), values.data());
    for (double v : values) kernel.add(v);
  }
  std::printf("kernel %016" PRIx64 "\n", kernel.h);
  freeAllMorphUnits(s);
}

// The keyframe store's stored numbers and the morph they make: seeded
// sketches analysed and stored into slots in a scattered order, one slot
// moved and two exchanged, then the morph arrays and the morph's values over
// a grid of positions and phases (what the render view draws).
void storeDigest(AppState& s) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> row(0, 150);
  Digest store, morph;
  for (int32_t slot : {5, 2, 7, 1, 8}) {
    s.breakX = {0, 40, 90, 150, 200, 256};
    s.breakY = {75.0, double(row(rng)), double(row(rng)), double(row(rng)), double(row(rng)), 75.0};
    analyzeHarmonics(s, AnalysisSource::Sketch);
    resynthesize(s, 0);
    analyzeHarmonics(s, AnalysisSource::Table);  // a store takes the table's harmonics, as the slot bar does
    editKeyframes(s, KeyframeEdit::Store, slot);
  }
  editKeyframes(s, KeyframeEdit::Move, 8, 4);
  editKeyframes(s, KeyframeEdit::Exchange, 2, 7);
  for (double a : s.morphAmp) store.add(a);
  for (int h = 0; h < kHarmonicCount; ++h) {
    store.add(s.phaseSin[h]);
    store.add(s.phaseCos[h]);
  }
  s.keySampleOffset = {0.0, 22880.0, 31680.0, 44000.0, 66000.0};
  const MorphView view = morphViewOfState(s);
  for (int32_t position = 0; position <= 70000; position += 997)
    for (int i = 0; i <= 128; i += 7) morph.add(morphValue(view, position, i / 128.0));
  std::printf("store %016" PRIx64 "\nmorph %016" PRIx64 "\n", store.h, morph.h);
}

}  // namespace

int main() {
  gui::initToolkit();  // no widgets: resynthesis skips its drawing
  auto state = std::make_unique<AppState>();
  initAppState(*state);
  analysisDigests(*state);
  voiceDigest(*state);
  auto stored = std::make_unique<AppState>();
  initAppState(*stored);
  storeDigest(*stored);
  PostedEvent e;
  while (takePostedEvent(e)) {
  }
  return 0;
}
