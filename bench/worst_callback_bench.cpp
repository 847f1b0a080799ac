// SPDX-License-Identifier: GPL-3.0-or-later
// The worst audio callback made worse: sixteen voices on notes 100..127 with
// the band limit on and the wheel bent a full +12 semitones (every harmonic
// near the limit weighed), the caches emptied between callbacks (an 8 MB
// buffer walked, as other programs would), and the MIDI reading counted in
// the callback: each cycle carries eight messages at their frames (notes
// struck and released among 100..127, the wheel), handed on between the
// frames as the JACK client's process callback does, plus a key stamped on
// the audio clock. A minute of 256-frame periods at 44100 Hz.
// mean_fraction, p999_fraction and worst_fraction: the callback's thread CPU
// time over the 5.8 ms period.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "bench/bench_morph.h"
#include "core/state.h"
#include "engine/morph_unit.h"
#include "engine/stamped_events.h"
#include "platform/midi_in.h"
#include "platform/posted_events.h"
#include "tests/midi_bytes.h"

namespace {

constexpr int kFrames = 256;
constexpr double kPeriodNs = 1e9 * kFrames / kSampleRate;
constexpr int kEventsPerCycle = 8;
constexpr size_t kCacheBytes = 8u << 20;  // more than this machine's last-level cache

void BM_WorstCaseCallback(benchmark::State& state) {
  constexpr int kBuffers = 60 * kSampleRate / kFrames;
  std::vector<double> allNs;
  std::vector<char> evict(kCacheBytes, 1);
  for (auto _ : state) {
    auto s = std::make_unique<AppState>();
    initAppState(*s);
    eightKeys(*s);
    s->voicesChosen.store(kMaxVoices);
    s->bendRange.store(12);
    s->bandLimitOn.store(1);
    s->velocityOn.store(1);
    static double clock = 0.0;
    s->audioClock = [](void*) { return clock; };
    setStampedDelivery(*s, true);
    auto midiAtFrame = [&](uint32_t message) {
      stampedMidiCallback(nullptr, midiBytes(message), s.get(), kMidiAtItsFrame);
    };
    midiAtFrame(0xE0 | 0x7F << 8 | 0x7F << 16);  // the wheel at +12 semitones
    for (uint32_t note = 100; note < 100 + kMaxVoices; ++note) midiAtFrame(0x90 | note << 8 | 127u << 16);

    std::vector<float> out(kFrames);
    uint32_t next = 100 + kMaxVoices;
    for (int b = 0; b < kBuffers; ++b) {
      for (size_t i = 0; i < evict.size(); i += 64) evict[i] = static_cast<char>(evict[i] + 1);
      benchmark::DoNotOptimize(evict.data());
      const double bufferClock = b * kFrames / double(kSampleRate);
      clock = bufferClock - 100.0 / kSampleRate;
      sendKeyMessage(*s, midiBytes(0x90 | 127u << 8 | 100u << 16));  // a key from the buffer before
      const double cpuStart = threadCpuNs();
      unsigned long done = 0;
      for (int e = 0; e < kEventsPerCycle; ++e) {
        const unsigned long frame = (e * 37 + b * 11) % kFrames;
        const unsigned long at = std::max(done, frame);
        if (at > done) renderAudio(out.data() + done, at - done, bufferClock + done / double(kSampleRate), s.get());
        done = at;
        if (e == kEventsPerCycle - 1) {
          midiAtFrame(0xE0 | (b % 0x7F) << 8 | 0x7F << 16);
        } else {
          // Strike one note and release the one struck sixteen before: sixteen held.
          midiAtFrame((e % 2 == 0 ? 0x90 | next << 8 | 127u << 16 : 0x80 | (next - kMaxVoices) << 8));
          if (e % 2 == 1) next = next == 127 ? 100 : next + 1;
        }
      }
      if (done < kFrames) renderAudio(out.data() + done, kFrames - done, bufferClock + done / double(kSampleRate), s.get());
      allNs.push_back(threadCpuNs() - cpuStart);
      benchmark::DoNotOptimize(out.data());
      sendKeyMessage(*s, midiBytes(0x80 | 127u << 8));
    }
    freeAllMorphUnits(*s);
    PostedEvent posted;
    while (takePostedEvent(posted)) {
    }
  }
  std::sort(allNs.begin(), allNs.end());
  double total = 0;
  for (double ns : allNs) total += ns;
  state.counters["mean_fraction"] = total / static_cast<double>(allNs.size()) / kPeriodNs;
  state.counters["p999_fraction"] = allNs[allNs.size() * 999 / 1000] / kPeriodNs;
  state.counters["worst_fraction"] = allNs.back() / kPeriodNs;
  state.counters["worst_us"] = allNs.back() / 1000;
}
BENCHMARK(BM_WorstCaseCallback)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
