// SPDX-License-Identifier: GPL-3.0-or-later
// Envelope generator: the course of notes frame by frame, driven as the audio
// callback drives it (one step per frame, the counter rising by 1 after each),
// with gate changes coming through the MIDI callback.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "core/state.h"
#include "engine/envelope.h"
#include "engine/note_input.h"
#include "platform/midi_in.h"
#include "platform/posted_events.h"
#include "midi_bytes.h"

namespace {

class Envelope : public ::testing::Test {
 protected:
  void SetUp() override {
    s = std::make_unique<AppState>();
    initAppState(*s);
  }
  void TearDown() override {
    PostedEvent e;
    while (takePostedEvent(e)) {
    }
  }
  void sliders(double attackMs, double decayMs, double sustainPercent, double releaseMs) {
    s->attackSeconds = attackMs / 1000.0;
    s->decaySeconds = decayMs / 1000.0;
    s->sustainLevel = sustainPercent / 100.0;
    s->releaseSeconds = releaseMs / 1000.0;
  }
  void midi(uint32_t status, uint32_t note, uint32_t velocity) {
    midiInputCallback(nullptr, midiBytes(status | note << 8 | velocity << 16), s.get(), 0);
  }
  void noteOn() { midi(0x90, 69, 100); }
  void noteOff() { midi(0x80, 69, 0); }
  // One frame as the audio callback runs it: returns the level.
  double step() {
    envelopeStep(*s, s->voice.sampleCounter);
    const double level = s->voice.envLevel;
    s->voice.sampleCounter = s->voice.sampleCounter + 1;
    return level;
  }
  std::vector<double> steps(int count) {
    std::vector<double> levels;
    for (int i = 0; i < count; ++i) levels.push_back(step());
    return levels;
  }
  // Runs the fade-out of a new note: 1001 steps; returns their levels.
  std::vector<double> fade() { return steps(kFadeSamples + 1); }

  std::unique_ptr<AppState> s;
};

TEST_F(Envelope, SilentBeforeAnyNote) {
  for (double level : steps(5000)) ASSERT_EQ(level, 0.0);
  EXPECT_EQ(s->voice.sampleCounter, 5000);
}

// Slider start values: A 44.1, D 44100, S 0.5, R 66150 samples.
// From silence there is nothing to fade out: the note's first step is its
// attack start.
TEST_F(Envelope, CourseOfOneNoteAtTheStartValues) {
  s->voice.phase = 0.25;
  s->voice.sampleCounter = 777;
  noteOn();
  EXPECT_EQ(step(), 0.0);  // attack start: n = 0
  EXPECT_EQ(s->voice.noteSamples, 1001);
  EXPECT_EQ(s->voice.phase, 0.0);
  EXPECT_EQ(s->voice.sampleCounter, 1);
  EXPECT_EQ(s->voice.attackStarted, 1);
  EXPECT_DOUBLE_EQ(s->voice.attackSamples, 44.1);
  EXPECT_DOUBLE_EQ(s->voice.decaySamples, 44100.0);
  EXPECT_DOUBLE_EQ(s->voice.releaseSamples, 66150.0);

  const std::vector<double> course = steps(50000);  // n = 1 .. 50000
  for (int n = 1; n <= 44; ++n) ASSERT_DOUBLE_EQ(course[n - 1], n / 44.1) << n;
  EXPECT_DOUBLE_EQ(course[45 - 1], 0.5 + (44144.1 - 45) * 0.5 / 44100);  // decay from the next sample
  EXPECT_NEAR(course[22094 - 1], 0.75, 1e-5);
  EXPECT_DOUBLE_EQ(course[44144 - 1], 0.5 + (44144.1 - 44144) * 0.5 / 44100);
  EXPECT_EQ(course[44145 - 1], 0.5);
  EXPECT_EQ(course.back(), 0.5);

  // Release: from the last held sample (n = 50000) to 0 in exactly 66150 samples.
  noteOff();
  const std::vector<double> release = steps(66200);
  EXPECT_DOUBLE_EQ(release[0], 0.5 * 66149 / 66150);
  EXPECT_DOUBLE_EQ(release[33075 - 1], 0.25);
  EXPECT_GT(release[66149 - 1], 0.0);
  EXPECT_EQ(release[66150 - 1], 0.0);
  EXPECT_EQ(release.back(), 0.0);
  EXPECT_EQ(s->voice.envLatched, 0);  // the release request was consumed
  EXPECT_EQ(s->voice.attackStarted, 0);
  EXPECT_EQ(s->voice.fadeStartLevel, 0.0);
}

// Extremes of the sliders, one note each: levels at chosen frames after the attack start.
TEST_F(Envelope, SliderExtremes) {
  struct Case {
    const char* name;
    double attackMs, decayMs, sustainPercent, releaseMs;
    int holdFrames;                 // frames after the attack start before the note-off
    std::vector<std::pair<int, double>> held;      // (n, level) while held
    std::vector<std::pair<int, double>> released;  // (frames after the note-off, level)
  };
  const std::vector<Case> cases = {
      {"attack 6 ms overshoots", 6, 1000, 50, 1500, 300, {{264, 264 / 264.6}, {265, 265 / 264.6}, {266, 0.5 + (44364.6 - 266) * 0.5 / 44100}}, {}},
      {"sustain 100 keeps 1", 1, 1, 100, 1500, 500, {{44, 44 / 44.1}, {45, 1.0}, {88, 1.0}, {89, 1.0}, {499, 1.0}}, {{1, 66149 / 66150.0}}},
      {"sustain 0 decays to silence", 1, 1, 0, 1500, 500, {{45, (88.2 - 45) / 44.1}, {88, (88.2 - 88) / 44.1}, {89, 0.0}, {499, 0.0}}, {{1, 0.0}, {100, 0.0}}},
      {"release 1 ms", 1, 1, 50, 1, 500, {{499, 0.5}}, {{1, 0.5 * 43.1 / 44.1}, {44, 0.5 * 0.1 / 44.1}, {45, 0.0}}},
      {"release 5000 ms", 1, 1, 50, 5000, 500, {{499, 0.5}}, {{1, 0.5 * 220499 / 220500}, {110250, 0.25}, {220499, 0.5 / 220500}, {220500, 0.0}}},
      {"attack 2000 ms, release during the attack", 2000, 1, 50, 1, 44101, {{44100, 0.5}}, {{1, 0.5 * 43.1 / 44.1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    sliders(c.attackMs, c.decayMs, c.sustainPercent, c.releaseMs);
    noteOn();  // from silence: the attack starts at once
    std::vector<double> held = steps(c.holdFrames);  // held[n] is the level at n
    for (const auto& [n, level] : c.held) EXPECT_NEAR(held[n], level, 1e-15) << "n " << n;
    noteOff();
    const int longest = c.released.empty() ? 0 : c.released.back().first;
    std::vector<double> released = steps(longest);
    // t = R + lastSampleIndex - n is rounded at the size of the index.
    for (const auto& [k, level] : c.released) EXPECT_NEAR(released[k - 1], level, 1e-12) << "k " << k;
  }
}

TEST_F(Envelope, SliderMovesActOnlyAtTheNextNote) {
  noteOn();
  fade();
  steps(100);
  sliders(2000, 5000, 100, 5000);
  EXPECT_EQ(steps(50000).back(), 0.5);
  noteOff();
  EXPECT_DOUBLE_EQ(step(), 0.5 * 66149 / 66150);  // the latched release length
}

TEST_F(Envelope, ReleaseDuringTheFadeStartsFromTheFadeLevel) {
  // A held note at sustain 0.5, then a new note after a full release (the fade
  // starts from the release level), released again at fade count 500.
  noteOn();
  fade();
  steps(50000);
  noteOff();
  steps(1000);
  const double releaseLevel = s->voice.envLevel;
  noteOn();
  std::vector<double> faded = steps(501);  // noteSamples 0..500
  EXPECT_DOUBLE_EQ(faded[0], releaseLevel);
  EXPECT_DOUBLE_EQ(faded[500], 0.5 * releaseLevel);
  noteOff();
  const double t = s->voice.releaseSamples - 1;
  EXPECT_DOUBLE_EQ(step(), 0.5 * releaseLevel * t / s->voice.releaseSamples);
}

TEST_F(Envelope, RetriggerDuringReleaseFadesThenAttacksWithCounterAndPhaseReset) {
  noteOn();
  fade();
  steps(50000);
  noteOff();
  steps(20000);
  const double releaseLevel = s->voice.envLevel;
  ASSERT_GT(releaseLevel, 0.0);
  s->voice.phase = 0.7;
  noteOn();
  const std::vector<double> faded = fade();
  for (int k = 0; k <= kFadeSamples; ++k) ASSERT_DOUBLE_EQ(faded[k], (1.0 - k / 1000.0) * releaseLevel) << k;
  EXPECT_EQ(s->voice.phase, 0.7);
  EXPECT_EQ(step(), 0.0);
  EXPECT_EQ(s->voice.phase, 0.0);
  EXPECT_EQ(s->voice.sampleCounter, 1);
  EXPECT_DOUBLE_EQ(step(), 1 / 44.1);
}

// A second key while one is held, and releasing either of them, do not touch the envelope.
TEST_F(Envelope, LegatoRunsOn) {
  midi(0x90, 60, 100);
  fade();
  steps(100);
  const int32_t counter = s->voice.sampleCounter;
  midi(0x90, 64, 100);
  midi(0x80, 60, 0);
  EXPECT_DOUBLE_EQ(step(), 0.5 + (44144.1 - counter) * 0.5 / 44100);  // still in the decay
  EXPECT_EQ(s->voice.sampleCounter, counter + 1);
  EXPECT_EQ(s->voice.noteSamples, 1001);
}

// A note-off and a note-on between two steps: the request still restarts the
// note, and its fade-out starts from the level that sounds (the sustain), not
// from 0, which would drop the output to silence in one frame.
TEST_F(Envelope, ReleaseRequestIsNotLostToAQuickNoteOn) {
  noteOn();
  fade();
  steps(50000);
  noteOff();
  noteOn();
  EXPECT_EQ(step(), 0.5);  // fade count 0: a new note's fade-out from the sustain level
  EXPECT_DOUBLE_EQ(step(), 0.5 * 999 / 1000);
  EXPECT_EQ(s->voice.noteSamples, 1);
  EXPECT_EQ(s->voice.envLatched, 1);
  EXPECT_EQ(s->voice.attackStarted, 0);
  steps(kFadeSamples - 1);
  EXPECT_EQ(step(), 0.0);  // attack start
  EXPECT_EQ(s->voice.sampleCounter, 1);
}

// A device close with a key held releases without clearing the flags; the next
// note goes on from the running counter without fade-out or attack.
TEST_F(Envelope, NoteAfterACloseContinuesAtSustain) {
  noteOn();
  fade();
  steps(50000);
  midiInputCallback(nullptr, deviceMessage(MidiKind::DeviceClosed), s.get(), 0);
  EXPECT_DOUBLE_EQ(step(), 0.5 * 66149 / 66150);
  steps(100);
  const int32_t counter = s->voice.sampleCounter;
  noteOn();
  EXPECT_EQ(step(), 0.5);
  EXPECT_EQ(s->voice.sampleCounter, counter + 1);
}

TEST_F(Envelope, CounterWrap) {
  noteOn();
  fade();
  steps(50000);
  s->voice.sampleCounter = 2147483639;
  EXPECT_EQ(step(), 0.5);  // n = 2147483639
  EXPECT_EQ(step(), 0.5);  // n = 2147483640: not yet
  EXPECT_EQ(s->voice.sampleCounter, 2147483641);
  EXPECT_EQ(step(), 0.5);  // n = 2147483641: wraps, still shaped by the old n
  EXPECT_EQ(s->voice.sampleCounter, 1);
  EXPECT_DOUBLE_EQ(step(), 1 / 44.1);  // attack and decay again from 0
  EXPECT_DOUBLE_EQ(step(), 2 / 44.1);

  // Gate 0 at the wrap: the level becomes 0.
  noteOff();
  steps(10);
  s->voice.sampleCounter = 2147483641;
  EXPECT_EQ(step(), 0.0);
  EXPECT_EQ(s->voice.sampleCounter, 1);
  EXPECT_EQ(step(), 0.0);
}

// A release right after a wrap runs from the held level over R samples (not
// from an index 2^31 samples ahead, which would give a level of thousands).
TEST_F(Envelope, ReleaseRightAfterACounterWrap) {
  noteOn();
  fade();
  steps(50000);
  s->voice.sampleCounter = 2147483641;
  EXPECT_EQ(step(), 0.5);
  noteOff();
  EXPECT_DOUBLE_EQ(step(), 0.5 * 66149 / 66150);
  EXPECT_DOUBLE_EQ(step(), 0.5 * 66148 / 66150);
}

// A note from silence (before the first note, or after a release has run
// out) starts its attack at the step of its note-on; today's fade-out of
// 1001 steps remains wherever something sounds, however little. Table: what
// sounds when the note-on comes, and at which step the attack starts.
TEST_F(Envelope, OnlyANoteOverSoundFadesFirst) {
  struct Case {
    const char* name;
    int releaseFrames;  // frames of release run after a held note (-1: no note before)
    int attackStep;     // 0: the note-on's own step; 1001: after the fade-out
  };
  const Case cases[] = {
      {"the first note", -1, 0},
      {"a release run out", 66150, 0},
      {"a release one frame from its end", 66149, 1001},
      {"a release under way", 1000, 1001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    if (c.releaseFrames >= 0) {
      noteOn();
      steps(50000);
      noteOff();
      steps(c.releaseFrames);
    }
    const double sounding = s->voice.envLevel;
    noteOn();
    const std::vector<double> levels = steps(c.attackStep + 3);
    if (c.attackStep > 0) {
      EXPECT_GT(sounding, 0.0);
      EXPECT_DOUBLE_EQ(levels[0], sounding);  // the fade starts from what sounds
      EXPECT_EQ(levels[c.attackStep - 1], 0.0);
    }
    EXPECT_EQ(levels[c.attackStep], 0.0);  // attack start: n = 0
    EXPECT_DOUBLE_EQ(levels[c.attackStep + 1], 1 / 44.1);
    EXPECT_DOUBLE_EQ(levels[c.attackStep + 2], 2 / 44.1);
    EXPECT_EQ(s->voice.sampleCounter, 3);
    EXPECT_EQ(s->voice.noteSamples, 1001);
  }
}

// All Notes Off releases over the latched R; All Sound Off silences at once
// through the fade: from the level reached, a straight line to 0 in exactly
// 1000 steps. Either way the gate falls and the next note starts anew.
TEST_F(Envelope, AllSoundOffFadesOutInAThousandSteps) {
  struct Case {
    const char* name;
    uint32_t controller;
    bool releasing;       // the controller comes during a release (else with the note held)
    int silentAfter;      // steps after the controller until the level is 0 for good
  };
  const Case cases[] = {
      {"All Sound Off, note held", 120, false, 1000},
      {"All Sound Off during a release", 120, true, 1000},
      {"All Notes Off, note held", 123, false, 66150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    noteOn();
    steps(50000);  // sustain 0.5
    if (c.releasing) {
      noteOff();
      steps(10000);
    }
    const double level = s->voice.envLevel;
    midi(0xB0, c.controller, 0);
    EXPECT_EQ(s->gate.load(), 0);
    EXPECT_EQ(s->heldNotes, 0);
    const std::vector<double> after = steps(c.silentAfter + 100);
    const double length = c.controller == 120 ? 1000.0 : 66150.0;
    for (int k : {1, 2, c.silentAfter / 2, c.silentAfter - 1})
      EXPECT_NEAR(after[k - 1], level * (length - k) / length, 1e-12) << "step " << k;
    for (int k = c.silentAfter; k <= c.silentAfter + 100; ++k) {
      ASSERT_EQ(after[k - 1], 0.0) << "step " << k;
    }
    noteOn();  // silent now: the attack starts at once
    EXPECT_EQ(step(), 0.0);
    EXPECT_DOUBLE_EQ(step(), 1 / 44.1);
  }
}

// A note-off and a note-on land between two frames of one chunk (the seam, as
// when the audio thread is preempted there). The chunk ends at that frame: the
// new note's fade-out sounds at the pitch of the note that was released (the
// note-off stored it), from the next chunk on, whose first frame reads it;
// not at the fade frequency the chunk's first frame had read (100 Hz before
// any release).
TEST_F(Envelope, AReleaseConsumedInsideAChunkEndsTheChunk) {
  struct Seam {
    AppState* s;
    int at;
  };
  for (int at : {1, 2, 37, 128, 255}) {
    SCOPED_TRACE(at);
    SetUp();
    noteOn();  // A, 440 Hz
    steps(3000);
    Seam seam{s.get(), at};
    FrameSeam frameSeam;
    frameSeam.user = &seam;
    frameSeam.beforeFrame = [](void* user, int frame) {
      Seam& seam = *static_cast<Seam*>(user);
      if (frame != seam.at) return;
      midiInputCallback(nullptr, midiBytes(0x80 | 69u << 8), seam.s, 0);
      midiInputCallback(nullptr, midiBytes(0x90 | 81u << 8 | 100u << 16), seam.s, 0);
    };
    EnvelopeChunk chunk;
    VoiceState v = s->voice;
    const int first = envelopeChunk(v, *s, kChunkFrames, chunk, &frameSeam);
    EXPECT_EQ(first, at);
    for (int i = 0; i < first; ++i) EXPECT_EQ(chunk.fading[i], 0) << i;
    EXPECT_EQ(chunk.noteFrequency, 440.0);
    // Every frame after the seam belongs to chunks that read the new pitches.
    int done = first;
    while (done < 2000) {
      const int frames = envelopeChunk(v, *s, kChunkFrames, chunk, nullptr);
      for (int i = 0; i < frames; ++i) {
        if (chunk.fading[i]) {
          ASSERT_EQ(chunk.fadeFrequency, 440.0) << "frame " << done + i;
        }
        ASSERT_EQ(chunk.noteFrequency, 880.0) << "frame " << done + i;
      }
      done += frames;
    }
    EXPECT_EQ(v.attackStarted, 1);  // the fade-out ran and the new attack began
  }
}

}  // namespace
