// SPDX-License-Identifier: GPL-3.0-or-later
// The monitor thread: a tick into the GUI queue every 100 ms while a note
// sounds or trails (editor/playback_monitor.h handles the ticks), and the
// wake-up of the GUI thread for the note input's quiet posts.
#pragma once

#include <atomic>
#include <cstdint>

struct AppState;
struct Engine;

void playbackMonitor(AppState& s);  // monitor thread body; returns after monitorStopRequested

// Whether a tick is due for the window whose notes `playing` plays: while a
// note is held, and after, until the tick handler set pastLastKey (the
// position past the last key). A held note clears pastLastKey. Any thread.
bool monitorTickDue(const Engine& playing, std::atomic<int32_t>& pastLastKey);

// The window's engine's gateTextChanged: the text goes into the GUI queue's
// latest-value slot without a system call; the monitor thread wakes the GUI
// thread for it within 10 ms. Any thread, real-time ones too.
void postGateTextQuietly(const char* text);
