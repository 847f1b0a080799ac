// SPDX-License-Identifier: GPL-3.0-or-later
// MIDI as the program reads it: the bytes of one event become one typed
// message here and nowhere else, and every other part of the program makes
// and reads messages by their kind and named fields. Pure, any thread, never
// allocates.
//
// An event is a message when its status byte is followed by exactly the data
// bytes that status calls for, each below 128:
//   90 3C 64      NoteOn, channel 0 (MIDI channel 1), note 60, velocity 100
//   90 3C 00      NoteOff, note 60 (a note-on without velocity ends the note)
//   B0 40 7F      Controller 64 (the pedal), value 127
//   E0 00 40      PitchBend 8192, the wheel at rest (low 7 bits first)
//   C1 05         Ignored: program change on MIDI channel 2, a whole message
//   F8            Ignored: timing clock
//   90 3C         cut short: no message (it is not a note-off)
//   F0 7E .. F7   system exclusive: no message
//   3C 64 F7      the tail of a dump: no message
// Each event is judged alone, as JACK carries one message per event: a broken
// event costs nothing but itself, and the next whole message is heard.
#pragma once

#include <cstddef>
#include <cstdint>

enum class MidiKind : uint8_t {
  Ignored,       // a whole message the program does not act on: program change, pressure, clock, ...
  NoteOn,        // note, velocity 1..127
  NoteOff,       // note, velocity (of the release; 0 when it came as a note-on)
  Controller,    // controller, value
  PitchBend,     // bend
  DeviceOpened,  // from the input service, no bytes: the device was opened and holds no notes yet
  DeviceClosed,  // from the input service, no bytes: the device was closed, its notes end
};

struct MidiMessage {
  MidiKind kind = MidiKind::Ignored;
  uint8_t channel = 0;       // 0..15 (MIDI channel 1 is 0)
  uint8_t note = 0;          // NoteOn, NoteOff: 0..127
  uint8_t velocity = 0;      // NoteOn, NoteOff: 0..127
  uint8_t controller = 0;    // Controller: 0..127
  uint8_t value = 0;         // Controller: 0..127
  uint16_t bend = 8192;      // PitchBend: 0..16383, 8192 at rest
  bool operator==(const MidiMessage&) const = default;
};

// The controllers the program acts on.
constexpr uint8_t kSustainController = 64;            // the pedal: down from value 64 on
constexpr uint8_t kAllSoundOffController = 120;
constexpr uint8_t kResetControllersController = 121;  // the wheel to its centre, the pedal up
constexpr uint8_t kAllNotesOffController = 123;
constexpr uint8_t kPedalDownValue = 64;

// Data bytes that follow the status byte (0, 1 or 2); -1 for a byte that does
// not start a short message (a data byte, or system exclusive F0 and its end F7).
int midiDataByteCount(uint8_t status);

// The one reading: true when bytes[0 .. size) is one whole short message,
// which is then in message.
bool readMidiMessage(const uint8_t* bytes, size_t size, MidiMessage& message);

// The bytes of a message as a device sends them, the reading's inverse
// (NoteOff as 80 with its velocity); returns their count, 0 for a message
// that has no bytes (Ignored, DeviceOpened, DeviceClosed). bytes holds 3.
size_t writeMidiMessage(const MidiMessage& message, uint8_t* bytes);

// Messages the program makes itself (the computer keyboard, the Play menu,
// the note hand-off's replay), on channel 0. A note-on of velocity 0 is a
// note-off, as in the reading.
MidiMessage noteOnMessage(uint8_t note, uint8_t velocity, uint8_t channel = 0);
MidiMessage noteOffMessage(uint8_t note, uint8_t channel = 0);
MidiMessage controllerMessage(uint8_t controller, uint8_t value, uint8_t channel = 0);
MidiMessage pitchBendMessage(uint16_t bend, uint8_t channel = 0);
MidiMessage deviceMessage(MidiKind kind);  // DeviceOpened or DeviceClosed
