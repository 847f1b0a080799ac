// SPDX-License-Identifier: GPL-3.0-or-later
// Real-time rule: renderAudio runs on the audio thread; it never allocates, locks, logs, throws or waits.
//
// The stamped messages' two rings (keys and device) each have one producer at
// a time and the audio thread as their consumer; the audio thread is then the
// only producer of the note hand-off's rings while stamped delivery is on
// (the JACK client's own MIDI reaches the hand-off from the same thread).
#include "engine/stamped_events.h"

#include <algorithm>
#include <cmath>

#include "core/engine_state.h"
#include "engine/note_handoff.h"
#include "engine/note_input.h"
#include "engine/voice.h"
#include "platform/midi_in.h"

namespace {

// A stamp further ahead than this is not believed (a clock that jumped): the
// message is handed on at once instead of waiting for ever.
constexpr double kLongestWaitSeconds = 1.0;

bool pushStamped(StampedRing& ring, const MidiMessage& message, double stamp) {
  const uint32_t written = ring.written.load(std::memory_order_relaxed);
  if (written - ring.taken.load(std::memory_order_acquire) >= kNoteRingSize) return false;
  ring.messages[written % kNoteRingSize] = StampedMessage{message, stamp};
  ring.written.store(written + 1, std::memory_order_release);
  return true;
}

const StampedMessage* peekStamped(const StampedRing& ring) {
  const uint32_t taken = ring.taken.load(std::memory_order_relaxed);
  if (taken == ring.written.load(std::memory_order_acquire)) return nullptr;
  return &ring.messages[taken % kNoteRingSize];
}

void dropStamped(StampedRing& ring) { ring.taken.fetch_add(1, std::memory_order_release); }

double clockNow(const Engine& s) { return s.audioClock != nullptr ? s.audioClock(s.audioClockUser) : 0.0; }

// The message goes to the hand-off: the key ring or the device ring.
void handOn(Engine& s, bool key, const StampedMessage& m) {
  if (key) {
    handOverKeyMessage(s, m.message);
  } else {
    handOverDeviceMessage(s, m.message);
  }
}

}  // namespace

int64_t stampedFrame(double stamp, double bufferClock, int32_t sampleRate, int32_t delayFrames) {
  const double ahead = stamp - bufferClock;
  if (ahead > kLongestWaitSeconds) return 0;
  return std::max<int64_t>(0, std::llround(ahead * sampleRate) + delayFrames);
}

void renderAudio(float* out, unsigned long frameCount, double bufferClock, void* user) {
  Engine& s = *static_cast<Engine*>(user);
  // One period behind the stamp: a message stamped during one buffer lands in
  // the next at the same distance from its start.
  s.stampDelayFrames = std::max<int32_t>(s.stampDelayFrames, static_cast<int32_t>(frameCount));
  unsigned long done = 0;
  for (;;) {
    // The earlier of the two rings' oldest messages.
    const StampedMessage* key = peekStamped(s.stampedKeys);
    const StampedMessage* device = peekStamped(s.stampedDevice);
    if (key == nullptr && device == nullptr) break;
    const bool fromKeys = device == nullptr || (key != nullptr && key->stamp < device->stamp);
    const StampedMessage& next = fromKeys ? *key : *device;
    const int64_t frame = stampedFrame(next.stamp, bufferClock, s.rate.sampleRate, s.stampDelayFrames);
    if (frame >= static_cast<int64_t>(frameCount)) break;  // a later buffer's
    if (frame > static_cast<int64_t>(done)) {
      audioCallback(out + done, static_cast<unsigned long>(frame) - done, &s);
      done = static_cast<unsigned long>(frame);
    }
    handOn(s, fromKeys, next);
    dropStamped(fromKeys ? s.stampedKeys : s.stampedDevice);
  }
  if (done < frameCount) audioCallback(out + done, frameCount - done, &s);
}

void stampedMidiCallback(MidiInput* input, const MidiMessage& message, void* user, uint32_t timestamp) {
  Engine& s = *static_cast<Engine*>(user);
  // A full ring hands the message on at once: late, never lost.
  if (timestamp == kMidiAtItsFrame || !s.stampedDelivery.load() ||
      (noteEffect(message) != NoteEffect::None && !pushStamped(s.stampedDevice, message, clockNow(s)))) {
    midiInputCallback(input, message, user, timestamp);
  }
}

bool sendKeyMessage(Engine& s, const MidiMessage& message) {
  if (s.stampedDelivery.load() && pushStamped(s.stampedKeys, message, clockNow(s))) return true;
  return handOverKeyMessage(s, message);
}

void setStampedDelivery(Engine& s, bool on) {
  s.stampedDelivery.store(on);
  if (on) return;
  // No callback takes them any more: the waiting messages go on now, in order.
  for (StampedRing* ring : {&s.stampedKeys, &s.stampedDevice}) {
    while (const StampedMessage* m = peekStamped(*ring)) {
      handOn(s, ring == &s.stampedKeys, *m);
      dropStamped(*ring);
    }
  }
}
