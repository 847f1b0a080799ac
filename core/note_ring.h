// SPDX-License-Identifier: GPL-3.0-or-later
// The two rings and the turn by which note messages from the MIDI thread and
// the GUI thread reach the note input one at a time. Only the types live here,
// as fields of the state record; engine/note_handoff owns the protocol.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "core/midi_message.h"

constexpr uint32_t kNoteRingSize = 256;  // a power of two; far more than a turn ever leaves waiting

// One producer at a time, one consumer (the turn holder) at a time.
struct NoteRing {
  std::array<MidiMessage, kNoteRingSize> messages{};
  std::atomic<uint32_t> written{0};  // producer advances after filling a message
  std::atomic<uint32_t> taken{0};    // turn holder advances after reading one
  // What a full ring could not take: note-offs owed, note-ons waiting and
  // resets, in one word that also holds back every later message of this
  // producer until the turn holder has taken it (see engine/note_handoff.cpp).
  std::atomic<uint64_t> summary{0};  // producer adds; turn holder takes it whole
  // Beside the summary, for the voices of a chord, where a note-off ends the
  // note of its own number: the notes with a note-on waiting (bit n % 64 of
  // word n / 64) and with a note-off owed, each waiting note's velocity, and
  // the pitch wheel's last value (kBendNoted | value). The producer sets them
  // before it adds to the summary; the holder takes them with it.
  std::array<std::atomic<uint64_t>, 2> onsWaiting{};
  std::array<std::atomic<uint64_t>, 2> offsOwed{};
  std::array<std::atomic<uint8_t>, 128> velocity{};
  std::atomic<uint32_t> bend{0};
};
constexpr uint32_t kBendNoted = 1u << 14;

// A message waiting for its frame (engine/stamped_events.h): stamped with the
// audio clock as it arrived. One producer at a time, the audio thread consumes.
struct StampedMessage {
  MidiMessage message;
  double stamp = 0.0;  // seconds on the audio clock
};
struct StampedRing {
  std::array<StampedMessage, kNoteRingSize> messages{};
  std::atomic<uint32_t> written{0};  // producer advances after filling a message
  std::atomic<uint32_t> taken{0};    // the audio thread advances after handing one on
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

// Empties both rings and their summaries. Only while no thread pushes
// (tests); the test seam stays as it is.
inline void clearNoteHandoff(NoteHandoff& h) {
  for (NoteRing* ring : {&h.device, &h.keys}) {
    ring->written.store(0);
    ring->taken.store(0);
    ring->summary.store(0);
    for (auto& w : ring->onsWaiting) w.store(0);
    for (auto& w : ring->offsOwed) w.store(0);
    ring->bend.store(0);
  }
  h.turnTaken.store(false);
}
