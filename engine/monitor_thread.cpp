// SPDX-License-Identifier: GPL-3.0-or-later
// Real-time rule: the monitor thread never allocates, locks, logs, throws or calls the GUI except postEvent.
//
// The monitor thread: every 100 ms, while a note is held or trails, one tick
// into the GUI queue. The GUI thread's tick handler (editor/playback_monitor.cpp)
// sets pastLastKey once the play position has passed the last key, which stops
// the ticks until the next note. Free of the GUI toolkit.
#include "engine/monitor_thread.h"

#include <chrono>
#include <thread>

#include "core/state.h"
#include "platform/posted_events.h"

namespace {
constexpr auto kMonitorPeriod = std::chrono::milliseconds(100);  // ten redraws a second
}

void playbackMonitor(AppState& s) {
  for (;;) {
    std::this_thread::sleep_for(kMonitorPeriod);
    if (s.monitorStopRequested.load()) return;  // shutdown: never in the middle of a post
    if (s.gate.load() == 1 || s.chordGate.load() == 1) s.pastLastKey.store(0);
    if (s.pastLastKey.load() == 0) postEvent(kMonitorTickCode, "");
  }
}
