// SPDX-License-Identifier: GPL-3.0-or-later
// The voice's cost per output sample: the audio callback with 8 stored keys
// in 256-frame buffers, against (a) the direct harmonic sum with one sine and
// one cosine call per harmonic and (b) a plain 2048-point linearly
// interpolated wavetable oscillator crossfading two frames. Each reports
// ns_per_sample. BM_VoiceKernel measures the harmonic sum alone, the part of
// the callback bounded by its vector arithmetic (per frame 24 vector
// operations of eight doubles for the rotation, 12 for the blend).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "bench/bench_morph.h"
#include "core/state.h"
#include "editor/window_morph.h"
#include "engine/morph_unit.h"
#include "engine/note_input.h"
#include "engine/voice.h"
#include "engine/voice_kernel.h"
#include "platform/midi_in.h"
#include "platform/posted_events.h"
#include "tests/midi_bytes.h"

namespace {

constexpr int kFrames = 256;
constexpr int kLastKeyOffset = 7 * 22880;

void perSample(benchmark::State& state, int64_t samples) {
  state.counters["ns_per_sample"] =
      benchmark::Counter(static_cast<double>(samples) * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The callback on a held note. keepMorphing: the counter is put back before the
// last key so that every frame blends two keys; otherwise the note runs on
// past the last key (a steady spectrum).
void BM_AudioCallback(benchmark::State& state) {
  const bool keepMorphing = state.range(0) != 0;
  auto s = std::make_unique<AppState>();
  initAppState(*s);
  eightKeys(*s);
  midiInputCallback(nullptr, midiBytes(0x90 | 69 << 8 | 100 << 16), s.get(), 0);
  std::vector<float> out(kFrames);
  for (int i = 0; i < 200; ++i) audioCallback(out.data(), kFrames, s.get());
  if (!keepMorphing) s->voice.sampleCounter = kLastKeyOffset + 1;
  int64_t samples = 0;
  for (auto _ : state) {
    audioCallback(out.data(), kFrames, s.get());
    benchmark::DoNotOptimize(out.data());
    if (keepMorphing && s->voice.sampleCounter > kLastKeyOffset - kFrames) s->voice.sampleCounter = 1000;
    samples += kFrames;
  }
  perSample(state, samples);
  freeAllMorphUnits(*s);
  PostedEvent e;
  while (takePostedEvent(e)) {
  }
}
BENCHMARK(BM_AudioCallback)->Arg(1)->Arg(0)->ArgName("morphing");

// The kernel on 256 frames of a morphing note in runs of ten frames (as at
// 440 Hz, where the accumulator's rounding changes about nine times a cycle).
void BM_VoiceKernel(benchmark::State& state) {
  auto s = std::make_unique<AppState>();
  initAppState(*s);
  eightKeys(*s);
  const MorphView view = morphViewOfState(*s);
  constexpr int kRunFrames = 10;
  std::vector<VoiceRun> runs;
  for (int first = 0; first < kFrames; first += kRunFrames) {
    VoiceRun run{};
    run.first = first;
    run.count = std::min(kRunFrames, kFrames - first);
    run.counter = 1000 + first;
    run.segment = 1;
    run.phase = 0.25;
    run.increment = 440.0 / kSampleRate;
    run.stepError = first % 20 == 0 ? 0.0 : 0x1p-56;
    run.weightFrom = 0.0;
    run.weightSpan = 22880.0;
    run.weightKind = kWeightRamp;
    run.resync = first == 0;
    runs.push_back(run);
  }
  std::vector<double> values(kFrames);
  int64_t samples = 0;
  for (auto _ : state) {
    renderVoiceRuns(view, runs.data(), static_cast<int>(runs.size()), values.data());
    benchmark::DoNotOptimize(values.data());
    samples += kFrames;
  }
  perSample(state, samples);
  freeAllMorphUnits(*s);
}
BENCHMARK(BM_VoiceKernel);

// (a) The direct sum per sample: the blended amplitudes and 32 sin and 32 cos calls.
void BM_DirectHarmonicSum(benchmark::State& state) {
  auto s = std::make_unique<AppState>();
  initAppState(*s);
  eightKeys(*s);
  const MorphView view = morphViewOfState(*s);
  std::vector<float> out(kFrames);
  double phase = 0.0;
  const double increment = 440.0 / kSampleRate;
  int32_t position = 1000;
  int64_t samples = 0;
  for (auto _ : state) {
    for (int i = 0; i < kFrames; ++i) {
      phase += increment;
      if (phase >= 1.0) phase -= 1.0;
      out[i] = static_cast<float>(morphValue(view, position++, phase));
    }
    benchmark::DoNotOptimize(out.data());
    if (position > kLastKeyOffset) position = 1000;
    samples += kFrames;
  }
  perSample(state, samples);
  freeAllMorphUnits(*s);
}
BENCHMARK(BM_DirectHarmonicSum);

// (b) A plain wavetable oscillator: two 2048-point single-cycle frames, linear
// interpolation within each, a crossfade between them that moves every sample.
// A reference figure only: the voice is not measured against it.
void BM_WavetableCrossfade(benchmark::State& state) {
  constexpr int kTable = 2048;
  std::vector<float> frameA(kTable + 1), frameB(kTable + 1);
  for (int i = 0; i <= kTable; ++i) {
    const double x = static_cast<double>(i) / kTable;
    for (int h = 1; h <= 32; ++h) {
      frameA[i] += static_cast<float>(std::sin(kTwoPi * h * x) / h);
      frameB[i] += static_cast<float>(std::cos(kTwoPi * h * x) / (h * h));
    }
  }
  std::vector<float> out(kFrames);
  double phase = 0.0;
  const double increment = 440.0 / kSampleRate;
  double morph = 0.0;
  const double morphStep = 1.0 / 22880;
  int64_t samples = 0;
  for (auto _ : state) {
    for (int i = 0; i < kFrames; ++i) {
      phase += increment;
      if (phase >= 1.0) phase -= 1.0;
      const double position = phase * kTable;
      const int index = static_cast<int>(position);
      const float fraction = static_cast<float>(position - index);
      const float a = frameA[index] + (frameA[index + 1] - frameA[index]) * fraction;
      const float b = frameB[index] + (frameB[index + 1] - frameB[index]) * fraction;
      const float w = static_cast<float>(morph);
      out[i] = a + (b - a) * w;
      morph += morphStep;
      if (morph >= 1.0) morph = 0.0;
    }
    benchmark::DoNotOptimize(out.data());
    samples += kFrames;
  }
  perSample(state, samples);
}
BENCHMARK(BM_WavetableCrossfade);

// The worst audio callback over a minute of morphing (10336 buffers of 256
// frames, run back to back) while the GUI thread publishes a new unit ten
// times a second of audio: a store, a clear or a timeline release, each a
// rebuilt unit with two to eight keys at moved offsets. worst_fraction is the
// slowest callback's time over the 5.8 ms that a buffer lasts.
void BM_WorstCallbackWhilePublishing(benchmark::State& state) {
  constexpr int kBuffers = 60 * kSampleRate / kFrames;
  constexpr int kFramesPerPublish = kSampleRate / 10;
  constexpr double kPeriodNs = 1e9 * kFrames / kSampleRate;
  double worstNs = 0.0, totalNs = 0.0;
  int64_t callbacks = 0, published = 0;
  for (auto _ : state) {
    auto s = std::make_unique<AppState>();
    initAppState(*s);
    eightKeys(*s);
    midiInputCallback(nullptr, midiBytes(0x90 | 69 << 8 | 100 << 16), s.get(), 0);
    std::atomic<int64_t> framesDone{0};
    std::atomic<bool> stop{false};
    std::thread gui([&] {
      int64_t next = kFramesPerPublish;
      for (int action = 0; !stop.load(); ++action) {
        if (framesDone.load() < next) {
          std::this_thread::yield();
          continue;
        }
        next += kFramesPerPublish;
        const int keys = 2 + action % 7;  // stores and clears change the key count
        s->keySampleOffset.clear();
        for (int k = 0; k < keys; ++k) s->keySampleOffset.push_back((22880.0 + 440.0 * (action % 5)) * k);
        s->keyframeCount = keys * kHarmonicCount;
        publishMorph(*s);
        ++published;
      }
    });
    std::vector<float> out(kFrames);
    for (int b = 0; b < kBuffers; ++b) {
      const auto start = std::chrono::steady_clock::now();
      audioCallback(out.data(), kFrames, s.get());
      const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
      worstNs = std::max(worstNs, ns);
      totalNs += ns;
      ++callbacks;
      framesDone.fetch_add(kFrames);
      if (s->voice.sampleCounter > kLastKeyOffset) s->voice.sampleCounter = 1000;  // keep morphing
    }
    stop.store(true);
    gui.join();
    freeAllMorphUnits(*s);
    PostedEvent e;
    while (takePostedEvent(e)) {
    }
  }
  state.counters["worst_us"] = worstNs / 1000;
  state.counters["mean_us"] = totalNs / 1000 / static_cast<double>(callbacks);
  state.counters["worst_fraction"] = worstNs / kPeriodNs;
  state.counters["publishes"] = static_cast<double>(published) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_WorstCallbackWhilePublishing)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
