// SPDX-License-Identifier: GPL-3.0-or-later
// The MIDI input service: the ALSA sequencer through RtMidi, or JACK through
// libjack directly (platform/jack_midi_in).
// Device listing, open, start, stop and close run on the GUI thread; the
// callback runs on the service's own thread from the open until the close.
// On a desktop the devices are the ALSA sequencer's readable ports; without an
// ALSA sequencer, a running JACK server's MIDI output ports, numbered in the
// backend's own order (which of them the program offers first is its choice).
// No exception escapes this layer and no library chatter reaches the terminal.
// A server that no longer answers (stopped, not killed) would keep a listing,
// an open or a close waiting for ever: each takes a deadline, after which it
// gives up and leaves the library's part to a helper thread.
#pragma once

#include <cstdint>
#include <string>

#include "core/midi_message.h"

struct MidiInput;  // one open input

// The callback gets each message typed (core/midi_message.h): DeviceOpened
// and DeviceClosed from the service itself, the rest read from the device.
//
// Open and close messages arrive on the GUI thread, inside midiInputOpen and
// midiInputClose; the device's messages on the service's thread (the ALSA
// input thread or the JACK process thread), only between midiInputStart and
// midiInputStop. Only whole short messages arrive, timing clock (0xF8) and
// active sensing (0xFE) included, as Ignored; a message cut short, system
// exclusive and anything longer never do, and none of them keeps the next
// whole message from arriving. timestamp: kMidiAtItsFrame, or milliseconds
// that the program does not use.
using MidiCallback = void (*)(MidiInput* input, const MidiMessage& message, void* user, uint32_t timestamp);
// The timestamp of a message that the audio callback delivers at its own frame
// (the JACK audio client's MIDI input): it acts at once, on the audio thread.
constexpr uint32_t kMidiAtItsFrame = 0xFFFFFFFF;

constexpr int kMidiNoDeadline = -1;  // deadlineMs: wait for the library as long as it takes

// Refreshes the device list; an empty list when it takes longer than deadlineMs.
int midiInputCount(int deadlineMs = kMidiNoDeadline);
bool midiInputName(int device, char name[32]);      // at most 31 characters; false when unreadable
// The port's whole name as the backend gives it (ALSA: "Midi Through:Midi
// Through Port-0 14:0", JACK: "send_jack_note:out"); false when out of range.
bool midiInputPortName(int device, std::string& name);
// nullptr on failure: device -1 or out of range, or the port cannot be opened
// (also when it vanished since the listing), or the library did not finish
// within deadlineMs (a late open is closed again by itself). Delivers
// DeviceOpened once on success.
MidiInput* midiInputOpen(int device, MidiCallback callback, void* user, int deadlineMs = kMidiNoDeadline);
bool midiInputStart(MidiInput* input);              // false for no input
void midiInputStop(MidiInput* input);               // no data message after it returns
// Delivers DeviceClosed at once; no data message after it, even one that
// was arriving while the close began. Then closes the library's part, waiting
// at most deadlineMs: false when that was left unfinished (to a helper thread,
// which frees the input if the library ever returns). A null input is
// ignored (as are stop and start).
bool midiInputClose(MidiInput* input, int deadlineMs = kMidiNoDeadline);

// The audio's JACK client (platform/jack_audio), or null: while one is set,
// the devices are that server's MIDI sources, and an open connects the chosen
// one to the client's "MIDI in" port, whose events arrive from the audio
// callback at their frames. GUI thread, before the first listing.
struct JackAudio;
void useJackClientForMidi(JackAudio* jackAudio);
// The source port an input on the audio's JACK client is connected to.
bool midiInputSource(const MidiInput* input, std::string& source);

// The combo text of a backend port name (at most 31 bytes, cut on a character
// boundary). ALSA names lose their "client:port" address, and a port name that
// repeats its client's name stands alone; JACK names stay "client:port":
//   ALSA "Keystation 61:Keystation 61 MIDI 1 24:0" -> "Keystation 61 MIDI 1"
//   ALSA "VMPK Output:out 128:0"                    -> "VMPK Output:out"
//   JACK "send_jack_note:out"                       -> "send_jack_note:out"
void midiPortDisplayName(const char* backendName, bool alsaName, char name[32]);
