// SPDX-License-Identifier: GPL-3.0-or-later
// Whole short messages: which byte sequences the MIDI services hand on, and how packed.
#include <gtest/gtest.h>

#include <vector>

#include "platform/midi_message.h"

namespace {

TEST(MidiMessage, OnlyWholeShortMessagesPass) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool whole;
    uint32_t packed;
  };
  const Case cases[] = {
      {"note-on", {0x90, 60, 100}, true, 0x643C90},
      {"note-off, channel 16", {0x8F, 127, 0}, true, 0x007F8F},
      {"control change", {0xB0, 123, 0}, true, 0x007BB0},
      {"pitch bend", {0xE0, 0x00, 0x40}, true, 0x4000E0},
      {"program change", {0xC1, 5}, true, 0x05C1},
      {"channel pressure", {0xD0, 0x40}, true, 0x40D0},
      {"polyphonic aftertouch", {0xA0, 60, 0x40}, true, 0x403CA0},
      {"song position", {0xF2, 0x10, 0x20}, true, 0x2010F2},
      {"time code", {0xF1, 0x11}, true, 0x11F1},
      {"song select", {0xF3, 0x03}, true, 0x03F3},
      {"tune request", {0xF6}, true, 0xF6},
      {"timing clock", {0xF8}, true, 0xF8},
      {"start", {0xFA}, true, 0xFA},
      {"active sensing", {0xFE}, true, 0xFE},
      {"reset", {0xFF}, true, 0xFF},
      {"nothing", {}, false, 0},
      {"a note-on cut to its status and note", {0x90, 60}, false, 0},
      {"a status alone", {0x90}, false, 0},
      {"a note-on with a byte too many", {0x90, 60, 100, 0}, false, 0},
      {"two messages in one", {0x90, 60, 100, 0x80, 60, 0}, false, 0},
      {"a program change with two data bytes", {0xC0, 5, 6}, false, 0},
      {"a clock with a data byte", {0xF8, 0x10}, false, 0},
      {"a status byte as velocity", {0x90, 60, 0xE4}, false, 0},
      {"a status byte as note", {0x90, 0xF8, 100}, false, 0},
      {"system exclusive, whole", {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}, false, 0},
      {"system exclusive without its end", {0xF0, 0x7E, 0x7F}, false, 0},
      {"the end of a dump", {0x10, 0x20, 0xF7}, false, 0},
      {"an end alone", {0xF7}, false, 0},
      {"data bytes", {0x3C, 0x64}, false, 0},
  };
  for (const Case& c : cases) {
    uint32_t packed = 0xDEADBEEF;
    EXPECT_EQ(packWholeMessage(c.bytes.data(), c.bytes.size(), packed), c.whole) << c.what;
    if (c.whole) {
      EXPECT_EQ(packed, c.packed) << c.what;
    }
  }
}

}  // namespace
