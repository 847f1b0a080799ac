// SPDX-License-Identifier: GPL-3.0-or-later
// Notes from the computer keyboard: while the main window is active, letter
// keys play on the same road as MIDI channel 1 (engine/note_handoff), so the
// gate, the held-note count, legato and release behave as with a keyboard.
// GUI thread: the event loop's key and focus-loss handlers.
//
//      W  E     T  Y  U          C# D#    F# G# A#
//    A  S  D  F  G  H  J  K    C  D  E  F  G  A  B  C
// A is note 60 + 12 x octave: at the start H plays note 69, A 440 Hz.
// Z and X shift the octave down and up, one per press, as far as the whole
// row still lies within the MIDI notes 0..127.
#pragma once

namespace gui { struct Event; }
struct AppState;

constexpr int kKeyVelocity = 100;         // every key plays note-on velocity 100
constexpr int kKeyRowStart = 60;          // A at octave 0: middle C
constexpr int kLowestKeyOctave = -5;      // A plays note 0
constexpr int kHighestKeyOctave = 4;      // K plays note 120; one octave more would put K at 132

// 'A' 0, 'W' 1, 'S' 2, 'E' 3, 'D' 4, 'F' 5, 'T' 6, 'G' 7, 'Y' 8, 'H' 9,
// 'U' 10, 'J' 11, 'K' 12; -1 for any other key (key: the upper-case letter).
int noteKeySemitone(int key);
// The MIDI note of a key: 60 + 12 x octave + semitone.
int keyNote(int semitone, int octave);
// The octave after key: 'Z' one lower, 'X' one higher, never past the limits;
// any other key leaves it.
int shiftKeyOctave(int octave, int key);

// A key event of the main window (gui::EventKind::Key). Auto-repeats, keys
// already down and releases of keys not held play nothing.
void handleNoteKey(AppState& s, const gui::Event& e);
// The main window lost the keyboard: every held key is released (no stuck note).
void releaseNoteKeys(AppState& s);
