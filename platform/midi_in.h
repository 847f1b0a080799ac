// The MIDI input service, over RtMidi.
// Device listing, open, start, stop and close run on the GUI thread; the
// callback runs on the service's own thread from the open until the close.
// On a desktop the devices are the ALSA sequencer's readable ports; without an
// ALSA sequencer, a running JACK server's MIDI output ports. A "Midi Through"
// port is listed last so device 0 is a real source when there is one.
// No exception escapes this layer and no library chatter reaches the terminal.
#pragma once

#include <cstdint>

struct MidiInput;  // one open input

// Message kinds delivered to the callback.
constexpr uint32_t kMidiOpenMessage = 0x3C1;
constexpr uint32_t kMidiCloseMessage = 0x3C2;
constexpr uint32_t kMidiDataMessage = 0x3C3;

// kind: one of the above. data: for kMidiDataMessage the short message packed
// as status | data1 << 8 | data2 << 16. timestamp: unused by the program.
using MidiCallback = void (*)(MidiInput* input, uint32_t kind, void* user, uint32_t data, uint32_t timestamp);

int midiInputCount();                               // refreshes the device list
bool midiInputName(int device, char name[32]);      // at most 31 characters; false when unreadable
MidiInput* midiInputOpen(int device, MidiCallback callback, void* user);  // nullptr on failure (also device -1)
bool midiInputStart(MidiInput* input);
void midiInputStop(MidiInput* input);
void midiInputClose(MidiInput* input);              // delivers kMidiCloseMessage; no data after it
