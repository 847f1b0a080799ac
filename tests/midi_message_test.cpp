// SPDX-License-Identifier: GPL-3.0-or-later
// The one reading of MIDI bytes: which byte sequences become a message, and
// which kind and fields each one has.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "core/midi_message.h"

namespace {

using K = MidiKind;
// Fields in declaration order: kind, channel, note, velocity, controller, value, bend.
constexpr uint16_t kRest = 8192;

// Runs one table through readMidiMessage and checks two things per row: whether the bytes are
// accepted at all, and if so, the whole message that comes out. Accepted and useful are different:
// a program change or a timing clock returns true although it plays nothing, while a cut, overlong
// or system exclusive sequence returns false.
TEST(MidiMessage, OnlyWholeShortMessagesAreReadIntoTheirKinds) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::optional<MidiMessage> message;  // none: not one whole short message
  };
  // The low four bits of a channel status are the channel, counted from 0, so 0x8F gives 15 for
  // channel 16. A bend joins two 7-bit halves, low half first: 0x00, 0x40 is 0 + 64 * 128 = 8192,
  // and 0x7F, 0x7F is 127 + 127 * 128 = 16383.
  const Case cases[] = {
      {"note-on", {0x90, 60, 100}, MidiMessage{K::NoteOn, 0, 60, 100, 0, 0, kRest}},
      {"note-on without velocity is a note-off", {0x93, 60, 0}, MidiMessage{K::NoteOff, 3, 60, 0, 0, 0, kRest}},
      {"note-off, channel 16, release velocity", {0x8F, 127, 40}, MidiMessage{K::NoteOff, 15, 127, 40, 0, 0, kRest}},
      {"control change", {0xB0, 123, 0}, MidiMessage{K::Controller, 0, 0, 0, 123, 0, kRest}},
      {"the pedal down on channel 2", {0xB1, 64, 127}, MidiMessage{K::Controller, 1, 0, 0, 64, 127, kRest}},
      {"pitch bend at rest", {0xE0, 0x00, 0x40}, MidiMessage{K::PitchBend, 0, 0, 0, 0, 0, 8192}},
      {"pitch bend, low 7 bits first", {0xE0, 0x7F, 0x7F}, MidiMessage{K::PitchBend, 0, 0, 0, 0, 0, 16383}},
      {"program change", {0xC1, 5}, MidiMessage{K::Ignored, 1, 0, 0, 0, 0, kRest}},
      {"channel pressure", {0xD0, 0x40}, MidiMessage{K::Ignored, 0, 0, 0, 0, 0, kRest}},
      {"polyphonic aftertouch", {0xA2, 60, 0x40}, MidiMessage{K::Ignored, 2, 0, 0, 0, 0, kRest}},
      {"song position", {0xF2, 0x10, 0x20}, MidiMessage{}},
      {"time code", {0xF1, 0x11}, MidiMessage{}},
      {"song select", {0xF3, 0x03}, MidiMessage{}},
      {"tune request", {0xF6}, MidiMessage{}},
      {"timing clock", {0xF8}, MidiMessage{}},
      {"start", {0xFA}, MidiMessage{}},
      {"active sensing", {0xFE}, MidiMessage{}},
      {"reset", {0xFF}, MidiMessage{}},
      {"nothing", {}, std::nullopt},
      {"a note-on cut to its status and note", {0x90, 60}, std::nullopt},
      {"a status alone", {0x90}, std::nullopt},
      {"a note-on with a byte too many", {0x90, 60, 100, 0}, std::nullopt},
      {"two messages in one", {0x90, 60, 100, 0x80, 60, 0}, std::nullopt},
      {"a program change with two data bytes", {0xC0, 5, 6}, std::nullopt},
      {"a clock with a data byte", {0xF8, 0x10}, std::nullopt},
      {"a status byte as velocity", {0x90, 60, 0xE4}, std::nullopt},
      {"a status byte as note", {0x90, 0xF8, 100}, std::nullopt},
      {"system exclusive, whole", {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}, std::nullopt},
      {"system exclusive without its end", {0xF0, 0x7E, 0x7F}, std::nullopt},
      {"the end of a dump", {0x10, 0x20, 0xF7}, std::nullopt},
      {"an end alone", {0xF7}, std::nullopt},
      {"data bytes", {0x3C, 0x64}, std::nullopt},
  };
  for (const Case& c : cases) {
    // No row expects note 1 with velocity 1, so a reader that returns true without filling in the
    // message fails the comparison below.
    MidiMessage read = noteOnMessage(1, 1);  // anything but the expected
    // The empty row passes size 0 with a data pointer that may be null, so the size has to be
    // checked before any byte is read.
    EXPECT_EQ(readMidiMessage(c.bytes.data(), c.bytes.size(), read), c.message.has_value()) << c.what;
    // A refused row checks the return value alone; what the message then holds is left open.
    if (c.message) {
      EXPECT_TRUE(read == *c.message) << c.what << ": kind " << int(read.kind) << ", channel " << int(read.channel);
    }
  }
}

// What the program makes itself keeps to the same rules as what it reads.
TEST(MidiMessage, MadeMessagesFollowTheReadingsRules) {
  EXPECT_TRUE(noteOnMessage(60, 0) == noteOffMessage(60)) << "velocity 0 ends the note";
  // The order matters: velocity is masked first and tested for 0 afterwards, or 128 would stay a
  // note-on with velocity 0.
  EXPECT_TRUE(noteOnMessage(60, 128) == noteOffMessage(60)) << "velocity is 7 bits: 128 is 0";
  EXPECT_EQ(noteOnMessage(200, 100).note, 200 & 0x7F);
  // Fourteen bits are kept, so 20000 wraps to 20000 - 16384 = 3616 and is not clamped to 16383.
  EXPECT_EQ(pitchBendMessage(20000).bend, 20000 & 0x3FFF);
  // Channels wrap at 16: 17 & 0x0F is 1.
  EXPECT_EQ(controllerMessage(kAllNotesOffController, 0, 17).channel, 1);
  EXPECT_EQ(deviceMessage(MidiKind::DeviceClosed).kind, MidiKind::DeviceClosed);
}

// Written and read again, every message with bytes is itself; note-on
// velocity 0 cannot be written (it reads as a note-off, as made).
TEST(MidiMessage, WrittenMessagesReadBackAsThemselves) {
  // The values sit at the edges: velocity 1 is the lowest that remains a note-on, 15 the highest
  // channel, and 0 and 16383 the ends of the bend range.
  const MidiMessage messages[] = {
      noteOnMessage(60, 100),        noteOnMessage(127, 1, 15),      noteOffMessage(60),
      noteOffMessage(0, 9),          controllerMessage(64, 127, 1),  controllerMessage(kAllNotesOffController, 0),
      pitchBendMessage(0),           pitchBendMessage(8192, 3),      pitchBendMessage(16383),
  };
  for (const MidiMessage& m : messages) {
    uint8_t bytes[3] = {};
    const size_t size = writeMidiMessage(m, bytes);
    // An assertion that ends the test, since reading back makes sense only with all three bytes
    // written.
    ASSERT_EQ(size, 3u) << "kind " << int(m.kind);
    MidiMessage read;
    ASSERT_TRUE(readMidiMessage(bytes, size, read)) << "kind " << int(m.kind);
    EXPECT_TRUE(read == m) << "kind " << int(m.kind) << " channel " << int(m.channel) << " bytes " << int(bytes[0])
                           << " " << int(bytes[1]) << " " << int(bytes[2]);
  }
  uint8_t bytes[3] = {};
  // A device event has no MIDI bytes, and size 0 reports that.
  EXPECT_EQ(writeMidiMessage(deviceMessage(MidiKind::DeviceOpened), bytes), 0u);
  EXPECT_EQ(writeMidiMessage(MidiMessage{}, bytes), 0u);
}

}  // namespace
