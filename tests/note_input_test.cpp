// Note input: message sequences through midiInputCallback, with the resulting
// count, gate, texts, frequencies, release request and the gate texts posted
// to the GUI thread.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/state.h"
#include "engine/note_input.h"
#include "platform/midi_in.h"
#include "platform/posted_events.h"

namespace {

struct Message {
  uint32_t kind;
  uint32_t data;
};

Message data(uint32_t status, uint32_t note, uint32_t velocity) {
  return {kMidiDataMessage, status | note << 8 | velocity << 16};
}
const Message kClose{kMidiCloseMessage, 0};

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
  std::vector<std::string> posted;
};

class NoteInput : public ::testing::Test {
 protected:
  void SetUp() override {
    s = std::make_unique<AppState>();
    initAppState(*s);
    drainPostedTexts();
  }
  void play(const std::vector<Message>& messages) {
    for (const Message& m : messages) midiInputCallback(nullptr, m.kind, s.get(), m.data, 0);
  }
  std::unique_ptr<AppState> s;
};

TEST_F(NoteInput, MessageSequences) {
  const double a4 = 440.0, a5 = 880.0, a3 = 220.0;
  const std::vector<Case> cases = {
      {"note-on 69", {data(0x90, 69, 100)}, 1, 1, "On", a4, 100.0, 0, {"On"}},
      {"note-on then note-off", {data(0x90, 69, 100), data(0x80, 69, 64)}, 0, 0, "Off", a4, a4, 1, {"On", "Off"}},
      {"velocity 0 is a note-off", {data(0x90, 81, 1), data(0x90, 81, 0)}, 0, 0, "Off", a5, a5, 1, {"On", "Off"}},
      {"two keys, first up", {data(0x90, 57, 90), data(0x90, 81, 90), data(0x80, 57, 0)}, 1, 1, "On", a5, 100.0, 0,
       {"On", "On", "On"}},
      {"two keys, both up",
       {data(0x90, 57, 90), data(0x90, 81, 90), data(0x80, 57, 0), data(0x80, 81, 0)}, 0, 0, "Off", a5, a5, 1,
       {"On", "On", "On", "Off"}},
      {"note-off of another key releases one", {data(0x90, 69, 90), data(0x80, 12, 0)}, 0, 0, "Off", a4, a4, 1,
       {"On", "Off"}},
      {"channel 2 changes nothing", {data(0x91, 69, 100), data(0x81, 69, 0)}, 0, 0, "", 0.0, 100.0, 0, {"", ""}},
      {"channel 2 refreshes the current text", {data(0x90, 57, 100), data(0x91, 69, 100)}, 1, 1, "On", a3, 100.0, 0,
       {"On", "On"}},
      {"note-off with nothing held", {data(0x80, 60, 0)}, 0, 0, "Off", 0.0, 0.0, 1, {"Off"}},
      {"clock and active sensing", {data(0xF8, 0, 0), data(0xFE, 0, 0)}, 0, 0, "", 0.0, 100.0, 0, {"", ""}},
      {"clock while held", {data(0x90, 69, 1), data(0xF8, 0, 0)}, 1, 1, "On", a4, 100.0, 0, {"On", "On"}},
      {"close with a key held", {data(0x90, 69, 100), kClose}, 0, 0, "Off", a4, 100.0, 0, {"On"}},
      {"open and other kinds are ignored", {{kMidiOpenMessage, 0x647590}, {0x3C4, 0x647590}}, 0, 0, "", 0.0, 100.0, 0, {}},
      {"note after a close counts from 0",
       {data(0x90, 69, 100), data(0x90, 81, 100), kClose, data(0x90, 57, 100), data(0x80, 57, 0)}, 0, 0, "Off", a3, a3,
       1, {"On", "On", "On", "Off"}},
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
  s->envLatched = 1;
  s->attackStarted = 1;
  play({data(0x90, 69, 100), kClose});
  EXPECT_EQ(s->releaseRequest.load(), 0);
  EXPECT_EQ(s->envLatched, 1);
  EXPECT_EQ(s->attackStarted, 1);
  play({data(0x90, 72, 100)});
  EXPECT_EQ(s->gate.load(), 1);
  play({data(0x80, 72, 0)});
  EXPECT_EQ(s->releaseRequest.load(), 1);
}

}  // namespace
