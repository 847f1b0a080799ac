// SPDX-License-Identifier: GPL-3.0-or-later
// The queue through which other threads post custom events to the GUI thread.
// A bounded multi-producer ring: posting is lock-free, never allocates and
// never blocks (a full ring drops the event). Events whose latest value is all
// that matters (the gate text, a quit request) go instead into a slot of their
// own that a full ring cannot touch. The GUI thread is woken through an
// eventfd, which the toolkit layer watches; a quiet post leaves the wake-up
// to another thread. Free of Qt, so real-time tests can
// link it alone.
#pragma once

#include <cstdint>

struct PostedEvent {
  int code = 0;
  char text[16] = {};
};

// Any thread. False when the ring is full.
bool postEvent(int code, const char* text);
// Any thread, also a signal handler: wait-free, never dropped. Keeps text (a
// string that lives for ever, or nullptr) as the latest value of code (below
// kLatestSlots) and wakes the GUI thread, which takes one event per marked
// slot carrying the text in force when it takes it. After "On", "Off", "On"
// posted during a stall, the GUI sees one event with "On".
constexpr int kLatestSlots = 8;
void postLatest(int code, const char* text);
// The same without the wake-up's system call, for the real-time threads: the
// value waits in its slot until wakeForQuietPosts runs (the monitor thread,
// every few milliseconds) or the GUI thread wakes for another reason.
void postLatestQuietly(int code, const char* text);
// Wakes the GUI thread if a quiet post has come since the last call.
void wakeForQuietPosts();
// GUI thread: takes the oldest posted event, then the marked latest-value
// slots in code order; false when there is none.
bool takePostedEvent(PostedEvent& out);
// The descriptor that becomes readable when something was posted (-1 if unavailable).
int postedEventsWakeFd();
// GUI thread: clears the wake descriptor after draining.
void acknowledgePostedEvents();
