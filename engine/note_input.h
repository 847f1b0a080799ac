// SPDX-License-Identifier: GPL-3.0-or-later
// Note input: turns the messages of the open MIDI input and the computer
// keyboard into the gate, the held-note count and the note frequencies. Runs
// on the MIDI service's or the audio thread (or the GUI thread holding the
// hand-off's turn); never allocates, locks, logs or calls the GUI.
#pragma once

#include <cstdint>

#include "core/midi_message.h"

struct MidiInput;

// Registered with midiInputOpen; user is the Engine. Hands a message that
// can change the notes (noteEffect) to applyNoteMessage through
// engine/note_handoff, so that key notes of the GUI thread never run the note
// input at the same moment; every other message ends here.
void midiInputCallback(MidiInput* input, const MidiMessage& message, void* user, uint32_t timestamp);

// What a message does to the notes. Only channel 1 counts; a message without
// an effect never reaches the note input. To let a new kind of message through
// (a pitch bend, the sustain pedal), give it an effect here.
enum class NoteEffect : uint8_t {
  None,
  NoteOn,
  NoteOff,
  AllNotesOff,  // controller 123: every held note is released
  AllSoundOff,  // controller 120: released, and silent after the 1000-sample fade
  Sustain,      // controller 64: the pedal, down from value 64 on
  PitchBend,    // the wheel's 14-bit value, 8192 at rest
  ResetControllers,  // controller 121: the wheel to its centre, the pedal up
  DeviceOpen,   // DeviceOpened: the new device holds no notes yet
  DeviceClose,  // DeviceClosed: the device's notes are released
};
NoteEffect noteEffect(const MidiMessage& message);

// Who played a note: a note-off of one source never ends a note of the other.
enum class NoteSource : uint8_t { Device, Keys };

// A note's level factor: (velocity / 127)^2 when velocity counts, else 1.
double velocityFactor(uint32_t velocity, bool velocityOn);

struct Engine;
// One message of the note input. Only the thread holding the hand-off's turn calls it.
void applyNoteMessage(Engine& s, NoteSource source, const MidiMessage& message);
