// SPDX-License-Identifier: GPL-3.0-or-later
// Chords: what sixteen voices cost against the one voice, and the worst
// callback with sixteen voices sounding while the GUI thread publishes morph
// units and a MIDI thread floods the note input.
//
// BM_SixteenVoicesAgainstOne: eight keys, every voice kept morphing (its
// position put back before the last key), the one voice and then sixteen
// voices on notes 40..55, in alternating stretches of 100 buffers of 256
// frames. ratio_to_16x is the sixteen voices' time over sixteen times the one
// voice's (at most 1.10 wanted); core_fraction is the sixteen voices' time per
// second of audio (at most 0.05 of one core wanted).
//
// BM_WorstChordCallbackUnderPublishingAndFlood: as bench/midi_flood_bench.cpp,
// with sixteen voices sounding and the GUI thread publishing a new morph unit
// every 2 ms beside its key notes. worst_fraction: the slowest callback's
// thread CPU time over the 5.8 ms period (under 0.10 wanted); p999_fraction
// the 99.9th percentile's.
#include <benchmark/benchmark.h>
#include <time.h>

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
#include "engine/note_handoff.h"
#include "engine/note_input.h"
#include "engine/voice.h"
#include "platform/midi_in.h"
#include "platform/posted_events.h"
#include "tests/midi_bytes.h"

namespace {

constexpr int kFrames = 256;
constexpr int kLastKeyOffset = 7 * 22880;
constexpr double kPeriodNs = 1e9 * kFrames / kSampleRate;

void drainPosted() {
  PostedEvent e;
  while (takePostedEvent(e)) {
  }
}

// Seconds of thread CPU time for `buffers` callbacks, every voice kept before the last key.
double timeBuffers(AppState& s, int buffers, std::vector<float>& out) {
  const double start = threadCpuNs();
  for (int b = 0; b < buffers; ++b) {
    audioCallback(out.data(), kFrames, &s);
    benchmark::DoNotOptimize(out.data());
    if (s.voice.sampleCounter > kLastKeyOffset - kFrames) s.voice.sampleCounter = 1000;
    for (ChordVoice& c : s.chordVoices)
      if (c.voice.sampleCounter > kLastKeyOffset - kFrames) c.voice.sampleCounter = 1000;
  }
  return (threadCpuNs() - start) * 1e-9;
}

void BM_SixteenVoicesAgainstOne(benchmark::State& state) {
  auto one = std::make_unique<AppState>(), sixteen = std::make_unique<AppState>();
  for (AppState* s : {one.get(), sixteen.get()}) {
    initAppState(*s);
    eightKeys(*s);
  }
  sixteen->voicesChosen.store(kMaxVoices);
  midiInputCallback(nullptr, midiBytes(0x90 | 47u << 8 | 100u << 16), one.get(), 0);
  for (uint32_t note = 40; note < 40 + kMaxVoices; ++note)
    midiInputCallback(nullptr, midiBytes(0x90 | note << 8 | 100u << 16), sixteen.get(), 0);
  std::vector<float> out(kFrames);
  timeBuffers(*one, 200, out);  // past every attack
  timeBuffers(*sixteen, 200, out);
  double oneSeconds = 0, sixteenSeconds = 0;
  int64_t buffers = 0;
  constexpr int kStretch = 100;
  for (auto _ : state) {
    oneSeconds += timeBuffers(*one, kStretch, out);
    sixteenSeconds += timeBuffers(*sixteen, kStretch, out);
    buffers += kStretch;
  }
  const double audioSeconds = static_cast<double>(buffers) * kFrames / kSampleRate;
  state.counters["one_voice_ns_per_sample"] = oneSeconds * 1e9 / (static_cast<double>(buffers) * kFrames);
  state.counters["sixteen_ns_per_sample"] = sixteenSeconds * 1e9 / (static_cast<double>(buffers) * kFrames);
  state.counters["ratio_to_16x"] = sixteenSeconds / (16 * oneSeconds);
  state.counters["core_fraction"] = sixteenSeconds / audioSeconds;
  freeAllMorphUnits(*one);
  freeAllMorphUnits(*sixteen);
  drainPosted();
}
BENCHMARK(BM_SixteenVoicesAgainstOne)->Iterations(50)->Unit(benchmark::kMillisecond);

void BM_WorstChordCallbackUnderPublishingAndFlood(benchmark::State& state) {
  constexpr int kBuffers = 60 * kSampleRate / kFrames;  // a minute of audio
  double worstNs = 0.0, worstWallNs = 0.0, totalNs = 0.0;
  int64_t callbacks = 0, messages = 0, published = 0;
  int worstBuffer = 0;  // which buffer of its minute was the slowest
  std::vector<double> allNs;  // every callback's time, for the 99.9th percentile
  for (auto _ : state) {
    auto s = std::make_unique<AppState>();
    initAppState(*s);
    eightKeys(*s);
    s->voicesChosen.store(kMaxVoices);
    s->releaseSeconds = 0.05;
    for (uint32_t note = 60; note < 60 + kMaxVoices; ++note)
      midiInputCallback(nullptr, midiBytes(0x90 | note << 8 | 100u << 16), s.get(), 0);
    std::atomic<bool> stop{false};
    std::atomic<int64_t> sent{0}, units{0};
    std::thread midi([&] {
      // Clock, sensing, aftertouch, the wheel, the pedal, another channel,
      // and notes on channel 1 that take voices from the held chord.
      const uint32_t flood[] = {0xF8, 0xF8, 0xFE, 0x40D0, 0x403CA0, 0x4000E0, 0x7F40B0, 0x643C91, 0x0040B0, 0xF8};
      int64_t n = 0;
      for (uint32_t round = 0; !stop.load(std::memory_order_relaxed); ++round) {
        for (uint32_t m : flood) midiInputCallback(nullptr, midiBytes(m), s.get(), 0);
        n += std::size(flood);
        if (round % 4 == 0) {
          const uint32_t note = 30 + round / 4 % 48;
          const uint32_t status = round / 8 % 2 == 0 ? 0x90 : 0x80;
          midiInputCallback(nullptr, midiBytes(status | note << 8 | 100u << 16), s.get(), 0);
          ++n;
        }
        if (round % 64 == 0) std::this_thread::yield();
      }
      sent.store(n);
    });
    std::thread gui([&] {  // the GUI thread: key notes and a new morph unit every 2 ms
      int64_t u = 0;
      for (uint32_t i = 0; !stop.load(std::memory_order_relaxed); ++i) {
        handOverKeyMessage(*s, midiBytes((i % 2 == 0 ? 0x90u : 0x80u) | 84u << 8 | 100u << 16));
        s->morphAmp[i % kMaxKeyframeElements] = (1 + i % 5) / (1.0 + i % 32);
        publishMorph(*s);
        ++u;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      units.store(u);
    });
    std::vector<float> out(kFrames);
    for (int b = 0; b < kBuffers; ++b) {
      const auto start = std::chrono::steady_clock::now();
      const double cpuStart = threadCpuNs();
      audioCallback(out.data(), kFrames, s.get());
      const double ns = threadCpuNs() - cpuStart;
      const double wallNs = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
      if (ns > worstNs) worstBuffer = b;
      worstNs = std::max(worstNs, ns);
      worstWallNs = std::max(worstWallNs, wallNs);
      totalNs += ns;
      allNs.push_back(ns);
      ++callbacks;
      for (ChordVoice& c : s->chordVoices)
        if (c.voice.sampleCounter > kLastKeyOffset - kFrames) c.voice.sampleCounter = 1000;
    }
    stop.store(true);
    midi.join();
    gui.join();
    messages += sent.load();
    published += units.load();
    freeAllMorphUnits(*s);
    drainPosted();
  }
  state.counters["worst_us"] = worstNs / 1000;
  state.counters["mean_us"] = totalNs / 1000 / static_cast<double>(callbacks);
  state.counters["worst_fraction"] = worstNs / kPeriodNs;
  state.counters["worst_wall_fraction"] = worstWallNs / kPeriodNs;
  const double audioSeconds = static_cast<double>(callbacks) * kFrames / kSampleRate;
  state.counters["midi_per_audio_second"] = static_cast<double>(messages) / audioSeconds;
  state.counters["units_published"] = static_cast<double>(published);
  state.counters["worst_buffer"] = worstBuffer;
  // A virtual machine's stolen time counts as the thread's own: the
  // percentile shows what the callback itself needs when that happens rarely.
  std::sort(allNs.begin(), allNs.end());
  state.counters["p999_fraction"] = allNs[allNs.size() * 999 / 1000] / kPeriodNs;
}
BENCHMARK(BM_WorstChordCallbackUnderPublishingAndFlood)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
