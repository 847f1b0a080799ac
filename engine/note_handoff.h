// How note messages from two threads reach the note input one at a time:
// MIDI messages from the MIDI callback (MIDI service's thread; open and close
// on the GUI thread) and key notes from the computer keyboard (GUI thread).
// Each source pushes into its own ring, then whoever takes the free turn runs
// every waiting message of both rings. Wait-free for the MIDI thread: a push,
// one exchange, and running messages; it never waits for the GUI thread.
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
// lets go. False when the ring was full and the message was dropped.
// Never allocates, locks or waits.
bool handOverDeviceMessage(AppState& s, uint32_t kind, uint32_t data);  // midiInputCallback only
bool handOverKeyMessage(AppState& s, uint32_t data);                    // GUI thread only

// Empties both rings. Only while no thread pushes (initAppState, tests).
void clearNoteHandoff(NoteHandoff& h);
