// The MIDI input service, over RtMidi.
// Device listing, open, start, stop and close run on the GUI thread; the
// callback runs on the service's own thread from the open until the close.
// On a desktop the devices are the ALSA sequencer's readable ports; without an
// ALSA sequencer, a running JACK server's MIDI output ports, numbered in the
// backend's own order (which of them the program offers first is its choice).
// No exception escapes this layer and no library chatter reaches the terminal.
#pragma once

#include <cstdint>
#include <string>

struct MidiInput;  // one open input

// Message kinds delivered to the callback.
constexpr uint32_t kMidiOpenMessage = 0x3C1;
constexpr uint32_t kMidiCloseMessage = 0x3C2;
constexpr uint32_t kMidiDataMessage = 0x3C3;

// kind: one of the above. data: for kMidiDataMessage the short message packed
// as status | data1 << 8 | data2 << 16. timestamp: unused by the program.
//
// Open and close messages arrive on the GUI thread, inside midiInputOpen and
// midiInputClose; data messages on the service's thread (the ALSA input thread
// or the JACK process thread), only between midiInputStart and midiInputStop.
// Only messages of 1 to 3 bytes arrive as data, timing clock (0xF8) and active
// sensing (0xFE) included; system-exclusive and longer messages never do.
// Example: note-on 60 velocity 100 on channel 1 arrives as 0x643C90, a timing
// clock as 0xF8, a program change to 5 on channel 2 as 0x05C1.
using MidiCallback = void (*)(MidiInput* input, uint32_t kind, void* user, uint32_t data, uint32_t timestamp);

int midiInputCount();                               // refreshes the device list
bool midiInputName(int device, char name[32]);      // at most 31 characters; false when unreadable
// The port's whole name as the backend gives it (ALSA: "Midi Through:Midi
// Through Port-0 14:0", JACK: "send_jack_note:out"); false when out of range.
bool midiInputPortName(int device, std::string& name);
// nullptr on failure: device -1 or out of range, or the port cannot be opened
// (also when it vanished since the listing). Delivers kMidiOpenMessage once on success.
MidiInput* midiInputOpen(int device, MidiCallback callback, void* user);
bool midiInputStart(MidiInput* input);              // false for no input
void midiInputStop(MidiInput* input);               // no data message after it returns
// Delivers kMidiCloseMessage; no data message after it, even one that was
// arriving while the close began. A null input is ignored (as are stop and start).
void midiInputClose(MidiInput* input);

// The combo text of a backend port name (at most 31 bytes, cut on a character
// boundary). ALSA names lose their "client:port" address, and a port name that
// repeats its client's name stands alone; JACK names stay "client:port":
//   ALSA "Keystation 61:Keystation 61 MIDI 1 24:0" -> "Keystation 61 MIDI 1"
//   ALSA "VMPK Output:out 128:0"                    -> "VMPK Output:out"
//   JACK "send_jack_note:out"                       -> "send_jack_note:out"
void midiPortDisplayName(const char* backendName, bool alsaName, char name[32]);
