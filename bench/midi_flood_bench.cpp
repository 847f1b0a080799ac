// SPDX-License-Identifier: GPL-3.0-or-later
// The worst audio callback under a flood of MIDI: a minute of morphing audio
// (10336 buffers of 256 frames, run back to back) while a MIDI thread pours
// in timing clock, active sensing, channel and key aftertouch, pitch bend,
// other channels and notes on channel 1 without pause, and the GUI thread
// plays a key note now and then (so the two take the note input's turn from
// each other). worst_fraction is the slowest callback's time over the 5.8 ms
// that a buffer lasts, counted in the audio thread's own CPU time: the three
// busy threads share two cores here, and a callback that the scheduler puts
// aside for a time slice (which a real-time audio thread is not) shows in
// worst_wall_fraction instead. The buffers run far faster than real time, so the
// flood is counted against the audio they make: midi_per_audio_second
// messages (a MIDI cable carries about 1000 a second at most), of them
// notes_per_audio_second channel-1 notes.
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
#include "engine/morph_unit.h"
#include "engine/note_handoff.h"
#include "engine/note_input.h"
#include "engine/voice.h"
#include "platform/midi_in.h"
#include "platform/posted_events.h"
#include "tests/midi_bytes.h"

namespace {

constexpr int kFrames = 256;
constexpr int kBuffers = 60 * kSampleRate / kFrames;
constexpr double kPeriodNs = 1e9 * kFrames / kSampleRate;

void BM_WorstCallbackUnderMidiFlood(benchmark::State& state) {
  double worstNs = 0.0, worstWallNs = 0.0, totalNs = 0.0;
  int64_t callbacks = 0, messages = 0, notes = 0;
  for (auto _ : state) {
    auto s = std::make_unique<AppState>();
    initAppState(*s);
    eightKeys(*s);
    s->releaseSeconds = 0.05;  // short notes: the flood plays many
    std::atomic<bool> stop{false};
    std::atomic<int64_t> sent{0}, sentNotes{0};
    std::thread midi([&] {
      // One round: a clock and active sensing most often, aftertouch and pitch
      // bend, a note on channel 2, and every fourth round a note on channel 1.
      const uint32_t flood[] = {0xF8, 0xF8, 0xFE, 0x40D0, 0x403CA0, 0x4000E0, 0xF8, 0x643C91, 0x3C81, 0xF8};
      int64_t n = 0, k = 0;
      for (uint32_t round = 0; !stop.load(std::memory_order_relaxed); ++round) {
        for (uint32_t m : flood) midiInputCallback(nullptr, midiBytes(m), s.get(), 0);
        n += std::size(flood);
        if (round % 4 == 0) {
          const uint32_t note = 40 + round / 4 % 48;
          const uint32_t status = round / 4 % 2 == 0 ? 0x90 : 0x80;
          midiInputCallback(nullptr, midiBytes(status | note << 8 | 100u << 16), s.get(), 0);
          ++n;
          ++k;
        }
        if (round % 64 == 0) std::this_thread::yield();
      }
      sent.store(n);
      sentNotes.store(k);
    });
    std::thread keys([&] {
      for (uint32_t i = 0; !stop.load(std::memory_order_relaxed); ++i) {
        handOverKeyMessage(*s, midiBytes((i % 2 == 0 ? 0x90u : 0x80u) | 72u << 8 | 100u << 16));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
    std::vector<float> out(kFrames);
    for (int b = 0; b < kBuffers; ++b) {
      const auto start = std::chrono::steady_clock::now();
      const double cpuStart = threadCpuNs();
      audioCallback(out.data(), kFrames, s.get());
      const double ns = threadCpuNs() - cpuStart;
      const double wallNs = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
      worstNs = std::max(worstNs, ns);
      worstWallNs = std::max(worstWallNs, wallNs);
      totalNs += ns;
      ++callbacks;
    }
    stop.store(true);
    midi.join();
    keys.join();
    messages += sent.load();
    notes += sentNotes.load();
    freeAllMorphUnits(*s);
    PostedEvent e;
    while (takePostedEvent(e)) {
    }
  }
  state.counters["worst_us"] = worstNs / 1000;
  state.counters["mean_us"] = totalNs / 1000 / static_cast<double>(callbacks);
  state.counters["worst_fraction"] = worstNs / kPeriodNs;
  state.counters["worst_wall_fraction"] = worstWallNs / kPeriodNs;
  const double audioSeconds = static_cast<double>(callbacks) * kFrames / kSampleRate;
  state.counters["midi_per_audio_second"] = static_cast<double>(messages) / audioSeconds;
  state.counters["notes_per_audio_second"] = static_cast<double>(notes) / audioSeconds;
}
BENCHMARK(BM_WorstCallbackUnderMidiFlood)->Iterations(3)->Unit(benchmark::kMillisecond);

// The replay of a ring that overflowed while the GUI thread held the note
// turn: a full ring of pitch bends, then 65535 more messages (32767 note-offs,
// then 32768 note-ons, notes 0..127 over and over) that went into its
// summary. Timed: the one MIDI callback that finds the turn free and runs
// them all, in its thread's CPU time; worst_fraction over the 5.8 ms of a
// buffer. Argument: the voices chosen.
void BM_OverflowReplayInOneCallback(benchmark::State& state) {
  const int voices = static_cast<int>(state.range(0));
  double worstNs = 0.0, totalNs = 0.0;
  int64_t replays = 0;
  for (auto _ : state) {
    auto s = std::make_unique<AppState>();
    initAppState(*s);
    s->voicesChosen.store(voices);
    s->noteHandoff.turnTaken.store(true);  // the GUI thread holds the turn
    for (uint32_t i = 0; i < kNoteRingSize; ++i) midiInputCallback(nullptr, midiBytes(0x4000E0), s.get(), 0);
    for (uint32_t i = 0; i < 32767; ++i) midiInputCallback(nullptr, midiBytes(0x80 | (i % 128) << 8), s.get(), 0);
    for (uint32_t i = 0; i < 32768; ++i)
      midiInputCallback(nullptr, midiBytes(0x90 | (i % 128) << 8 | 100u << 16), s.get(), 0);
    s->noteHandoff.turnTaken.store(false);
    const double cpuStart = threadCpuNs();
    midiInputCallback(nullptr, midiBytes(0x4000E0), s.get(), 0);
    const double ns = threadCpuNs() - cpuStart;
    state.SetIterationTime(ns / 1e9);
    worstNs = std::max(worstNs, ns);
    totalNs += ns;
    ++replays;
    PostedEvent e;
    while (takePostedEvent(e)) {
    }
  }
  state.counters["worst_us"] = worstNs / 1000;
  state.counters["mean_us"] = totalNs / 1000 / static_cast<double>(replays);
  state.counters["worst_fraction"] = worstNs / kPeriodNs;
}
BENCHMARK(BM_OverflowReplayInOneCallback)->Arg(1)->Arg(16)->Iterations(20)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
