// SPDX-License-Identifier: GPL-3.0-or-later
// Whole short MIDI messages, by their status byte's length, read into their
// kinds. Any thread.
#include "core/midi_message.h"

namespace {

constexpr uint8_t kDataByteMask = 0x7F;  // data bytes carry 7 bits
constexpr uint8_t kChannelMask = 0x0F;
// Channel messages by the status byte's high nibble.
constexpr uint8_t kNoteOffStatus = 0x80;
constexpr uint8_t kNoteOnStatus = 0x90;
constexpr uint8_t kControllerStatus = 0xB0;
constexpr uint8_t kPitchBendStatus = 0xE0;

}  // namespace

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

bool readMidiMessage(const uint8_t* bytes, size_t size, MidiMessage& message) {
  if (size == 0) return false;
  const uint8_t status = bytes[0];
  const int dataBytes = midiDataByteCount(status);
  if (dataBytes < 0 || size != static_cast<size_t>(dataBytes) + 1) return false;
  for (int i = 1; i <= dataBytes; ++i)
    if (bytes[i] > kDataByteMask) return false;  // a status byte where a data byte belongs: the message was cut
  const uint8_t first = dataBytes >= 1 ? bytes[1] : 0;
  const uint8_t second = dataBytes >= 2 ? bytes[2] : 0;
  const uint8_t channel = status & kChannelMask;
  switch (status < 0xF0 ? status & 0xF0 : status) {
    case kNoteOnStatus:
      message = noteOnMessage(first, second, channel);
      return true;
    case kNoteOffStatus:
      message = noteOffMessage(first, channel);
      message.velocity = second;
      return true;
    case kControllerStatus:
      message = controllerMessage(first, second, channel);
      return true;
    case kPitchBendStatus:
      message = pitchBendMessage(static_cast<uint16_t>(first | second << 7), channel);
      return true;
    default:
      message = MidiMessage{};
      message.kind = MidiKind::Ignored;
      message.channel = status < 0xF0 ? channel : 0;
      return true;
  }
}

size_t writeMidiMessage(const MidiMessage& message, uint8_t* bytes) {
  const uint8_t channel = message.channel & kChannelMask;
  switch (message.kind) {
    case MidiKind::NoteOn: bytes[0] = kNoteOnStatus | channel; bytes[1] = message.note; bytes[2] = message.velocity; return 3;
    case MidiKind::NoteOff: bytes[0] = kNoteOffStatus | channel; bytes[1] = message.note; bytes[2] = message.velocity; return 3;
    case MidiKind::Controller:
      bytes[0] = kControllerStatus | channel;
      bytes[1] = message.controller;
      bytes[2] = message.value;
      return 3;
    case MidiKind::PitchBend:
      bytes[0] = kPitchBendStatus | channel;
      bytes[1] = message.bend & kDataByteMask;
      bytes[2] = (message.bend >> 7) & kDataByteMask;
      return 3;
    case MidiKind::Ignored:
    case MidiKind::DeviceOpened:
    case MidiKind::DeviceClosed: return 0;
  }
  return 0;  // every kind has its case
}

MidiMessage noteOnMessage(uint8_t note, uint8_t velocity, uint8_t channel) {
  velocity &= kDataByteMask;
  if (velocity == 0) return noteOffMessage(note, channel);
  MidiMessage m;
  m.kind = MidiKind::NoteOn;
  m.channel = channel & kChannelMask;
  m.note = note & kDataByteMask;
  m.velocity = velocity;
  return m;
}

MidiMessage noteOffMessage(uint8_t note, uint8_t channel) {
  MidiMessage m;
  m.kind = MidiKind::NoteOff;
  m.channel = channel & kChannelMask;
  m.note = note & kDataByteMask;
  return m;
}

MidiMessage controllerMessage(uint8_t controller, uint8_t value, uint8_t channel) {
  MidiMessage m;
  m.kind = MidiKind::Controller;
  m.channel = channel & kChannelMask;
  m.controller = controller & kDataByteMask;
  m.value = value & kDataByteMask;
  return m;
}

MidiMessage pitchBendMessage(uint16_t bend, uint8_t channel) {
  MidiMessage m;
  m.kind = MidiKind::PitchBend;
  m.channel = channel & kChannelMask;
  m.bend = bend & 0x3FFF;  // 14 bits
  return m;
}

MidiMessage deviceMessage(MidiKind kind) {
  MidiMessage m;
  m.kind = kind;
  return m;
}
