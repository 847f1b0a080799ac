// The two rings and the turn by which note messages from the MIDI thread and
// the GUI thread reach the note input one at a time. Only the types live here,
// as fields of the state record; engine/note_handoff owns the protocol.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

constexpr uint32_t kNoteRingSize = 256;  // a power of two; far more than a turn ever leaves waiting

struct NoteMessage {
  uint32_t kind = 0;  // kMidiDataMessage, kMidiCloseMessage, ... (platform/midi_in.h)
  uint32_t data = 0;  // status | data1 << 8 | data2 << 16
};

// One producer at a time, one consumer (the turn holder) at a time.
struct NoteRing {
  std::array<NoteMessage, kNoteRingSize> messages{};
  std::atomic<uint32_t> written{0};  // producer advances after filling a message
  std::atomic<uint32_t> taken{0};    // turn holder advances after reading one
};

struct NoteHandoff {
  NoteRing device;                 // pushed by midiInputCallback (never two threads at once)
  NoteRing keys;                   // pushed by the key handler, GUI thread
  std::atomic<bool> turnTaken{false};  // true while a thread runs the note input
};

// Empties both rings. Only while no thread pushes (initAppState, tests).
inline void clearNoteHandoff(NoteHandoff& h) {
  for (NoteRing* ring : {&h.device, &h.keys}) {
    ring->written.store(0);
    ring->taken.store(0);
  }
  h.turnTaken.store(false);
}
