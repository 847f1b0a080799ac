// SPDX-License-Identifier: GPL-3.0-or-later
// The real-time callbacks under an allocation counter: global operator new and
// delete and the C allocation functions are replaced (under AddressSanitizer,
// its allocation hooks count instead), and every call made while counting is
// on is counted. The audio and MIDI callbacks must make none.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/state.h"
#include "editor/window_morph.h"
#include "engine/morph_unit.h"
#include "engine/note_input.h"
#include "engine/stamped_events.h"
#include "engine/voice.h"
#include "platform/midi_in.h"
#include "platform/posted_events.h"
#include "app/monitor_thread.h"
#include "midi_bytes.h"

namespace {
std::atomic<bool> counting{false};
std::atomic<long> calls{0};
inline void count() {
  if (counting.load(std::memory_order_relaxed)) calls.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer the sanitizer owns the allocator; its hooks count.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*allocation)(const volatile void*, size_t),
                                                        void (*release)(const volatile void*));
namespace {
void countAllocation(const volatile void*, size_t) { count(); }
void countRelease(const volatile void* p) {
  if (p != nullptr) count();
}
[[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks(countAllocation, countRelease);
}  // namespace
#else
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

extern "C" {
void* malloc(size_t n) {
  count();
  return __libc_malloc(n);
}
void* calloc(size_t n, size_t size) {
  count();
  return __libc_calloc(n, size);
}
void* realloc(void* p, size_t n) {
  count();
  return __libc_realloc(p, n);
}
void free(void* p) {
  if (p != nullptr) count();
  __libc_free(p);
}
int posix_memalign(void** out, size_t alignment, size_t n) {
  count();
  *out = __libc_memalign(alignment, n);
  return *out != nullptr ? 0 : 12;  // ENOMEM
}
void* aligned_alloc(size_t alignment, size_t n) {
  count();
  return __libc_memalign(alignment, n);
}
}

void* operator new(size_t n) {
  count();
  if (void* p = __libc_malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t n) { return operator new(n); }
void* operator new(size_t n, std::align_val_t a) {
  count();
  if (void* p = __libc_memalign(static_cast<size_t>(a), n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t n, std::align_val_t a) { return operator new(n, a); }
void operator delete(void* p) noexcept {
  if (p != nullptr) count();
  __libc_free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, size_t) noexcept { operator delete(p); }
void operator delete[](void* p, size_t) noexcept { operator delete(p); }
void operator delete(void* p, std::align_val_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::align_val_t) noexcept { operator delete(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { operator delete(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { operator delete(p); }
#endif  // __SANITIZE_ADDRESS__

namespace {

long countedCalls(const auto& work) {
  calls.store(0);
  counting.store(true);
  work();
  counting.store(false);
  return calls.load();
}

TEST(RealtimeAlloc, TheCounterSeesAllocations) {
  std::unique_ptr<std::string> kept;
  const long n = countedCalls([&] {
    kept = std::make_unique<std::string>(100, 'x');
    void* volatile p = std::malloc(10);  // volatile: the pair cannot be left out
    std::free(p);
  });
  EXPECT_GE(n, 4);
}

TEST(RealtimeAlloc, AudioAndMidiCallbacksNeverAllocate) {
  auto state = std::make_unique<AppState>();
  AppState& s = *state;
  initAppState(s);
  s.gateTextChanged = postGateTextQuietly;  // the window's hook: it must not allocate either
  s.keySampleOffset.clear();
  for (int k = 0; k < kSlotCount; ++k) s.keySampleOffset.push_back(4000.0 * k);
  s.morphAmp.assign(kMaxKeyframeElements, 0.0);
  for (int i = 0; i < kMaxKeyframeElements; ++i) s.morphAmp[i] = 1.0 / (1 + i % 32) * (1 + i / 32 % 3);
  for (int h = 0; h < kHarmonicCount; ++h) {
    s.phaseSin[h] = 0.5 - h / 64.0;
    s.phaseCos[h] = 0.25 + h / 128.0;
  }
  s.keyframeCount = kMaxKeyframeElements;
  s.releaseSeconds = 0.05;
  publishMorph(s);
  std::vector<float> out(4096);
  auto midi = [&](uint32_t status, uint32_t note, uint32_t velocity) {
    midiInputCallback(nullptr, midiBytes(status | note << 8 | velocity << 16), &s, 0);
  };
  auto audio = [&](int buffers, unsigned long frames) {
    for (int b = 0; b < buffers; ++b) audioCallback(out.data(), frames, &s);
  };

  const long n = countedCalls([&] {
    audio(20, 256);   // silence before any note
    midi(0x90, 60, 100);
    audio(200, 256);  // fade, attack, morph across all keys
    midi(0x90, 67, 100);  // legato
    audio(50, 300);
    midi(0x80, 60, 0);
    midi(0x80, 67, 0);
    audio(10, 128);   // release
    midi(0x90, 72, 100);  // retrigger during the release: fade at the old pitch
    audio(100, 4096);
    midi(0xF8, 0, 0);
    midi(0xFE, 0, 0);
    midi(0x91, 60, 100);
    midiInputCallback(nullptr, deviceMessage(MidiKind::DeviceClosed), &s, 0);
    audio(20, 64);
    for (int i = 0; i < 2000; ++i) {
      midi(0x90, 20 + i % 100, 1 + i % 127);
      audio(1, 1 + i % 97);
      midi(0x80, 20 + i % 100, 0);
    }
    // The turn held elsewhere: the ring fills and the rest goes into its summary.
    s.noteHandoff.turnTaken.store(true);
    for (int i = 0; i < 300; ++i) midi(0x90, 30 + i % 60, 100);
    for (int i = 0; i < 300; ++i) midi(0x80, 30 + i % 60, 0);
    midi(0xB0, 120, 0);  // All Sound Off
    s.noteHandoff.turnTaken.store(false);
    midi(0x90, 60, 100);  // this turn runs all that waited
    audio(20, 256);
    // Sixteen voices (the count as the Play menu publishes it), the wheel, the
    // pedal, velocity and the band limit; notes that take held voices, and a
    // full ring whose summary holds notes of a chord.
    s.voicesChosen.store(kMaxVoices);
    s.velocityOn.store(1);
    s.bandLimitOn.store(1);
    for (int i = 0; i < 40; ++i) {
      midi(0x90, 40 + i, 1 + i * 3);
      midi(0xE0, i, 0x40 + i % 0x3F);
      audio(2, 1 + i * 37 % 1500);
    }
    midi(0xB0, 64, 127);
    for (int i = 0; i < 40; i += 2) midi(0x80, 40 + i, 0);
    audio(10, 256);
    midi(0xB0, 64, 0);
    s.noteHandoff.turnTaken.store(true);
    for (int i = 0; i < 300; ++i) midi(0x90, 30 + i % 60, 100);
    for (int i = 0; i < 300; ++i) midi(0xE0, i % 128, 0x20);
    for (int i = 0; i < 150; ++i) midi(0x80, 30 + i % 60, 0);
    s.noteHandoff.turnTaken.store(false);
    midi(0xB0, 123, 0);  // All Notes Off: this turn runs all that waited
    audio(50, 1024);
    // Stamped messages taken by the render at their frames, and a JACK
    // client's message delivered at its own frame.
    static double clock = 0.0;
    s.audioClock = [](void*) { return clock; };
    s.stampedDelivery.store(true);
    for (int i = 0; i < 300; ++i) {
      clock = i * 256 / 44100.0 + (i % 7) / 44100.0;
      stampedMidiCallback(nullptr, midiBytes(0x90 | (40u + i % 50) << 8 | 100u << 16), &s, 0);
      stampedMidiCallback(nullptr, midiBytes(0x80 | (40u + (i + 25) % 50) << 8), &s, kMidiAtItsFrame);
      renderAudio(out.data(), 256, i * 256 / 44100.0, &s);
    }
  });
  EXPECT_EQ(n, 0);

  PostedEvent e;
  int posted = 0;
  while (takePostedEvent(e)) ++posted;
  EXPECT_GT(posted, 0);
  freeAllMorphUnits(s);
}

}  // namespace
