// SPDX-License-Identifier: GPL-3.0-or-later
// The thread hand-off under load: a MIDI thread floods notes, a GUI thread
// publishes morph units whose every element encodes one generation number,
// the audio thread runs the callback and checks every unit it can acquire for
// tears, and the monitor thread posts ticks. Built normally and under
// ThreadSanitizer; free of the GUI toolkit.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/state.h"
#include "app/monitor_thread.h"
#include "editor/window_morph.h"
#include "engine/morph_unit.h"
#include "engine/note_handoff.h"
#include "engine/note_input.h"
#include "engine/voice.h"
#include "platform/midi_in.h"
#include "platform/posted_events.h"
#include "midi_bytes.h"

namespace {

constexpr double kOffsetStride = 1 << 20;  // key j >= 1 starts at j * 2^20 + generation

// GUI thread: the morph arrays of generation g, n keys, then one publish.
void publishGeneration(AppState& s, int g, int n) {
  s.keySampleOffset.assign(n, 0.0);
  for (int j = 1; j < n; ++j) s.keySampleOffset[j] = j * kOffsetStride + g;
  s.morphAmp.assign(static_cast<size_t>(n) * kHarmonicCount, static_cast<double>(g));
  s.phaseSin.fill(g);
  s.phaseCos.fill(g);
  s.keyframeCount = n * kHarmonicCount;
  publishMorph(s);
}

// A unit is whole when every element names the same generation and its
// counts agree. Returns the generation, or -1 for a torn unit.
int generationOf(const MorphUnit& u) {
  const int n = u.offsetCount;
  if (n < 1 || n > kSlotCount || u.ampCount != n * kHarmonicCount || u.keyframeCount != u.ampCount) return -1;
  const double g = u.phaseSin[0];
  if (u.keySampleOffset[0] != 0.0) return -1;
  for (int j = 1; j < n; ++j)
    if (u.keySampleOffset[j] != j * kOffsetStride + g) return -1;
  for (int i = 0; i < kMaxKeyframeElements; ++i)
    if (u.morphAmp[i] != (i < u.ampCount ? g : 0.0)) return -1;
  for (int h = 0; h < kHarmonicCount; ++h)
    if (u.phaseSin[h] != g || u.phaseCos[h] != g) return -1;
  return static_cast<int>(g);
}

TEST(Handoff, UnitsArriveWholeAndRetiredUnitsAreFreed) {
  auto state = std::make_unique<AppState>();
  AppState& s = *state;
  initAppState(s);
  s.gateTextChanged = postGateTextQuietly;
  {
    PostedEvent e;
    while (takePostedEvent(e)) {
    }
  }
  ASSERT_EQ(liveMorphUnits(s), 0);
  publishGeneration(s, 1, 1);

  std::atomic<bool> stop{false};
  std::atomic<long> buffers{0}, checks{0}, torn{0}, badSamples{0}, notes{0};
  std::atomic<int> lastSeen{0}, backwards{0};

  std::thread midi([&] {
    std::mt19937 rng(1);
    while (!stop.load()) {
      const uint32_t note = rng() % 128;
      const uint32_t status = (rng() % 3 == 0) ? 0x80 : 0x90;
      const uint32_t velocity = rng() % 4 == 0 ? 0 : 1 + rng() % 127;
      midiInputCallback(nullptr, midiBytes(status | note << 8 | velocity << 16), &s, 0);
      if (rng() % 512 == 0) midiInputCallback(nullptr, deviceMessage(MidiKind::DeviceClosed), &s, 0);
      notes.fetch_add(1);
      if (rng() % 8 == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  });

  std::thread audio([&] {
    std::vector<float> out(512);
    std::mt19937 rng(2);
    while (!stop.load()) {
      const unsigned long frames = 32 + rng() % 480;
      audioCallback(out.data(), frames, &s);
      for (unsigned long i = 0; i < frames; ++i)
        if (!std::isfinite(out[i])) badSamples.fetch_add(1);
      buffers.fetch_add(1);
      const MorphUnit* unit = acquireMorph(s);
      if (unit != nullptr) {
        const int g = generationOf(*unit);
        if (g < 0) torn.fetch_add(1);
        if (g >= 0 && g < lastSeen.load()) backwards.fetch_add(1);
        if (g >= 0) lastSeen.store(g);
        checks.fetch_add(1);
      }
      releaseMorph(s);
    }
  });

  std::thread monitor([&] { playbackMonitor(s); });

  // This thread is the GUI thread: it publishes and drains the posted events.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  int generation = 1, ticks = 0, gateTexts = 0, maxLive = 0;
  bool strangeText = false;
  while (std::chrono::steady_clock::now() < end) {
    ++generation;
    publishGeneration(s, generation, 1 + generation % kSlotCount);
    maxLive = std::max(maxLive, liveMorphUnits(s));
    PostedEvent e;
    while (takePostedEvent(e)) {
      if (e.code == kMonitorTickCode) ++ticks;
      if (e.code == kGateTextCode) {
        ++gateTexts;
        const std::string text = e.text;
        if (text != "On" && text != "Off" && !text.empty()) strangeText = true;
      }
    }
    if (generation % 64 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  stop.store(true);
  midi.join();
  audio.join();
  s.monitorStopRequested.store(true);
  monitor.join();

  EXPECT_GT(buffers.load(), 1000);
  EXPECT_GT(checks.load(), 1000);
  EXPECT_GT(notes.load(), 1000);
  EXPECT_GT(generation, 1000);
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(backwards.load(), 0);
  EXPECT_EQ(badSamples.load(), 0);
  EXPECT_GT(gateTexts, 0);
  EXPECT_FALSE(strangeText);
  EXPECT_GT(ticks, 5);  // the gate is up most of the time under this flood
  // The published unit and at most one retired unit that the audio thread still announced.
  EXPECT_LE(maxLive, 2);
  freeAllMorphUnits(s);
  EXPECT_EQ(liveMorphUnits(s), 0);
}

// A unit the audio thread holds survives publishes; it is freed at the first
// publish after the audio thread lets it go.
TEST(Handoff, AnnouncedUnitWaitsForTheReader) {
  auto state = std::make_unique<AppState>();
  AppState& s = *state;
  initAppState(s);
  publishGeneration(s, 1, 2);
  const MorphUnit* held = acquireMorph(s);
  publishGeneration(s, 2, 3);
  publishGeneration(s, 3, 4);
  EXPECT_EQ(liveMorphUnits(s), 2);  // generation 3 and the held generation 1; 2 freed at once
  EXPECT_EQ(generationOf(*held), 1);
  releaseMorph(s);
  publishGeneration(s, 4, 5);
  EXPECT_EQ(liveMorphUnits(s), 1);
  EXPECT_EQ(generationOf(*acquireMorph(s)), 4);
  releaseMorph(s);
  freeAllMorphUnits(s);
  EXPECT_EQ(liveMorphUnits(s), 0);
}

// A message that finds the turn taken waits in its ring; the next turn runs
// it before its own. A full ring never makes anybody wait: what does not fit
// goes into its summary, run after the ring.
TEST(Handoff, TheTurnHolderRunsWhatTheOtherThreadLeft) {
  auto state = std::make_unique<AppState>();
  AppState& s = *state;
  initAppState(s);
  s.noteHandoff.turnTaken.store(true);  // as if the GUI thread were running a key note
  EXPECT_TRUE(handOverDeviceMessage(s, midiBytes(0x90 | 69u << 8 | 100u << 16)));
  EXPECT_EQ(s.heldNotes, 0);  // left for the holder
  s.noteHandoff.turnTaken.store(false);
  EXPECT_TRUE(handOverKeyMessage(s, midiBytes(0x90 | 81u << 8 | 100u << 16)));
  EXPECT_EQ(s.heldNotes, 2);
  EXPECT_EQ(s.noteFrequency.load(), 880.0);  // the waiting MIDI note ran first

  s.noteHandoff.turnTaken.store(true);
  for (uint32_t i = 0; i < kNoteRingSize; ++i) EXPECT_TRUE(handOverKeyMessage(s, midiBytes(0x80 | 81u << 8)));
  EXPECT_TRUE(handOverKeyMessage(s, midiBytes(0x80 | 81u << 8)));  // full: into the summary, never waited for
  EXPECT_NE(s.noteHandoff.keys.summary.load(), 0u);
  s.noteHandoff.turnTaken.store(false);
  EXPECT_TRUE(handOverDeviceMessage(s, midiBytes(0x80 | 69u << 8)));  // this turn runs all that waited
  EXPECT_EQ(s.heldNotes, 0);
  EXPECT_EQ(s.gate.load(), 0);
  EXPECT_EQ(s.noteHandoff.keys.taken.load(), kNoteRingSize + 1);  // and the note-on before
  EXPECT_EQ(s.noteHandoff.keys.summary.load(), 0u);
  EXPECT_EQ(s.noteHandoff.device.taken.load(), 2u);
  PostedEvent e;
  while (takePostedEvent(e)) {
  }
}

// Key notes (this thread) and MIDI messages (another thread) offered at the
// same moments, in rounds of a few each: after every round, when both threads
// have returned, every message has run once (none waits in a ring for a next
// message that may never come: a stuck note-off), and never two at once.
// Each thread strikes a key it does not hold and lets go of one it holds, so
// the count of keys down is exact: a lost note-on leaves one fewer, a lost
// note-off one more. heldNotes is a plain integer: ThreadSanitizer reports
// any two runs of the note input that overlap.
TEST(Handoff, KeyNotesAndMidiMessagesTakeTurns) {
  auto state = std::make_unique<AppState>();
  AppState& s = *state;
  initAppState(s);
  constexpr int kRounds = 4000;
  std::barrier together(2);
  std::atomic<long> refused{0};
  std::atomic<bool> draining{true};
  std::array<std::array<bool, 128>, 2> down{};  // the keys each thread holds: [1] the MIDI thread's
  auto offer = [&](bool fromMidi, int round) {
    for (int i = 0; i <= round % 4; ++i) {
      const uint32_t note = uint32_t((round + i * 37) % 128);
      bool& held = down[fromMidi][note];
      const uint32_t message = (held ? 0x80 : 0x90 | 100u << 16) | note << 8;
      held = !held;
      // A full ring refuses; the test needs every message, so it offers it again.
      while (!(fromMidi ? handOverDeviceMessage(s, midiBytes(message)) : handOverKeyMessage(s, midiBytes(message)))) {
        refused.fetch_add(1);
        std::this_thread::yield();
      }
    }
  };
  std::thread midi([&] {
    for (int round = 0; round < kRounds; ++round) {
      together.arrive_and_wait();
      offer(true, round);
      together.arrive_and_wait();
      together.arrive_and_wait();  // this thread's count is checked meanwhile
    }
  });
  std::thread drain([&] {  // the GUI queue would take the gate texts
    PostedEvent e;
    while (draining.load()) takePostedEvent(e);
  });
  int expected = 0, leftBehind = 0;
  for (int round = 0; round < kRounds; ++round) {
    together.arrive_and_wait();
    offer(false, round);
    together.arrive_and_wait();
    expected = 0;
    for (const auto& keys : down) expected += static_cast<int>(std::count(keys.begin(), keys.end(), true));
    if (s.heldNotes != expected) ++leftBehind;
    together.arrive_and_wait();
  }
  midi.join();
  draining.store(false);
  drain.join();
  EXPECT_EQ(leftBehind, 0);
  EXPECT_GT(expected, 0);
  EXPECT_EQ(s.gate.load(), 1);
  EXPECT_FALSE(s.noteHandoff.turnTaken.load());
  std::printf("messages offered again after a full ring: %ld\n", refused.load());
}

}  // namespace

// The moment a lost wake-up would happen, made to happen every run: the turn
// holder has emptied both rings and is about to let go (the seam) when the
// other thread offers its message, finds the turn taken and returns. The
// holder must run that message before it returns itself; one that lets go
// without looking again leaves it waiting for a next message that may never
// come: a note that does not sound, or a note-off that does not end its note.
struct SeamCase {
  const char* name;
  bool midiHolds;                     // the MIDI thread holds the turn, else the GUI thread
  std::vector<uint32_t> beforeKeys;   // key notes run first, on the test thread
  std::vector<uint32_t> beforeMidi;   // then MIDI messages, on the test thread
  uint32_t holderMessage;             // what the holder runs
  uint32_t otherMessage;              // offered at the seam by the other thread
  int heldNotes;                      // once both have returned
  int gate;
};

struct SeamRun {
  AppState* s = nullptr;
  const SeamCase* c = nullptr;
  std::thread::id holder;
  int offered = 0;
  bool turnWasTaken = false;
};

void offerAtTheSeam(void* user) {
  SeamRun& run = *static_cast<SeamRun*>(user);
  if (run.offered > 0 || std::this_thread::get_id() != run.holder) return;
  ++run.offered;
  std::thread other([&run] {
    if (run.c->midiHolds) {
      handOverKeyMessage(*run.s, midiBytes(run.c->otherMessage));
    } else {
      midiInputCallback(nullptr, midiBytes(run.c->otherMessage), run.s, 0);
    }
  });
  other.join();
  run.turnWasTaken = run.s->noteHandoff.turnTaken.load();
}

TEST(Handoff, AMessageOfferedAsTheTurnIsReleasedStillRuns) {
  const uint32_t on60 = 0x90 | 60u << 8 | 100u << 16, on64 = 0x90 | 64u << 8 | 100u << 16;
  const uint32_t off60 = 0x80 | 60u << 8, off64 = 0x80 | 64u << 8;
  const std::vector<SeamCase> cases = {
      {"GUI holds, a MIDI note-on arrives", false, {}, {}, on60, on64, 2, 1},
      {"GUI holds, the MIDI note-off of the last note arrives", false, {on60}, {on64}, off60, off64, 0, 0},
      {"MIDI holds, a key note-on arrives", true, {}, {}, on64, on60, 2, 1},
      {"MIDI holds, the key note-off of the last note arrives", true, {on60}, {on64}, off64, off60, 0, 0},
  };
  for (const SeamCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto state = std::make_unique<AppState>();
    AppState& s = *state;
    initAppState(s);
    for (uint32_t m : c.beforeKeys) handOverKeyMessage(s, midiBytes(m));
    for (uint32_t m : c.beforeMidi) midiInputCallback(nullptr, midiBytes(m), &s, 0);
    SeamRun run;
    run.s = &s;
    run.c = &c;
    s.noteHandoff.turnReleaseSeamUser = &run;
    s.noteHandoff.turnReleaseSeam = offerAtTheSeam;
    std::thread holder([&] {
      run.holder = std::this_thread::get_id();
      if (c.midiHolds) {
        midiInputCallback(nullptr, midiBytes(c.holderMessage), &s, 0);
      } else {
        handOverKeyMessage(s, midiBytes(c.holderMessage));
      }
    });
    holder.join();
    s.noteHandoff.turnReleaseSeam = nullptr;
    EXPECT_EQ(run.offered, 1);
    EXPECT_TRUE(run.turnWasTaken) << "the other thread must have found the turn taken";
    EXPECT_EQ(s.heldNotes, c.heldNotes);
    EXPECT_EQ(s.gate.load(), c.gate);
    EXPECT_FALSE(s.noteHandoff.turnTaken.load());
    PostedEvent e;
    while (takePostedEvent(e)) {
    }
  }
}

// While the GUI thread holds the turn (here: paused at the seam, as a
// descheduled thread would be), the MIDI thread pours in more than a ring
// holds. A note-off is never lost: every note the device started and ended
// is over once the GUI thread lets go, and the key's note sounds on.
// Messages that change no note (clock, active sensing, aftertouch, other
// channels) never take a place in the ring at all.
TEST(Handoff, AFullDeviceRingNeverLosesANoteOff) {
  auto on = [](uint32_t note) { return 0x90 | note << 8 | 100u << 16; };
  auto off = [](uint32_t note) { return 0x80 | note << 8; };
  std::vector<uint32_t> filler;
  for (int i = 0; i < 300; ++i)
    for (uint32_t m : {0xF8u, 0xFEu, 0x40D0u, 0x403CA0u, 0x647F91u, 0x7F81u, 0x6407B0u}) filler.push_back(m);
  struct Case {
    const char* name;
    std::vector<uint32_t> burst;  // from the MIDI thread while the GUI thread holds the turn
    int heldNotes;                // after: the key's note, and what the device still holds
    double noteFrequency;         // 0: not checked
  };
  std::vector<Case> cases;
  {
    std::vector<uint32_t> b = {on(60)};
    b.insert(b.end(), filler.begin(), filler.end());
    b.push_back(off(60));
    cases.push_back({"a note, a flood of clock and aftertouch, its note-off", b, 1, 0.0});
  }
  {
    std::vector<uint32_t> b;
    for (uint32_t i = 0; i < 300; ++i) b.push_back(on(i % 128));
    for (uint32_t i = 0; i < 300; ++i) b.push_back(off(i % 128));
    cases.push_back({"300 notes down, then 300 up", b, 1, 0.0});
  }
  {
    std::vector<uint32_t> b;
    for (uint32_t i = 0; i < 400; ++i) {
      b.push_back(on(i % 128));
      b.push_back(off(i % 128));
    }
    b.push_back(on(81));
    cases.push_back({"400 short notes, then one held", b, 2, 0.0});
  }
  {
    std::vector<uint32_t> b;
    for (uint32_t i = 0; i < 300; ++i) b.push_back(on(40 + i % 40));
    b.push_back(off(40));
    for (uint32_t i = 0; i < 300; ++i) b.push_back(off(40 + i % 40));
    b.push_back(on(57));
    cases.push_back({"a full ring, every note up, a new note: it sounds", b, 2, 220.0});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto state = std::make_unique<AppState>();
    AppState& s = *state;
    initAppState(s);
    struct Burst {
      AppState* s;
      const std::vector<uint32_t>* messages;
      std::thread::id holder;
      bool sent = false;
      uint32_t devicePushesAtTheSeam = 0;
    } burst{&s, &c.burst, {}};
    s.noteHandoff.turnReleaseSeamUser = &burst;
    s.noteHandoff.turnReleaseSeam = [](void* user) {
      Burst& b = *static_cast<Burst*>(user);
      if (b.sent || std::this_thread::get_id() != b.holder) return;
      b.sent = true;
      std::thread midi([&b] {
        for (uint32_t m : *b.messages) midiInputCallback(nullptr, midiBytes(m), b.s, 0);
      });
      midi.join();
      b.devicePushesAtTheSeam = b.s->noteHandoff.device.written.load();
    };
    std::thread gui([&] {
      burst.holder = std::this_thread::get_id();
      handOverKeyMessage(s, midiBytes(on(72)));  // a key note; the turn is this thread's until it has run all that waits
    });
    gui.join();
    s.noteHandoff.turnReleaseSeam = nullptr;
    ASSERT_TRUE(burst.sent);
    EXPECT_LE(burst.devicePushesAtTheSeam, kNoteRingSize);
    EXPECT_EQ(s.heldNotes, c.heldNotes);
    EXPECT_EQ(s.gate.load(), 1);
    if (c.noteFrequency > 0) {
      EXPECT_DOUBLE_EQ(s.noteFrequency.load(), c.noteFrequency);
    }
    EXPECT_FALSE(s.noteHandoff.turnTaken.load());
    // The key's note ends with the key: nothing the device sent is left over.
    handOverKeyMessage(s, midiBytes(off(72)));
    EXPECT_EQ(s.heldNotes, c.heldNotes - 1);
    EXPECT_EQ(s.gate.load(), c.heldNotes > 1 ? 1 : 0);
    PostedEvent e;
    while (takePostedEvent(e)) {
    }
  }
}
