// SPDX-License-Identifier: GPL-3.0-or-later
// Bounded multi-producer ring for events posted to the GUI thread.
// Each cell carries a sequence number (Vyukov's bounded queue): a producer
// claims a cell with one compare-exchange on the tail, fills it, then
// publishes it by storing the sequence. The only system call is the eventfd
// write that wakes the GUI thread; it never blocks (EFD_NONBLOCK). A quiet
// post makes none: the next wakeForQuietPosts writes for it.
#include "platform/posted_events.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstring>

namespace {

constexpr size_t kRingSize = 1024;  // a power of two; 100 s of monitor ticks

struct Cell {
  std::atomic<size_t> sequence;
  PostedEvent event;
};

// A marked slot holds a value the GUI has not taken yet. The poster stores the
// text, then marks; the GUI unmarks, then loads: it gets that text or a newer
// one, whose mark then brings one more (harmless) event.
struct LatestSlot {
  std::atomic<const char*> text{nullptr};
  std::atomic<bool> marked{false};
};

struct Ring {
  Cell cells[kRingSize];
  LatestSlot latest[kLatestSlots];
  alignas(64) std::atomic<size_t> tail{0};  // producers
  alignas(64) size_t head = 0;              // GUI thread only
  std::atomic<bool> quietPosted{false};     // a quiet post waits for its wake-up
  int wakeFd = -1;

  Ring() {
    for (size_t i = 0; i < kRingSize; ++i) cells[i].sequence.store(i, std::memory_order_relaxed);
    wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  }
};

Ring& ring() {
  static Ring instance;  // built on first use, which startup makes happen on the GUI thread
  return instance;
}

}  // namespace

namespace {

void copyText(const char* text, char (&out)[sizeof PostedEvent::text]) {
  size_t length = 0;
  if (text != nullptr) {
    while (length < sizeof out - 1 && text[length] != '\0') {
      out[length] = text[length];
      ++length;
    }
  }
  out[length] = '\0';
}

void wake(const Ring& r) {
  if (r.wakeFd >= 0) {
    uint64_t one = 1;
    ssize_t written = write(r.wakeFd, &one, sizeof one);
    (void)written;  // a saturated counter already wakes the reader
  }
}

}  // namespace

namespace {

// Keeps text in its slot; false for a code without one.
bool keepLatest(Ring& r, int code, const char* text) {
  static_assert(std::atomic<const char*>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
                "a signal handler posts here");
  if (code < 0 || code >= kLatestSlots) return false;
  r.latest[code].text.store(text, std::memory_order_relaxed);
  r.latest[code].marked.store(true, std::memory_order_release);
  return true;
}

}  // namespace

void postLatest(int code, const char* text) {
  Ring& r = ring();
  if (keepLatest(r, code, text)) wake(r);
}

void postLatestQuietly(int code, const char* text) {
  Ring& r = ring();
  if (keepLatest(r, code, text)) r.quietPosted.store(true, std::memory_order_release);
}

void wakeForQuietPosts() {
  Ring& r = ring();
  if (r.quietPosted.load(std::memory_order_relaxed) && r.quietPosted.exchange(false, std::memory_order_acquire))
    wake(r);
}

bool postEvent(int code, const char* text) {
  Ring& r = ring();
  size_t position = r.tail.load(std::memory_order_relaxed);
  Cell* cell = nullptr;
  for (;;) {
    cell = &r.cells[position & (kRingSize - 1)];
    size_t sequence = cell->sequence.load(std::memory_order_acquire);
    intptr_t difference = static_cast<intptr_t>(sequence) - static_cast<intptr_t>(position);
    if (difference == 0) {
      if (r.tail.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) break;
    } else if (difference < 0) {
      return false;  // full
    } else {
      position = r.tail.load(std::memory_order_relaxed);
    }
  }
  cell->event.code = code;
  copyText(text, cell->event.text);
  cell->sequence.store(position + 1, std::memory_order_release);
  wake(r);
  return true;
}

bool takePostedEvent(PostedEvent& out) {
  Ring& r = ring();
  Cell& cell = r.cells[r.head & (kRingSize - 1)];
  size_t sequence = cell.sequence.load(std::memory_order_acquire);
  if (sequence != r.head + 1) {
    for (int code = 0; code < kLatestSlots; ++code) {
      LatestSlot& slot = r.latest[code];
      if (!slot.marked.load(std::memory_order_relaxed) || !slot.marked.exchange(false, std::memory_order_acquire))
        continue;
      out.code = code;
      copyText(slot.text.load(std::memory_order_relaxed), out.text);
      return true;
    }
    return false;
  }
  out = cell.event;
  cell.sequence.store(r.head + kRingSize, std::memory_order_release);
  ++r.head;
  return true;
}

int postedEventsWakeFd() { return ring().wakeFd; }

void acknowledgePostedEvents() {
  Ring& r = ring();
  if (r.wakeFd < 0) return;
  uint64_t count = 0;
  ssize_t got = read(r.wakeFd, &count, sizeof count);
  (void)got;  // EAGAIN when nothing was pending
}
