// SPDX-License-Identifier: GPL-3.0-or-later
// Notes from the computer keyboard: the key table and octave limits, key
// sequences through the event loop's dispatch into the note input (count,
// gate, texts, pitch), and the toolkit's part: letters become key events
// before any widget sees them, every other key keeps its widget meaning.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/event_loop.h"
#include "app/key_notes.h"
#include "engine/note_input.h"
#include "event_builder.h"
#include "platform/midi_in.h"
#include "platform/posted_events.h"
#include "shell_fixture.h"
#include "app/monitor_thread.h"
#include "midi_bytes.h"

namespace {

double midiHz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// The gate text the GUI thread takes last from what was posted: what the
// gate field shows. Empty when nothing was posted.
std::string shownGateText() {
  std::string shown;
  PostedEvent e;
  while (takePostedEvent(e))
    if (e.code == kGateTextCode) shown = e.text;
  return shown;
}

using test_events::keyEvent;

gui::Event down(char key) { return keyEvent(key, gui::EventType::KeyDown); }
gui::Event up(char key) { return keyEvent(key, gui::EventType::KeyUp); }
gui::Event repeatDown(char key) { return keyEvent(key, gui::EventType::KeyDown, true); }
gui::Event repeatUp(char key) { return keyEvent(key, gui::EventType::KeyUp, true); }
gui::Event focusLost() { return test_events::focusLostEvent(); }

TEST(KeyTable, HomeRowWhiteKeysUpperRowBlackKeys) {
  const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // Semitone above A for every letter; -1: not a note key.
  const int expected[26] = {0,  -1, -1, 4,  3, 5, 7,  9, -1, 11, 12, -1, -1,
                            -1, -1, -1, -1, -1, 2, 6, 10, -1, 1, -1, 8, -1};
  for (size_t i = 0; i < letters.size(); ++i)
    EXPECT_EQ(noteKeySemitone(letters[i]), expected[i]) << letters[i];
  EXPECT_EQ(noteKeySemitone('h'), -1);  // the toolkit reports upper-case letters only
  EXPECT_EQ(noteKeySemitone(0), -1);
}

TEST(KeyTable, OctaveShiftStopsWhereTheRowLeavesTheMidiNotes) {
  struct Case { int octave; int key; int expected; };
  const Case cases[] = {
      {0, 'Z', -1}, {0, 'X', 1}, {-4, 'Z', -5}, {-5, 'Z', -5}, {3, 'X', 4}, {4, 'X', 4}, {2, 'H', 2}, {2, 'C', 2},
  };
  for (const Case& c : cases) EXPECT_EQ(shiftKeyOctave(c.octave, c.key), c.expected) << c.octave << " " << char(c.key);
  EXPECT_EQ(keyNote(0, 0), 60);
  EXPECT_EQ(keyNote(9, 0), 69);
  EXPECT_EQ(keyNote(0, kLowestKeyOctave), 0);
  EXPECT_EQ(keyNote(12, kHighestKeyOctave), 120);
  // Every octave the keys can reach keeps the whole row within 0..127.
  for (int octave = kLowestKeyOctave; octave <= kHighestKeyOctave; ++octave)
    for (int semitone = 0; semitone < kNoteKeyCount; ++semitone) {
      EXPECT_GE(keyNote(semitone, octave), 0);
      EXPECT_LE(keyNote(semitone, octave), 127);
    }
}

class KeyNotes : public ::testing::Test {
 protected:
  void SetUp() override {
    s = std::make_unique<AppState>();
    initAppState(*s);
    s->gateTextChanged = postGateTextQuietly;
    shownGateText();
  }
  void play(const std::vector<gui::Event>& events) {
    for (const gui::Event& e : events) dispatchEvent(*s, e);
  }
  std::unique_ptr<AppState> s;
};

TEST_F(KeyNotes, KeySequencesReachTheNoteInput) {
  struct Case {
    const char* name;
    std::vector<gui::Event> events;
    int heldNotes;
    std::string gateText;
    double noteFrequency;
    double fadeFrequency;
    std::string shown;  // the gate field; empty when the keys sent nothing
  };
  const double a4 = 440.0;
  const std::vector<Case> cases = {
      {"H plays A 440", {down('H')}, 1, "On", a4, 100.0, "On"},
      {"H down and up", {down('H'), up('H')}, 0, "Off", a4, a4, "Off"},
      {"A is middle C, K the C above", {down('A'), up('A'), down('K')}, 1, "On", midiHz(72), midiHz(60), "On"},
      {"black keys", {down('W'), down('E'), down('T'), down('Y'), down('U')}, 5, "On", midiHz(70), 100.0, "On"},
      {"auto-repeat plays nothing more",
       {down('H'), repeatDown('H'), repeatUp('H'), repeatDown('H'), repeatUp('H'), repeatDown('H')}, 1, "On", a4,
       100.0, "On"},
      {"the last auto-repeat is followed by the real release",
       {down('H'), repeatUp('H'), repeatDown('H'), up('H')}, 0, "Off", a4, a4, "Off"},
      {"a key already down plays nothing more", {down('H'), down('H'), up('H')}, 0, "Off", a4, a4, "Off"},
      {"release of a key that was never pressed", {up('H'), up('J')}, 0, "", 0.0, 100.0, ""},
      {"octave keys and other letters play nothing", {down('Z'), up('Z'), down('X'), down('Q'), down('M'), up('Q')},
       0, "", 0.0, 100.0, ""},
      {"X then H plays A 880", {down('X'), down('H')}, 1, "On", 880.0, 100.0, "On"},
      {"Z then H plays A 220", {down('Z'), down('H')}, 1, "On", 220.0, 100.0, "On"},
      {"legato across an octave shift: H up releases its own note",
       {down('H'), down('X'), down('J'), up('H')}, 1, "On", midiHz(83), 100.0, "On"},
      {"both up after the shift", {down('H'), down('X'), down('J'), up('H'), up('J')}, 0, "Off", midiHz(83),
       midiHz(83), "Off"},
      {"focus loss releases every held key",
       {down('H'), down('J'), focusLost()}, 0, "Off", midiHz(71), midiHz(71), "Off"},
      {"releases after a focus loss play nothing", {down('H'), focusLost(), up('H'), repeatUp('H')}, 0, "Off", a4, a4, "Off"},
      {"a key held through a focus loss plays again when pressed anew",
       {down('H'), focusLost(), down('H')}, 1, "On", a4, a4, "On"},
      {"focus loss with nothing held sends nothing", {focusLost()}, 0, "", 0.0, 100.0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    play(c.events);
    EXPECT_EQ(s->heldNotes, c.heldNotes);
    EXPECT_EQ(s->gate.load(), c.heldNotes > 0 ? 1 : 0);
    EXPECT_EQ(std::string(s->gateText.load()), c.gateText);
    EXPECT_NEAR(s->noteFrequency.load(), c.noteFrequency, 1e-9);
    EXPECT_NEAR(s->fadeFrequency.load(), c.fadeFrequency, 1e-9);
    EXPECT_EQ(shownGateText(), c.shown);
    EXPECT_FALSE(s->quitRequested);
  }
}

// Z eleven times and X twenty times: the row stops at its limits, where A
// plays note 0 and K note 120.
TEST_F(KeyNotes, OctaveShiftStopsAtTheMidiLimits) {
  for (int i = 0; i < 11; ++i) play({down('Z'), up('Z')});
  play({down('A')});
  EXPECT_NEAR(s->noteFrequency.load(), midiHz(0), 1e-12);
  play({up('A')});
  for (int i = 0; i < 20; ++i) play({down('X'), up('X')});
  play({down('K')});
  EXPECT_NEAR(s->noteFrequency.load(), midiHz(120), 1e-9);
  play({up('K')});
  EXPECT_EQ(s->heldNotes, 0);
  EXPECT_EQ(s->noteKeys.octave, kHighestKeyOctave);
}

// Key notes and MIDI messages share the held-note count: a MIDI note-off
// releases one held note whichever road it came by, as a second keyboard would.
TEST_F(KeyNotes, KeysAndMidiShareOneNoteInput) {
  play({down('H')});
  midiInputCallback(nullptr, midiBytes(0x90 | 64u << 8 | 90u << 16), s.get(), 0);
  EXPECT_EQ(s->heldNotes, 2);
  EXPECT_NEAR(s->noteFrequency.load(), midiHz(64), 1e-9);
  play({up('H')});
  EXPECT_EQ(s->heldNotes, 1);
  midiInputCallback(nullptr, midiBytes(0x80 | 64u << 8), s.get(), 0);
  EXPECT_EQ(s->gate.load(), 0);
  EXPECT_EQ(s->releaseRequest.load(), 1);
}

// The computer keyboard and the MIDI device are two players: a note-off of
// one never ends a note of the other, and closing the device (choosing
// another) releases only the device's notes.
TEST_F(KeyNotes, KeysAndMidiNeverReleaseEachOthersNotes) {
  auto midi = [&](uint32_t status, uint32_t note) {
    midiInputCallback(nullptr, midiBytes(status | note << 8 | 100u << 16), s.get(), 0);
  };
  auto close = [&] { midiInputCallback(nullptr, deviceMessage(MidiKind::DeviceClosed), s.get(), 0); };
  struct Step {
    const char* what;
    std::function<void()> action;
    int heldNotes;
    double noteFrequency;
  };
  const std::vector<Step> steps = {
      {"H down", [&] { play({down('H')}); }, 1, 440.0},
      {"the device is chosen again", close, 1, 440.0},
      {"MIDI note-on 60 on the new device", [&] { midi(0x90, 60); }, 2, midiHz(60)},
      {"H up: the MIDI note sounds on", [&] { play({up('H')}); }, 1, midiHz(60)},
      {"J down", [&] { play({down('J')}); }, 2, midiHz(71)},
      {"a MIDI note-off of a note not held changes nothing", [&] { midi(0x80, 62); }, 2, midiHz(71)},
      {"the MIDI note-off of 60 ends the MIDI note only", [&] { midi(0x80, 60); }, 1, midiHz(71)},
      {"a stray MIDI note-off leaves J sounding", [&] { midi(0x80, 62); }, 1, midiHz(71)},
      {"MIDI note-on 64", [&] { midi(0x90, 64); }, 2, midiHz(64)},
      {"the device closes: J sounds on", close, 1, midiHz(64)},
      {"J up", [&] { play({up('J')}); }, 0, midiHz(64)},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.action();
    EXPECT_EQ(s->heldNotes, step.heldNotes);
    EXPECT_EQ(s->gate.load(), step.heldNotes > 0 ? 1 : 0);
    EXPECT_NEAR(s->noteFrequency.load(), step.noteFrequency, 1e-9);
  }
  EXPECT_EQ(shownGateText(), "Off");
}

// All Notes Off from the device, as a host sends it on stop, ends the key's
// note too; the key's own release later changes nothing, and the key plays
// again when pressed anew.
TEST_F(KeyNotes, AllNotesOffEndsAHeldKeysNote) {
  play({down('H')});
  midiInputCallback(nullptr, midiBytes(0x90 | 64u << 8 | 100u << 16), s.get(), 0);
  midiInputCallback(nullptr, midiBytes(0xB0 | 123u << 8), s.get(), 0);
  EXPECT_EQ(s->heldNotes, 0);
  EXPECT_EQ(s->gate.load(), 0);
  play({up('H')});
  EXPECT_EQ(s->heldNotes, 0);
  EXPECT_EQ(shownGateText(), "Off");
  play({down('H')});
  EXPECT_EQ(s->heldNotes, 1);
  EXPECT_EQ(s->gate.load(), 1);
  EXPECT_EQ(shownGateText(), "On");
}

// The toolkit's part, in the real window: keys are delivered as the system
// delivers them, through Qt's shortcut and event-filter machinery.
class ToolkitKeys : public ShellTest {
 protected:
  // Everything queued, and a release that waits for a press of its instant
  // (40 ms at most) too.
  std::vector<gui::Event> takeAll() {
    std::vector<gui::Event> events;
    for (gui::Event e = gui::waitEventFor(80); e.kind != gui::EventKind::None; e = gui::waitEventFor(80))
      if (e.kind != gui::EventKind::Custom) events.push_back(e);
    return events;
  }
};

TEST_F(ToolkitKeys, LettersBecomeKeyEventsWithTheirRepeatFlag) {
  takeAll();
  ASSERT_TRUE(gui::sendKeyToWidget(kMainWindow, "H", true, false));
  ASSERT_TRUE(gui::sendKeyToWidget(kWaveCanvas, "H", true, true));
  ASSERT_TRUE(gui::sendKeyToWidget(kAttackSlider, "Z", false, false));
  std::vector<gui::Event> events = takeAll();
  ASSERT_EQ(events.size(), 3u);
  for (const gui::Event& e : events) EXPECT_EQ(e.kind, gui::EventKind::Key);
  EXPECT_EQ(events[0].key, 'H');
  EXPECT_EQ(events[0].type, gui::EventType::KeyDown);
  EXPECT_FALSE(events[0].autoRepeat);
  EXPECT_TRUE(events[1].autoRepeat);
  EXPECT_EQ(events[2].key, 'Z');
  EXPECT_EQ(events[2].type, gui::EventType::KeyUp);
  EXPECT_EQ(gui::widgetInfo(kAttackSlider).value, 1);
}

// X11 reports each auto-repeat as a release and a press of one time stamp,
// which Qt flags only when it already holds the press as it takes the
// release. Unflagged, the pair must still arrive as one repeated press: a
// held key plays one note, however long it is held.
TEST_F(ToolkitKeys, AReleaseAndPressOfOneInstantAreOneAutoRepeat) {
  takeAll();
  struct Key { bool press, autoRepeat; unsigned long time; };
  const Key sent[] = {
      {true, false, 1000},                        // H goes down
      {false, false, 1500}, {true, false, 1500},  // a repeat that Qt did not flag
      {false, true, 1540}, {true, true, 1540},    // a repeat that Qt flagged
      {false, false, 2000}, {true, false, 2150},  // let go, pressed again
      {false, false, 2300},                       // let go
  };
  for (const Key& k : sent) gui::sendKeyToWidget(kWaveCanvas, "H", k.press, k.autoRepeat, k.time);
  std::vector<gui::Event> events = takeAll();
  struct Seen { gui::EventType type; bool autoRepeat; };
  const Seen expected[] = {
      {gui::EventType::KeyDown, false}, {gui::EventType::KeyDown, true}, {gui::EventType::KeyUp, true},
      {gui::EventType::KeyDown, true},  {gui::EventType::KeyUp, false},  {gui::EventType::KeyDown, false},
      {gui::EventType::KeyUp, false},
  };
  ASSERT_EQ(events.size(), std::size(expected));
  for (size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].type, expected[i].type) << i;
    EXPECT_EQ(events[i].autoRepeat, expected[i].autoRepeat) << i;
  }
  int noteStarts = 0;
  for (const gui::Event& e : events) {
    const int gateBefore = s.gate.load();
    dispatchEvent(s, e);
    if (gateBefore == 0 && s.gate.load() == 1) ++noteStarts;
  }
  EXPECT_EQ(noteStarts, 2);  // the first press and the press after letting go
  EXPECT_EQ(s.gate.load(), 0);
}

// A key's release lost on its way (a keyboard grab elsewhere took it): a
// key that was repeating is up once its repeats stop, so its note ends; a
// key still repeating, or one that never repeated, is left to its release
// or to the window's loss of the keyboard.
TEST_F(ToolkitKeys, AKeyWhoseRepeatsStopWithoutARelease) {
  takeAll();
  gui::sendKeyToWidget(kWaveCanvas, "H", true, false, 1000);
  for (unsigned long t = 1660; t <= 1780; t += 40) gui::sendKeyToWidget(kWaveCanvas, "H", true, true, t);
  gui::sendKeyToWidget(kWaveCanvas, "J", true, false, 1790);  // pressed, never repeats, its release lost too
  std::vector<gui::Event> events;
  for (gui::Event e = gui::waitEventFor(400); e.kind != gui::EventKind::None; e = gui::waitEventFor(400))
    if (e.kind == gui::EventKind::Key) events.push_back(e);
  struct Seen { int key; gui::EventType type; bool autoRepeat; };
  const Seen expected[] = {
      {'H', gui::EventType::KeyDown, false}, {'H', gui::EventType::KeyDown, true}, {'H', gui::EventType::KeyDown, true},
      {'H', gui::EventType::KeyDown, true},  {'H', gui::EventType::KeyDown, true}, {'J', gui::EventType::KeyDown, false},
      {'H', gui::EventType::KeyUp, false},
  };
  ASSERT_EQ(events.size(), std::size(expected));
  for (size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].key, expected[i].key) << i;
    EXPECT_EQ(events[i].type, expected[i].type) << i;
    EXPECT_EQ(events[i].autoRepeat, expected[i].autoRepeat) << i;
  }
  for (const gui::Event& e : events) dispatchEvent(s, e);
  EXPECT_EQ(s.noteKeys.heldNote[noteKeySemitone('H')], kNoKeyNote) << "H's note outlived its key";
  EXPECT_EQ(s.noteKeys.heldNote[noteKeySemitone('J')], 71) << "J is held until its release or the loss of the keyboard";
  gui::sendWindowDeactivate();
  for (gui::Event e = gui::waitEventFor(80); e.kind != gui::EventKind::None; e = gui::waitEventFor(80)) dispatchEvent(s, e);
  EXPECT_EQ(s.noteKeys.heldNote[noteKeySemitone('J')], kNoKeyNote);
}

// A letter on the device list would select a device by type-ahead and reopen
// it; it becomes a key event instead. A digit still reaches the list's
// type-ahead, which shows that the list would have taken the letter too.
TEST_F(ToolkitKeys, LettersNeverReachTheDeviceListsTypeAhead) {
  gui::appendComboItem(kMidiCombo, "Alpha");
  gui::appendComboItem(kMidiCombo, "Midi Bus");
  gui::appendComboItem(kMidiCombo, "2nd Port");
  gui::setComboSelection(kMidiCombo, 0);
  const int before = gui::comboSelection(kMidiCombo);
  takeAll();
  for (const char* key : {"M", "H", "A"}) {
    gui::sendKeyToWidget(kMidiCombo, key, true, false);
    gui::sendKeyToWidget(kMidiCombo, key, false, false);
  }
  EXPECT_EQ(gui::comboSelection(kMidiCombo), before);
  std::vector<gui::Event> events = takeAll();
  ASSERT_EQ(events.size(), 6u);
  for (const gui::Event& e : events) EXPECT_EQ(e.kind, gui::EventKind::Key);

  gui::sendKeyToWidget(kMidiCombo, "2", true, false);
  EXPECT_EQ(gui::widgetInfo(kMidiCombo).items.at(gui::comboSelection(kMidiCombo)), "2nd Port");
  events = takeAll();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, gui::EventKind::Widget);
  EXPECT_EQ(events[0].object, kMidiCombo);
}

TEST_F(ToolkitKeys, AFocusedSliderKeepsItsArrowPageHomeAndEndKeys) {
  struct Step { const char* key; int value; };
  const Step steps[] = {{"Right", 2}, {"PgUp", 12}, {"Left", 11}, {"End", 2000}, {"PgDown", 1990}, {"Home", 1}};
  takeAll();
  for (const Step& step : steps) {
    gui::sendKeyToWidget(kAttackSlider, step.key, true, false);
    gui::sendKeyToWidget(kAttackSlider, step.key, false, false);
    EXPECT_EQ(gui::sliderPosition(kAttackSlider), step.value) << step.key;
    std::vector<gui::Event> events = takeAll();
    ASSERT_FALSE(events.empty()) << step.key;
    for (const gui::Event& e : events) {
      EXPECT_EQ(e.kind, gui::EventKind::Widget) << step.key;
      EXPECT_EQ(e.object, kAttackSlider) << step.key;
      dispatchEvent(s, e);
    }
    EXPECT_EQ(s.attackSeconds.load(), step.value / 1000.0) << step.key;
  }
}

TEST_F(ToolkitKeys, EscapeStillQuitsThroughItsShortcut) {
  for (int i = 0; i < 20; ++i) gui::waitEventFor(10);  // let the window become the active one
  takeAll();
  gui::sendKeyToWidget(kAttackSlider, "Esc", true, false);
  std::vector<gui::Event> events = takeAll();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, gui::EventKind::Menu);
  EXPECT_EQ(events[0].object, kQuitItem);
  dispatchEvent(s, events[0]);
  EXPECT_TRUE(s.quitRequested);
}

// From the toolkit to the gate field: H down shows "On", the window losing
// the keyboard releases it and shows "Off".
TEST_F(ToolkitKeys, HeldKeyIsReleasedWhenTheWindowLosesTheKeyboard) {
  takeAll();
  gui::sendKeyToWidget(kWaveCanvas, "H", true, false);
  for (gui::Event e = gui::waitEventFor(0); e.kind != gui::EventKind::None; e = gui::waitEventFor(0)) dispatchEvent(s, e);
  EXPECT_EQ(gui::statusFieldText(kGateField), "On");
  EXPECT_EQ(s.heldNotes, 1);
  gui::sendWindowDeactivate();
  std::vector<gui::Event> seen;
  for (gui::Event e = gui::waitEventFor(0); e.kind != gui::EventKind::None; e = gui::waitEventFor(0)) {
    seen.push_back(e);
    dispatchEvent(s, e);
  }
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0].kind, gui::EventKind::FocusLost);
  EXPECT_EQ(s.heldNotes, 0);
  EXPECT_EQ(gui::statusFieldText(kGateField), "Off");
}

}  // namespace
