// SPDX-License-Identifier: GPL-3.0-or-later
// Stamped messages: keys and MIDI that arrive between audio buffers keep
// their spacing. Each key is stamped on a fake audio clock at a known time;
// the callback, called with its buffer's clock, must start each note one
// period after its stamp, whatever moment within a buffer it came at.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/state.h"
#include "editor/window_morph.h"
#include "engine/morph_unit.h"
#include "engine/stamped_events.h"
#include "platform/midi_in.h"
#include "platform/posted_events.h"
#include "midi_bytes.h"

namespace {

constexpr int kPeriod = 256;
constexpr double kRate = 44100.0;

class Stamped : public ::testing::Test {
 protected:
  // Also a fresh record within a test (the units of the last one freed).
  void SetUp() override {
    if (s) freeAllMorphUnits(*s);
    s = std::make_unique<AppState>();
    initAppState(*s);
    s->keySampleOffset = {0.0};
    s->morphAmp.assign(32, 0.0);
    s->morphAmp[0] = 0.5;
    s->phaseSin[0] = 1.0;
    s->keyframeCount = 32;
    publishMorph(*s);
    s->audioClock = [](void* user) { return *static_cast<double*>(user); };
    s->audioClockUser = &now;
    setStampedDelivery(*s, true);
  }
  void TearDown() override {
    freeAllMorphUnits(*s);
    PostedEvent e;
    while (takePostedEvent(e)) {
    }
  }
  // Renders buffer after buffer, calling the callback `late` seconds after its
  // buffer's start (as a loaded machine would), until `until` seconds; at
  // `at[i]` seconds the note-on or note-off `message[i]` is sent. Returns the output.
  std::vector<float> play(const std::vector<double>& at, const std::vector<uint32_t>& message, double until,
                          double (*late)(int buffer), bool fromKeys) {
    std::vector<float> out;
    size_t next = 0;
    for (int b = 0; b * kPeriod / kRate < until; ++b) {
      const double start = b * kPeriod / kRate;
      const double called = start + late(b);
      // What arrived before this callback ran is stamped as it arrived.
      while (next < at.size() && at[next] < called) {
        now = at[next];
        if (fromKeys) {
          sendKeyMessage(*s, midiBytes(message[next]));
        } else {
          stampedMidiCallback(nullptr, midiBytes(message[next]), s.get(), 0);
        }
        ++next;
      }
      out.resize(out.size() + kPeriod);
      renderAudio(out.data() + out.size() - kPeriod, kPeriod, called, s.get());
    }
    return out;
  }
  // The frames at which each note starts: its first sample that is not 0.0 after silence.
  static std::vector<int> onsets(const std::vector<float>& out) {
    std::vector<int> found;
    for (size_t i = 1; i < out.size(); ++i)
      if (out[i] != 0.0f && out[i - 1] == 0.0f && (i < 2 || out[i - 2] == 0.0f)) found.push_back(static_cast<int>(i));
    return found;
  }
  double now = 0.0;
  std::unique_ptr<AppState> s;
};

double onTime(int) { return 0.0; }
// Up to 0.3 ms late (13 frames), differently each buffer.
double jittered(int buffer) { return 0.0003 * ((buffer * 7919) % 11) / 10.0; }

// Twenty notes at random moments within their buffers, each held 20 ms, then
// silence (the release set short): from the keyboard and from a MIDI thread,
// with callbacks on time and late.
TEST_F(Stamped, NotesKeepTheirSpacing) {
  struct Case {
    const char* name;
    double (*late)(int);
    bool fromKeys;
    int spreadAtMost;
  };
  const Case cases[] = {{"keys, on time", onTime, true, 1},
                        {"keys, late callbacks", jittered, true, 16},
                        {"MIDI thread, late callbacks", jittered, false, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    s->releaseSeconds.store(0.001);
    std::vector<double> at;
    std::vector<uint32_t> message;
    uint32_t seed = 99;
    for (int n = 0; n < 20; ++n) {
      seed = seed * 1664525u + 1013904223u;
      const double t = 0.05 + n * 0.05 + (seed >> 8) % kPeriod / kRate;  // anywhere within a buffer
      at.push_back(t);
      message.push_back(0x90 | 69u << 8 | 100u << 16);
      at.push_back(t + 0.02);
      message.push_back(0x80 | 69u << 8);
    }
    const std::vector<float> out = play(at, message, 1.2, c.late, c.fromKeys);
    const std::vector<int> found = onsets(out);
    ASSERT_EQ(found.size(), 20u);
    int least = 1 << 30, most = -(1 << 30);
    for (int n = 0; n < 20; ++n) {
      const int delay = found[n] - static_cast<int>(std::lround(at[2 * n] * kRate));
      least = std::min(least, delay);
      most = std::max(most, delay);
    }
    EXPECT_LE(most - least, c.spreadAtMost) << "delays " << least << " to " << most;
    EXPECT_GE(least, kPeriod - 16) << "about one period behind the key";
    EXPECT_LE(most, kPeriod + 16 + 1);
  }
}

TEST(StampedFrame, WhereAStampLands) {
  struct Case {
    double stamp, bufferClock;
    int64_t frame;
  };
  const Case cases[] = {
      {1.0, 1.0, 256},                  // stamped at a buffer's start: one period on
      {1.0 + 100 / kRate, 1.0, 356},    // 100 frames into it
      {1.0 - 300 / kRate, 1.0, 0},      // from long before: at once
      {1.0 - 100 / kRate, 1.0, 156},    // from the buffer before
      {5.0, 1.0, 0},                    // a clock that jumped: at once
  };
  for (const Case& c : cases) EXPECT_EQ(stampedFrame(c.stamp, c.bufferClock, 44100, kPeriod), c.frame) << c.stamp;
}

// Stamped delivery turned off (a lost server) hands the waiting keys on at once.
TEST_F(Stamped, TurningOffHandsTheWaitingOn) {
  now = 2.0;
  ASSERT_TRUE(sendKeyMessage(*s, midiBytes(0x90 | 69u << 8 | 100u << 16)));
  EXPECT_EQ(s->gate.load(), 0) << "still waiting for its frame";
  setStampedDelivery(*s, false);
  EXPECT_EQ(s->gate.load(), 1);
}

}  // namespace
