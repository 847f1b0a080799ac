// SPDX-License-Identifier: GPL-3.0-or-later
// Real-time rule: the monitor thread never allocates, locks, logs, throws or calls the GUI except postEvent.
//
// The monitor thread: every 100 ms, while a note is held or trails, one tick
// into the GUI queue; every 10 ms the wake-up for a gate text that the note
// input posted quietly. The GUI thread's tick handler (editor/playback_monitor.cpp)
// sets pastLastKey once the play position has passed the last key, which stops
// the ticks until the next note. Free of the GUI toolkit.
#include "app/monitor_thread.h"

#include <chrono>
#include <thread>

#include "core/state.h"
#include "platform/posted_events.h"

namespace {
constexpr auto kWakePeriod = std::chrono::milliseconds(10);  // the gate text's delay at most
constexpr int kWakesPerTick = 10;                             // a tick every 100 ms: ten redraws a second
}

void playbackMonitor(AppState& s) {
  for (int wakes = 1;; ++wakes) {
    std::this_thread::sleep_for(kWakePeriod);
    if (s.monitorStopRequested.load()) return;  // shutdown: never in the middle of a post
    // The note input posts the gate text without waking the GUI thread.
    wakeForQuietPosts();
    if (wakes % kWakesPerTick != 0) continue;
    if (monitorTickDue(s, s.pastLastKey)) postEvent(kMonitorTickCode, "");
  }
}

bool monitorTickDue(const Engine& playing, std::atomic<int32_t>& pastLastKey) {
  if (playing.gate.load() == 1 || playing.chordGate.load() == 1) pastLastKey.store(0);
  return pastLastKey.load() == 0;
}

void postGateTextQuietly(const char* text) { postLatestQuietly(kGateTextCode, text); }
