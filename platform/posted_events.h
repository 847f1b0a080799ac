// The queue through which other threads post custom events to the GUI thread.
// A bounded multi-producer ring: posting is lock-free, never allocates and
// never blocks (a full ring drops the event). The GUI thread is woken through
// an eventfd; the toolkit layer watches it. Free of Qt, so real-time tests can
// link it alone.
#pragma once

#include <cstdint>

struct PostedEvent {
  int code = 0;
  char text[16] = {};
};

// Any thread. False when the ring is full.
bool postEvent(int code, const char* text);
// GUI thread: takes the oldest posted event; false when there is none.
bool takePostedEvent(PostedEvent& out);
// The descriptor that becomes readable when something was posted (-1 if unavailable).
int postedEventsWakeFd();
// GUI thread: clears the wake descriptor after draining.
void acknowledgePostedEvents();
