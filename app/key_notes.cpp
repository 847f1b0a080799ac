// SPDX-License-Identifier: GPL-3.0-or-later
// The computer keyboard's notes. GUI thread; what it sends runs through the
// note hand-off, which never waits.
//
// Worked example: H down, X down, J down, H up, J up (octave 0 at the start)
//   H down  note-on 69, H holds 69               heldNotes 1, gate "On", 440 Hz
//   X down  octave 1; held keys keep their notes
//   J down  note-on 83, J holds 83               heldNotes 2 (legato), 987.77 Hz
//   H up    note-off 69                          heldNotes 1, the pitch stays
//   J up    note-off 83                          heldNotes 0, gate "Off"
// The note-off carries the note the key started, not the key at the new octave.
#include "app/key_notes.h"

#include <cassert>

#include "core/state.h"
#include "engine/stamped_events.h"
#include "platform/gui.h"

namespace {

constexpr int kOctaveDownKey = 'Z';
constexpr int kOctaveUpKey = 'X';

// A key's message to where the window's notes go (NoteKeys::messageSink).
bool sendNoteKeyMessage(AppState& s, const MidiMessage& message) {
  if (s.noteKeys.messageSink != nullptr) return s.noteKeys.messageSink(s.noteKeys.messageSinkUser, message);
  return sendKeyMessage(s, message);
}

// A held key's note-off; the key counts as up once the message is queued.
void releaseKey(AppState& s, int semitone) {
  int32_t& held = s.noteKeys.heldNote[semitone];
  if (held == kNoKeyNote) return;
  if (sendNoteKeyMessage(s, noteOffMessage(static_cast<uint8_t>(held)))) held = kNoKeyNote;
}

}  // namespace

int noteKeySemitone(int key) {
  switch (key) {
    case 'A': return 0;
    case 'W': return 1;
    case 'S': return 2;
    case 'E': return 3;
    case 'D': return 4;
    case 'F': return 5;
    case 'T': return 6;
    case 'G': return 7;
    case 'Y': return 8;
    case 'H': return 9;
    case 'U': return 10;
    case 'J': return 11;
    case 'K': return 12;
    default: return -1;
  }
}

int keyNote(int semitone, int octave) {
  assert(semitone >= 0 && semitone < kNoteKeyCount && "not a note key");
  return kKeyRowStart + 12 * octave + semitone;
}

int shiftKeyOctave(int octave, int key) {
  if (key == kOctaveDownKey && octave > kLowestKeyOctave) return octave - 1;
  if (key == kOctaveUpKey && octave < kHighestKeyOctave) return octave + 1;
  return octave;
}

void handleNoteKey(AppState& s, const gui::Event& e) {
  if (e.autoRepeat) return;  // the system repeating a held key
  const int semitone = noteKeySemitone(e.key);
  if (e.type == gui::EventType::KeyUp) {
    if (semitone >= 0) releaseKey(s, semitone);
    return;
  }
  if (e.type != gui::EventType::KeyDown) return;
  s.noteKeys.octave = shiftKeyOctave(s.noteKeys.octave, e.key);
  if (semitone < 0 || s.noteKeys.heldNote[semitone] != kNoKeyNote) return;
  const int note = keyNote(semitone, s.noteKeys.octave);
  assert(note >= 0 && note <= 127 && "the octave limits keep every key within the MIDI notes");
  if (sendNoteKeyMessage(s, noteOnMessage(static_cast<uint8_t>(note), kKeyVelocity))) s.noteKeys.heldNote[semitone] = note;
}

void releaseNoteKeys(AppState& s) {
  for (int semitone = 0; semitone < kNoteKeyCount; ++semitone) releaseKey(s, semitone);
}
