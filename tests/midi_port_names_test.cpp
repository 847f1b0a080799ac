// SPDX-License-Identifier: GPL-3.0-or-later
// MIDI port names without a server: the combo text of a backend port name
// (platform/midi_in) and the order in which the combo offers the devices
// (app/midi_device). Both are pure functions of the names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/midi_device.h"
#include "platform/midi_in.h"

namespace {

TEST(MidiPortDisplayName, TranslatesBackendNames) {
  struct Case {
    const char* backend;
    bool alsa;
    const char* shown;
  };
  const Case cases[] = {
      {"Keystation 61:Keystation 61 MIDI 1 24:0", true, "Keystation 61 MIDI 1"},
      {"Midi Through:Midi Through Port-0 14:0", true, "Midi Through Port-0"},
      {"VMPK Output:out 128:0", true, "VMPK Output:out"},
      {"Client:Port without address", true, "Client:Port without address"},
      {"USB Device:Arturia KeyStep 32 MIDI 1 20:1", true, "USB Device:Arturia KeyStep 32 M"},  // cut at 31
      {"send_jack_note:out", false, "send_jack_note:out"},
      {"Keys:Keys MIDI 1", false, "Keys:Keys MIDI 1"},  // JACK names stay whole
      {"a2j:Midi Through [14] (capture): Midi Through Port-0", false, "a2j:Midi Through [14] (capture)"},
      {"Clavier:Entr\xC3\xA9" "e du clavier num\xC3\xA9rique", false, "Clavier:Entr\xC3\xA9" "e du clavier num"},  // no half character
      {"", false, ""},
  };
  for (const Case& c : cases) {
    char shown[32];
    std::memset(shown, 'x', sizeof shown);
    midiPortDisplayName(c.backend, c.alsa, shown);
    EXPECT_STREQ(shown, c.shown) << c.backend;
  }
}

TEST(MidiDeviceOrder, PutsMidiThroughPortsLastAndKeepsTheRestInOrder) {
  struct Case {
    const char* what;
    std::vector<std::string> portNames;
    std::vector<int> order;
  };
  const Case cases[] = {
      {"no devices", {}, {}},
      {"only a real source", {"Keystation 61:Keystation 61 MIDI 1 24:0"}, {0}},
      {"only Midi Through", {"Midi Through:Midi Through Port-0 14:0"}, {0}},
      {"ALSA: Midi Through listed first",
       {"Midi Through:Midi Through Port-0 14:0", "Keystation 61:Keystation 61 MIDI 1 24:0", "VMPK Output:out 128:0"},
       {1, 2, 0}},
      {"two Midi Through ports keep their order among themselves",
       {"Midi Through:Midi Through Port-1 14:1", "Keys:Keys MIDI 1", "Midi Through:Midi Through Port-0 14:0",
        "VMPK Output:out 128:0"},
       {1, 3, 0, 2}},
      {"JACK through a2j, in any case",
       {"a2j:MIDI THROUGH [14] (capture): Midi Through Port-0", "send_jack_note:out"},
       {1, 0}},
      // The whole port name counts, beyond the 31 bytes that the combo shows.
      {"Midi Through beyond the combo's text",
       {"a2j:A long client name of a bridge [20] (capture): Midi Through", "Keys:Keys MIDI 1"},
       {1, 0}},
      {"almost the word", {"Midi Thru:out", "MidiThrough:out", "Keys:Keys MIDI 1"}, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(midiDeviceOrder(c.portNames), c.order) << c.what;
  }
}

}  // namespace
