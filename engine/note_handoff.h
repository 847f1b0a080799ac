// How note messages from two threads reach the note input one at a time:
// MIDI messages from the MIDI callback (MIDI service's thread; open and close
// on the GUI thread) and key notes from the computer keyboard (GUI thread).
// Each source pushes into its own ring, then whoever takes the free turn runs
// every waiting message of both rings. Wait-free for the MIDI thread: a push,
// one exchange, and running messages; it never waits for the GUI thread.
// A ring that is full loses no note: what it cannot take goes into the
// ring's summary (see note_handoff.cpp), which the turn holder applies after
// the messages that came before it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

struct AppState;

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
  // What a full ring could not take: note-offs owed, note-ons waiting and
  // resets, in one word that also holds back every later message of this
  // producer until the turn holder has taken it (see note_handoff.cpp).
  std::atomic<uint64_t> summary{0};  // producer adds; turn holder takes it whole
};

struct NoteHandoff {
  NoteRing device;                 // pushed by midiInputCallback (never two threads at once)
  NoteRing keys;                   // pushed by the key handler, GUI thread
  std::atomic<bool> turnTaken{false};  // true while a thread runs the note input
  // Tests only: called by the turn holder when both rings are empty, just
  // before it lets go of the turn (the moment a lost wake-up would happen).
  void (*turnReleaseSeam)(void* user) = nullptr;
  void* turnReleaseSeamUser = nullptr;
};

// Pushes one message and runs the note input if the turn is free; a message
// that finds the turn taken is run by the thread holding it before that thread
// lets go. A note message or a reset that finds the ring full goes into the
// ring's summary instead. False only for a message without a note effect
// (noteEffect) or a device open that found the ring full or held back: those
// are dropped. Never allocates, locks or waits.
bool handOverDeviceMessage(AppState& s, uint32_t kind, uint32_t data);  // midiInputCallback only
bool handOverKeyMessage(AppState& s, uint32_t data);                    // GUI thread only

// Empties both rings and their summaries. Only while no thread pushes
// (initAppState, tests); the test seam stays as it is.
void clearNoteHandoff(NoteHandoff& h);
