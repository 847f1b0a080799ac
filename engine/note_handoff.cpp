// SPDX-License-Identifier: GPL-3.0-or-later
// Real-time rule: runs on the MIDI service's thread and the GUI thread; never allocates, locks, logs, throws or waits.
//
// heldNotes and gateText have one writer at a time: the thread holding the
// turn. A lock would make the MIDI thread wait for a GUI thread that the
// scheduler may have put aside; handing key notes to the MIDI thread fails
// without a MIDI device (its callback never runs); posting MIDI messages to the
// GUI thread would delay notes behind a long render. So each side leaves its
// message in a ring and tries the turn: a thread that finds it taken returns
// at once, and the holder runs the message before it lets go.
//
// Worked example: key H goes down while a MIDI note-off arrives.
//   GUI   pushes "on 69" into keys, takes the turn, runs "on 69"
//   MIDI  pushes "off 60" into device, finds the turn taken: returns
//   GUI   rings empty: lets go of the turn, looks again, sees "off 60",
//         takes the turn again and runs it (on the GUI thread)
// Had the GUI looked before the push landed, its letting go came before the
// MIDI thread's exchange (all four steps are sequentially consistent), so the
// MIDI thread would have found the turn free and run "off 60" itself. Either
// way no message is left behind and the two never run the note input at once.
//
// A full ring. While the GUI thread holds the turn and the scheduler puts it
// aside, the device may send more than a ring holds. What does not fit goes
// into the ring's summary: the notes with a note-off owed, the notes with a
// note-on waiting (each with its velocity), the last note-on's note, the
// resets (close, All Notes Off, All Sound Off), the pitch wheel's and the
// pedal's last positions. From the first message in it until the holder
// takes it, every later message of that producer goes there too, so nothing
// overtakes it. A note-off cancels a waiting note-on of its note and is owed
// all the same (the note may have been held before the ring filled: a
// re-strike and its note-off must still end it), so what remains reads as
// "these note-offs, then these note-ons", in the order they came:
//   ring full, then:  on 62, off 62, off 60, on 64, on 65
//   summary:          note-offs owed 60 and 62, note-ons waiting 64 and 65
//   holder:           ring first, then off 60, off 62, on 64, on 65: held
//                     notes as if every message had fitted; 62 never sounded.
// The last note-on comes last, so the one voice ends at its pitch. However
// many messages went into a summary, its replay is at most 128 note-offs and
// 128 note-ons. The holder takes a summary only once the ring is empty: the
// producer pushes nothing while it holds back, and the holder reads the
// ring's write index after it saw the summary, so all that came before is run
// before it.
#include "engine/note_handoff.h"

#include <algorithm>

#include "core/engine_state.h"
#include "engine/note_input.h"

namespace {

// The summary word (the notes themselves are in the ring's note bits).
constexpr int kNoteShift = 32;                      // bits 32-38: the last note-on's note
constexpr uint64_t kLastNoteBits = uint64_t{127} << kNoteShift;
constexpr uint64_t kHeldBack = uint64_t{1} << 56;   // later messages go here too
constexpr uint64_t kClosed = uint64_t{1} << 57;     // the device closed
constexpr uint64_t kNotesOff = uint64_t{1} << 58;   // All Notes Off
constexpr uint64_t kSoundOff = uint64_t{1} << 59;   // All Sound Off
constexpr uint64_t kPedalNoted = uint64_t{1} << 60; // the pedal moved
constexpr uint64_t kPedalDown = uint64_t{1} << 61;  // its last position was down
constexpr uint64_t kResets = kClosed | kNotesOff | kSoundOff;

// The summary after one more message of the given effect.
uint64_t summarise(uint64_t summary, NoteEffect effect, const MidiMessage& message) {
  uint64_t last = summary & kLastNoteBits;
  uint64_t resets = summary & kResets;
  uint64_t pedal = summary & (kPedalNoted | kPedalDown);
  switch (effect) {
    case NoteEffect::NoteOn:
      last = uint64_t{message.note} << kNoteShift;
      break;
    case NoteEffect::AllNotesOff:
      resets |= kNotesOff;
      break;
    case NoteEffect::AllSoundOff:
      resets |= kSoundOff;
      break;
    case NoteEffect::DeviceClose:
      resets |= kClosed;
      break;
    case NoteEffect::Sustain:
      pedal = kPedalNoted | (message.value >= kPedalDownValue ? kPedalDown : 0);
      break;
    case NoteEffect::ResetControllers:  // the pedal up; the wheel's centre is in the ring's bend word
      pedal = kPedalNoted;
      break;
    case NoteEffect::NoteOff:    // in the ring's note bits
    case NoteEffect::PitchBend:  // in the ring's bend word
    case NoteEffect::DeviceOpen:
    case NoteEffect::None:
      break;
  }
  return kHeldBack | resets | pedal | last;
}

// The per-note side of a message that goes into the summary, set before the
// summary word changes. A note-off cancels a waiting note-on of its note and
// is owed; a reset cancels every waiting note.
void noteAside(NoteRing& ring, NoteEffect effect, const MidiMessage& message) {
  const uint32_t note = message.note;
  const uint64_t bit = uint64_t{1} << (note % 64);
  switch (effect) {
    case NoteEffect::NoteOn:
      ring.velocity[note].store(message.velocity);
      ring.onsWaiting[note / 64].fetch_or(bit);
      break;
    case NoteEffect::NoteOff:
      ring.onsWaiting[note / 64].fetch_and(~bit);
      ring.offsOwed[note / 64].fetch_or(bit);
      break;
    case NoteEffect::ResetControllers:
      ring.bend.store(kBendNoted | kBendCentre);
      break;
    case NoteEffect::AllNotesOff:
    case NoteEffect::AllSoundOff:
    case NoteEffect::DeviceClose:
      for (auto& w : ring.onsWaiting) w.store(0);
      for (auto& w : ring.offsOwed) w.store(0);
      break;
    case NoteEffect::PitchBend:
      ring.bend.store(kBendNoted | message.bend);
      break;
    default:
      break;
  }
}

bool push(NoteRing& ring, const MidiMessage& message) {
  const uint32_t w = ring.written.load(std::memory_order_relaxed);  // this producer's own index
  if (w - ring.taken.load(std::memory_order_acquire) == kNoteRingSize) return false;  // full
  ring.messages[w & (kNoteRingSize - 1)] = message;
  ring.written.store(w + 1);  // sequentially consistent: see the worked example
  return true;
}

// Producer: into the ring, or where the ring is full or holds back, into its
// summary. The summary changes by compare-exchange: the holder can take it in
// between only once (it leaves 0, which only this producer changes).
bool offer(NoteRing& ring, const MidiMessage& message) {
  if (ring.summary.load(std::memory_order_acquire) == 0 && push(ring, message)) return true;
  const NoteEffect effect = noteEffect(message);
  // An open finds the ring empty (the close before it was run by then) and
  // sets a count that is 0 already; what has no note effect has nothing to keep.
  if (effect == NoteEffect::None || effect == NoteEffect::DeviceOpen) return false;
  noteAside(ring, effect, message);
  uint64_t summary = ring.summary.load(std::memory_order_relaxed);
  while (!ring.summary.compare_exchange_weak(summary, summarise(summary, effect, message))) {
  }
  return true;
}

// Turn holder only.
bool take(NoteRing& ring, MidiMessage& out) {
  const uint32_t t = ring.taken.load(std::memory_order_relaxed);
  if (t == ring.written.load(std::memory_order_acquire)) return false;
  out = ring.messages[t & (kNoteRingSize - 1)];
  ring.taken.store(t + 1, std::memory_order_release);
  return true;
}

// Turn holder only: the summary, once everything before it has been taken.
bool takeSummary(NoteRing& ring, uint64_t& out) {
  if (ring.summary.load(std::memory_order_acquire) == 0) return false;
  if (ring.written.load() != ring.taken.load(std::memory_order_relaxed)) return false;  // older messages first
  out = ring.summary.exchange(0);
  return out != 0;
}

bool waiting(const NoteRing& ring) { return ring.written.load() != ring.taken.load() || ring.summary.load() != 0; }

// The summary's messages as the note input would have had them: the resets,
// the pitch wheel, the note-offs owed, then the note-ons (each with its own
// velocity, the last one's note last), then the pedal's last position.
void applySummary(Engine& s, NoteRing& ring, NoteSource source, uint64_t summary) {
  std::array<uint64_t, 2> offs{}, ons{};
  for (int w = 0; w < 2; ++w) {
    offs[w] = ring.offsOwed[w].exchange(0);
    ons[w] = ring.onsWaiting[w].exchange(0);
  }
  const uint32_t bend = ring.bend.exchange(0);
  if (summary & kClosed) applyNoteMessage(s, source, deviceMessage(MidiKind::DeviceClosed));
  if (summary & kNotesOff) applyNoteMessage(s, source, controllerMessage(kAllNotesOffController, 0));
  if (summary & kSoundOff) applyNoteMessage(s, source, controllerMessage(kAllSoundOffController, 0));
  if (bend & kBendNoted) applyNoteMessage(s, source, pitchBendMessage(static_cast<uint16_t>(bend & ~kBendNoted)));
  for (uint32_t note = 0; note < 128; ++note)
    if (offs[note / 64] >> (note % 64) & 1) applyNoteMessage(s, source, noteOffMessage(static_cast<uint8_t>(note)));
  const uint32_t last = static_cast<uint32_t>((summary & kLastNoteBits) >> kNoteShift);
  const auto noteOn = [&](uint32_t note) {
    const uint8_t velocity = ring.velocity[note].load();
    if (ons[note / 64] >> (note % 64) & 1)
      applyNoteMessage(s, source, noteOnMessage(static_cast<uint8_t>(note), std::max<uint8_t>(velocity, 1)));
  };
  for (uint32_t note = 0; note < 128; ++note)
    if (note != last) noteOn(note);
  noteOn(last);
  if (summary & kPedalNoted)
    applyNoteMessage(s, source, controllerMessage(kSustainController, (summary & kPedalDown) ? 127 : 0));
}

// One message or summary of a ring; false when it has none.
bool runOne(Engine& s, NoteRing& ring, NoteSource source) {
  MidiMessage m;
  if (take(ring, m)) {
    applyNoteMessage(s, source, m);
    return true;
  }
  uint64_t summary = 0;
  if (takeSummary(ring, summary)) {
    applySummary(s, ring, source, summary);
    return true;
  }
  return false;
}

// Each pass takes one message of each ring, so neither source waits behind a
// burst of the other; within a source the order of arrival holds.
void runWaitingMessages(Engine& s, NoteHandoff& h) {
  while (waiting(h.device) || waiting(h.keys)) {
    if (h.turnTaken.exchange(true)) return;  // the holder runs what we left
    for (;;) {
      const bool ranDevice = runOne(s, h.device, NoteSource::Device);
      const bool ranKeys = runOne(s, h.keys, NoteSource::Keys);
      if (!ranDevice && !ranKeys) break;
    }
    if (h.turnReleaseSeam != nullptr) h.turnReleaseSeam(h.turnReleaseSeamUser);
    h.turnTaken.store(false);
  }
}

}  // namespace

bool handOverDeviceMessage(Engine& s, const MidiMessage& message) {
  const bool kept = offer(s.noteHandoff.device, message);
  runWaitingMessages(s, s.noteHandoff);
  return kept;
}

bool handOverKeyMessage(Engine& s, const MidiMessage& message) {
  const bool kept = offer(s.noteHandoff.keys, message);
  runWaitingMessages(s, s.noteHandoff);
  return kept;
}
