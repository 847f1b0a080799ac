// SPDX-License-Identifier: GPL-3.0-or-later
// One MIDI message as the services hand it over: the bytes of a JACK event, or
// of a message RtMidi decoded from the ALSA sequencer, checked to be one whole
// short message and packed for the MIDI callback. Pure, any thread, never
// allocates.
//
// A message is whole when its status byte is followed by exactly the data
// bytes that status calls for, each below 128:
//   90 3C 64      note-on 60, velocity 100     -> 0x643C90
//   C1 05         program change on channel 2  -> 0x05C1
//   F8            timing clock                  -> 0xF8
//   90 3C         cut short: no message (it is not a note-off)
//   F0 7E .. F7   system exclusive: no short message
//   3C 64 F7      the tail of a dump: no message
// Each event is judged alone, as JACK carries one message per event: a broken
// event costs nothing but itself, and the next whole message is heard.
#pragma once

#include <cstddef>
#include <cstdint>

// Data bytes that follow the status byte (0, 1 or 2); -1 for a byte that does
// not start a short message (a data byte, or system exclusive F0 and its end F7).
int midiDataByteCount(uint8_t status);

// True when bytes[0 .. size) is one whole short message; packed is then
// status | data1 << 8 | data2 << 16.
bool packWholeMessage(const uint8_t* bytes, size_t size, uint32_t& packed);
