// SPDX-License-Identifier: GPL-3.0-or-later
// Whole short MIDI messages, by their status byte's length. Any thread.
#include "platform/midi_message.h"

int midiDataByteCount(uint8_t status) {
  if (status < 0x80 || status == 0xF0 || status == 0xF7) return -1;
  if (status < 0xF0) {
    const uint8_t kind = status & 0xF0;
    return kind == 0xC0 || kind == 0xD0 ? 1 : 2;  // program change and channel pressure take one
  }
  switch (status) {
    case 0xF1:  // time code quarter frame
    case 0xF3:  // song select
      return 1;
    case 0xF2:  // song position
      return 2;
    default:    // tune request, the real-time bytes, and the undefined F4 F5 F9 FD: the status alone
      return 0;
  }
}

bool packWholeMessage(const uint8_t* bytes, size_t size, uint32_t& packed) {
  if (size == 0) return false;
  const int dataBytes = midiDataByteCount(bytes[0]);
  if (dataBytes < 0 || size != static_cast<size_t>(dataBytes) + 1) return false;
  packed = bytes[0];
  for (int i = 1; i <= dataBytes; ++i) {
    if (bytes[i] >= 0x80) return false;  // a status byte where a data byte belongs: the message was cut
    packed |= uint32_t{bytes[i]} << (8 * i);
  }
  return true;
}
