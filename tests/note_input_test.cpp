// SPDX-License-Identifier: GPL-3.0-or-later
// Note input: message sequences through midiInputCallback, with the resulting
// count, gate, texts, frequencies, release request and the gate texts posted
// to the GUI thread.
#include <gtest/gtest.h>
#include <poll.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/state.h"
#include "engine/envelope.h"
#include "engine/note_input.h"
#include "engine/voice.h"
#include "platform/midi_in.h"
#include "platform/posted_events.h"
#include "app/monitor_thread.h"
#include "midi_bytes.h"

namespace {

using Message = MidiMessage;

Message data(uint32_t status, uint32_t note, uint32_t velocity) { return midiBytes(status | note << 8 | velocity << 16); }
const Message kClose = deviceMessage(MidiKind::DeviceClosed);

std::vector<std::string> drainPostedTexts() {
  std::vector<std::string> texts;
  PostedEvent e;
  while (takePostedEvent(e)) {
    if (e.code == kGateTextCode) texts.push_back(e.text);
  }
  return texts;
}

struct Case {
  const char* name;
  std::vector<Message> messages;
  int heldNotes;
  int gate;
  std::string gateText;
  double noteFrequency;
  double fadeFrequency;
  int releaseRequest;
  std::vector<std::string> posted;  // what the GUI takes: the latest text, once
};

class NoteInput : public ::testing::Test {
 protected:
  void SetUp() override {
    s = std::make_unique<AppState>();
    initAppState(*s);
    s->gateTextChanged = postGateTextQuietly;
    drainPostedTexts();
  }
  void play(const std::vector<Message>& messages) {
    for (const Message& m : messages) midiInputCallback(nullptr, m, s.get(), 0);
  }
  std::unique_ptr<AppState> s;
};

TEST_F(NoteInput, MessageSequences) {
  const double a4 = 440.0, a5 = 880.0, a3 = 220.0;
  const std::vector<Case> cases = {
      {"note-on 69", {data(0x90, 69, 100)}, 1, 1, "On", a4, 100.0, 0, {"On"}},
      {"note-on then note-off", {data(0x90, 69, 100), data(0x80, 69, 64)}, 0, 0, "Off", a4, a4, 1, {"Off"}},
      {"velocity 0 is a note-off", {data(0x90, 81, 1), data(0x90, 81, 0)}, 0, 0, "Off", a5, a5, 1, {"Off"}},
      {"two keys, first up", {data(0x90, 57, 90), data(0x90, 81, 90), data(0x80, 57, 0)}, 1, 1, "On", a5, 100.0, 0,
       {"On"}},
      {"two keys, both up",
       {data(0x90, 57, 90), data(0x90, 81, 90), data(0x80, 57, 0), data(0x80, 81, 0)}, 0, 0, "Off", a5, a5, 1,
       {"Off"}},
      {"a note-off of a key not down changes nothing", {data(0x90, 69, 90), data(0x80, 12, 0)}, 1, 1, "On", a4, 100.0,
       0, {"On"}},
      {"a key struck twice is held once: its note-off ends it",
       {data(0x90, 57, 90), data(0x90, 57, 90), data(0x80, 57, 0)}, 0, 0, "Off", a3, a3, 1, {"Off"}},
      {"a note-off ends its own key only, the pitch stays",
       {data(0x90, 57, 90), data(0x90, 81, 90), data(0x80, 81, 0), data(0x80, 81, 0)}, 1, 1, "On", a5, 100.0, 0,
       {"On"}},
      {"channel 2 changes nothing and shows nothing", {data(0x91, 69, 100), data(0x81, 69, 0)}, 0, 0, "", 0.0, 100.0, 0, {}},
      {"channel 2 refreshes the current text", {data(0x90, 57, 100), data(0x91, 69, 100)}, 1, 1, "On", a3, 100.0, 0,
       {"On"}},
      {"note-off with nothing held", {data(0x80, 60, 0)}, 0, 0, "Off", 0.0, 0.0, 1, {"Off"}},
      {"clock and active sensing", {data(0xF8, 0, 0), data(0xFE, 0, 0)}, 0, 0, "", 0.0, 100.0, 0, {}},
      {"clock while held", {data(0x90, 69, 1), data(0xF8, 0, 0)}, 1, 1, "On", a4, 100.0, 0, {"On"}},
      {"close with a key held shows Off", {data(0x90, 69, 100), kClose}, 0, 0, "Off", a4, 100.0, 0, {"Off"}},
      {"open and program change are ignored", {deviceMessage(MidiKind::DeviceOpened), data(0xC0, 5, 0)}, 0, 0, "", 0.0, 100.0, 0, {}},
      {"All Notes Off releases every held note", {data(0x90, 57, 100), data(0x90, 81, 100), data(0xB0, 123, 0)}, 0,
       0, "Off", a5, a5, kReleaseRequested, {"Off"}},
      {"All Sound Off releases them and asks for silence",
       {data(0x90, 57, 100), data(0x90, 81, 100), data(0xB0, 120, 0)}, 0, 0, "Off", a5, a5,
       kReleaseRequested | kSoundOffRequested, {"Off"}},
      {"All Sound Off with nothing held still asks for silence", {data(0xB0, 120, 0)}, 0, 0, "Off", 0.0, 0.0,
       kReleaseRequested | kSoundOffRequested, {"Off"}},
      {"All Notes Off on channel 2 and other controllers change nothing",
       {data(0x90, 69, 100), data(0xB1, 123, 0), data(0xB0, 121, 0), data(0xB0, 7, 0)}, 1, 1, "On", a4, 100.0, 0,
       {"On"}},
      {"a note after All Notes Off starts anew", {data(0x90, 57, 100), data(0xB0, 123, 0), data(0x90, 69, 100)}, 1, 1,
       "On", a4, a3, kReleaseRequested, {"On"}},
      {"note after a close counts from 0",
       {data(0x90, 69, 100), data(0x90, 81, 100), kClose, data(0x90, 57, 100), data(0x80, 57, 0)}, 0, 0, "Off", a3, a3,
       1, {"Off"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    play(c.messages);
    EXPECT_EQ(s->heldNotes, c.heldNotes);
    EXPECT_EQ(s->gate.load(), c.gate);
    EXPECT_EQ(std::string(s->gateText.load()), c.gateText);
    EXPECT_DOUBLE_EQ(s->noteFrequency.load(), c.noteFrequency);
    EXPECT_DOUBLE_EQ(s->fadeFrequency.load(), c.fadeFrequency);
    EXPECT_EQ(s->releaseRequest.load(), c.releaseRequest);
    EXPECT_EQ(drainPostedTexts(), c.posted);
  }
}

// Only what can change the notes crosses to the note input: clock, active
// sensing, aftertouch, program and other controller changes, and
// every other channel stay out of the hand-off ring, post nothing and do not
// wake the GUI thread (JACK's process thread would make a system call for
// each, 48 clocks a second and more). A note-on that changes nothing in the
// window (a second key) does not wake it either.
TEST_F(NoteInput, MessagesThatChangeNoNoteDoNotCrossOrWake) {
  const std::vector<Message> quiet = {
      data(0xF8, 0, 0),  data(0xFE, 0, 0),   data(0xFA, 0, 0),   data(0xD0, 0x40, 0), data(0xA0, 60, 0x40),
      data(0xB0, 7, 100), data(0xC0, 5, 0),   data(0x91, 60, 100), data(0x81, 60, 0),   data(0xBF, 123, 0),
      data(0x9F, 60, 100), data(0xF2, 0x10, 0x20),
  };
  auto woken = [] {
    pollfd fd{postedEventsWakeFd(), POLLIN, 0};
    return poll(&fd, 1, 0) == 1;
  };
  ASSERT_GE(postedEventsWakeFd(), 0);
  acknowledgePostedEvents();
  ASSERT_FALSE(woken());
  play(quiet);
  EXPECT_EQ(s->noteHandoff.device.written.load(), 0u) << "a message that changes no note entered the hand-off";
  EXPECT_TRUE(drainPostedTexts().empty());
  EXPECT_FALSE(woken()) << "a message that changes no note woke the GUI thread";

  // The gate field changes: "On" waits in its slot. Waking the GUI thread is a
  // system call, which the MIDI thread leaves to the monitor thread.
  play({data(0x90, 60, 100)});
  EXPECT_FALSE(woken()) << "the MIDI thread woke the GUI thread itself";
  wakeForQuietPosts();  // the monitor thread's turn
  EXPECT_TRUE(woken());
  EXPECT_EQ(drainPostedTexts(), std::vector<std::string>{"On"});
  acknowledgePostedEvents();
  play({data(0x90, 64, 100), data(0x80, 64, 0)});  // legato and one of two released: still "On"
  play(quiet);
  wakeForQuietPosts();
  EXPECT_FALSE(woken());
  EXPECT_TRUE(drainPostedTexts().empty());
  EXPECT_EQ(s->heldNotes, 1);
  EXPECT_EQ(s->noteHandoff.device.written.load(), 3u);
}

TEST_F(NoteInput, EqualTemperamentFromNote69) {
  const struct {
    uint32_t note;
    double hz;
  } pitches[] = {{69, 440.0}, {81, 880.0}, {57, 220.0}, {60, 261.6255653005986}, {0, 8.175798915643707},
                 {127, 12543.853951415975}};
  for (const auto& p : pitches) {
    play({data(0x90, p.note, 64)});
    EXPECT_NEAR(s->noteFrequency.load(), p.hz, p.hz * 1e-15) << "note " << p.note;
  }
}

// The close keeps the envelope flags: the next note goes on without a new
// fade-out or attack. A full release asks the audio thread to clear them.
TEST_F(NoteInput, CloseLeavesTheEnvelopeLatchedAndReleaseRequestsTheClear) {
  s->voice.envLatched = 1;
  s->voice.attackStarted = 1;
  play({data(0x90, 69, 100), kClose});
  EXPECT_EQ(s->releaseRequest.load(), 0);
  EXPECT_EQ(s->voice.envLatched, 1);
  EXPECT_EQ(s->voice.attackStarted, 1);
  play({data(0x90, 72, 100)});
  EXPECT_EQ(s->gate.load(), 1);
  play({data(0x80, 72, 0)});
  EXPECT_EQ(s->releaseRequest.load(), 1);
}

// Malformed streams: every status byte with every first data byte (two
// velocity bytes, one with the top bit set), then a seeded million random
// byte triples, each read as the input service reads an event of its status's
// length; what is not a whole message never arrives. After each message one
// frame of the envelope and the oscillator runs, and every 4096 messages a
// buffer of the audio callback. The count, the gate, the frequencies and the
// phase stay within what MIDI notes 0..127 can give.
TEST_F(NoteInput, AnyShortMessageKeepsTheVoiceInRange) {
  const double lowest = 440.0 * std::pow(2.0, -69.0 / 12), highest = 440.0 * std::pow(2.0, 58.0 / 12);
  std::vector<uint32_t> messages;
  for (uint32_t status = 0; status < 256; ++status)
    for (uint32_t note = 0; note < 256; ++note)
      for (uint32_t velocity : {0x64u, 0xE4u}) messages.push_back(status | note << 8 | velocity << 16);
  std::mt19937 rng(20261215);
  for (int i = 0; i < 1000000; ++i) messages.push_back(rng() & 0xFFFFFF);

  VoiceState v = s->voice;
  float buffer[64];
  int64_t index = 0;
  for (uint32_t m : messages) {
    const uint8_t bytes[3] = {static_cast<uint8_t>(m), static_cast<uint8_t>(m >> 8), static_cast<uint8_t>(m >> 16)};
    const int dataBytes = midiDataByteCount(bytes[0]);
    MidiMessage message;
    if (dataBytes >= 0 && readMidiMessage(bytes, static_cast<size_t>(dataBytes) + 1, message))
      midiInputCallback(nullptr, message, s.get(), 0);
    envelopeStep(v, *s, v.sampleCounter);
    nextSample(v, *s, nullptr, v.sampleCounter);
    v.sampleCounter += 1;
    if (++index % 4096 == 0) {
      s->voice = v;
      audioCallback(buffer, 64, s.get());
      v = s->voice;
    }
    const double note = s->noteFrequency.load(), fade = s->fadeFrequency.load();
    const bool inRange = s->heldNotes >= 0 && (s->gate.load() == 0 || s->gate.load() == 1) &&
                         (note == 0.0 || (note >= lowest && note <= highest)) &&
                         (fade == 100.0 || (fade >= lowest && fade <= highest) || fade == 0.0) &&
                         v.phase >= 0.0 && v.phase < 1.0 && std::isfinite(v.envLevel);
    if (!inRange) {
      FAIL() << "after message " << index << " (0x" << std::hex << m << std::dec << "): held " << s->heldNotes
             << ", gate " << s->gate.load() << ", note " << note << " Hz, fade " << fade << " Hz, phase " << v.phase;
    }
  }
  drainPostedTexts();
}

}  // namespace
