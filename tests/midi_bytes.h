// SPDX-License-Identifier: GPL-3.0-or-later
// Test messages written as the bytes a device sends, packed status | data1 <<
// 8 | data2 << 16 as MIDI tables print them (0x643C90: note-on 60, velocity
// 100), and read by the program's own reading, so that a test drives the
// note input exactly as a device would.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ostream>

#include "core/midi_message.h"

inline MidiMessage midiBytes(uint32_t packed) {
  const std::array<uint8_t, 3> bytes{static_cast<uint8_t>(packed), static_cast<uint8_t>(packed >> 8),
                                     static_cast<uint8_t>(packed >> 16)};
  const int dataBytes = midiDataByteCount(bytes[0]);
  MidiMessage message;
  if (dataBytes < 0 || !readMidiMessage(bytes.data(), static_cast<size_t>(dataBytes) + 1, message)) {
    std::fprintf(stderr, "a test wrote %06X, which is not one whole message\n", static_cast<unsigned>(packed));
    std::abort();
  }
  return message;
}

// How gtest shows a message in a failure.
inline void PrintTo(const MidiMessage& m, std::ostream* out) {
  *out << "{kind " << static_cast<int>(m.kind) << ", channel " << int{m.channel} << ", note " << int{m.note}
       << ", velocity " << int{m.velocity} << ", controller " << int{m.controller} << ", value " << int{m.value}
       << ", bend " << m.bend << "}";
}
