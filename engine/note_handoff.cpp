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
#include "engine/note_handoff.h"

#include "app/state.h"
#include "engine/note_input.h"
#include "platform/midi_in.h"

namespace {

bool push(NoteRing& ring, uint32_t kind, uint32_t data) {
  const uint32_t w = ring.written.load(std::memory_order_relaxed);  // this producer's own index
  if (w - ring.taken.load(std::memory_order_acquire) == kNoteRingSize) return false;  // full
  ring.messages[w & (kNoteRingSize - 1)] = NoteMessage{kind, data};
  ring.written.store(w + 1);  // sequentially consistent: see the worked example
  return true;
}

// Turn holder only.
bool take(NoteRing& ring, NoteMessage& out) {
  const uint32_t t = ring.taken.load(std::memory_order_relaxed);
  if (t == ring.written.load(std::memory_order_acquire)) return false;
  out = ring.messages[t & (kNoteRingSize - 1)];
  ring.taken.store(t + 1, std::memory_order_release);
  return true;
}

bool waiting(const NoteRing& ring) { return ring.written.load() != ring.taken.load(); }

// Each pass takes one message of each ring, so neither source waits behind a
// burst of the other; within a source the order of arrival holds.
void runWaitingMessages(AppState& s, NoteHandoff& h) {
  while (waiting(h.device) || waiting(h.keys)) {
    if (h.turnTaken.exchange(true)) return;  // the holder runs what we left
    for (;;) {
      NoteMessage m;
      bool ran = false;
      if (take(h.device, m)) {
        applyNoteMessage(s, m.kind, m.data);
        ran = true;
      }
      if (take(h.keys, m)) {
        applyNoteMessage(s, m.kind, m.data);
        ran = true;
      }
      if (!ran) break;
    }
    if (h.turnReleaseSeam != nullptr) h.turnReleaseSeam(h.turnReleaseSeamUser);
    h.turnTaken.store(false);
  }
}

}  // namespace

bool handOverDeviceMessage(AppState& s, uint32_t kind, uint32_t data) {
  bool queued = push(s.noteHandoff.device, kind, data);
  runWaitingMessages(s, s.noteHandoff);
  return queued;
}

bool handOverKeyMessage(AppState& s, uint32_t data) {
  bool queued = push(s.noteHandoff.keys, kMidiDataMessage, data);
  runWaitingMessages(s, s.noteHandoff);
  return queued;
}

void clearNoteHandoff(NoteHandoff& h) {
  for (NoteRing* ring : {&h.device, &h.keys}) {
    ring->written.store(0);
    ring->taken.store(0);
  }
  h.turnTaken.store(false);
}
