// SPDX-License-Identifier: GPL-3.0-or-later
// The voice at the common audio rates: what a person hears stays the same in
// seconds and hertz. A note of one sine key, measured in the callback's
// output: its pitch, the end of its attack and decay, its release, the fade
// of a retrigger and the onset, and the morph between two keys reaching the
// second at the same time in seconds; the rate's lengths themselves.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

#include "core/state.h"
#include "editor/window_morph.h"
#include "engine/morph_unit.h"
#include "engine/note_input.h"
#include "engine/voice.h"
#include "platform/midi_in.h"
#include "platform/posted_events.h"
#include "midi_bytes.h"

namespace {

struct RateCase {
  int32_t rate;
  int32_t fadeSamples;   // 1000 samples at 44100 Hz, in milliseconds the same
  int32_t onsetSamples;  // 100 at 44100 Hz
};
const RateCase kRates[] = {{44100, 1000, 100}, {48000, 1088, 109}, {88200, 2000, 200}, {96000, 2177, 218}};

TEST(SampleRate, LengthsKeepTheirDuration) {
  for (const RateCase& c : kRates) {
    const EngineRate rate = engineRateFor(c.rate);
    EXPECT_EQ(rate.sampleRate, c.rate);
    EXPECT_EQ(rate.fadeSamples, c.fadeSamples) << c.rate;
    EXPECT_EQ(rate.onsetSamples, c.onsetSamples) << c.rate;
    // Timeline pixel 52 (22880 window samples, 0.5188 s) in audio frames and back.
    const double frames = audioFramesOf(22880, rate);
    EXPECT_NEAR(frames / c.rate, 22880.0 / 44100.0, 0.5 / c.rate) << c.rate;
    EXPECT_NEAR(windowSamplesOf(static_cast<int32_t>(frames), rate), 22880, 1) << c.rate;
  }
}

class Rates : public ::testing::TestWithParam<RateCase> {
 protected:
  void SetUp() override {
    s = std::make_unique<AppState>();
    initAppState(*s);
    s->rate = engineRateFor(GetParam().rate);
  }
  void TearDown() override {
    freeAllMorphUnits(*s);
    PostedEvent e;
    while (takePostedEvent(e)) {
    }
  }
  // Keys at the given window-sample offsets, key k a sine of harmonic k + 1 at 0.5.
  void keys(const std::vector<double>& offsets) {
    s->keySampleOffset = offsets;
    s->morphAmp.assign(32 * offsets.size(), 0.0);
    for (size_t k = 0; k < offsets.size(); ++k) s->morphAmp[k * 32 + k] = 0.5;
    for (int h = 0; h < 32; ++h) s->phaseSin[h] = 1.0;
    s->keyframeCount = static_cast<int32_t>(32 * offsets.size());
    publishMorph(*s);
  }
  void midi(uint32_t status, uint32_t first, uint32_t second) {
    midiInputCallback(nullptr, midiBytes(status | first << 8 | second << 16), s.get(), 0);
  }
  std::vector<float> render(double seconds) {
    std::vector<float> out(static_cast<size_t>(seconds * rate()));
    for (size_t done = 0; done < out.size(); done += 256)
      audioCallback(out.data() + done, std::min<size_t>(256, out.size() - done), s.get());
    return out;
  }
  double rate() const { return GetParam().rate; }
  // The peak magnitude over the 10 ms from second t: the envelope there.
  double levelAt(const std::vector<float>& out, double t) const {
    double peak = 0;
    const size_t from = static_cast<size_t>(t * rate());
    for (size_t i = from; i < from + static_cast<size_t>(0.01 * rate()) && i < out.size(); ++i)
      peak = std::max(peak, std::fabs(double(out[i])));
    return peak;
  }
  // The amplitude of the sinusoid at hz over the 20 ms from second t (a Hann window).
  double amplitudeAt(const std::vector<float>& out, double t, double hz) const {
    const size_t from = static_cast<size_t>(t * rate()), count = static_cast<size_t>(0.02 * rate());
    std::complex<double> sum = 0.0;
    double weights = 0.0;
    for (size_t i = 0; i < count; ++i) {
      const double w = 0.5 - 0.5 * std::cos(2 * M_PI * i / (count - 1));
      sum += w * double(out[from + i]) * std::polar(1.0, -2 * M_PI * hz * double(from + i) / rate());
      weights += w;
    }
    return 2.0 * std::abs(sum) / weights;
  }
  // Rising zero crossings per second over [from, from + seconds).
  double pitchAt(const std::vector<float>& out, double from, double seconds) const {
    double first = -1, last = -1;
    int crossings = 0;
    const size_t a = static_cast<size_t>(from * rate()), b = static_cast<size_t>((from + seconds) * rate());
    for (size_t i = a + 1; i < b; ++i) {
      if (out[i - 1] < 0 && out[i] >= 0) {
        const double t = (i - 1) + out[i - 1] / (out[i - 1] - out[i]);
        if (first < 0) first = t;
        last = t;
        ++crossings;
      }
    }
    return (crossings - 1) * rate() / (last - first);
  }
  std::unique_ptr<AppState> s;
};

// The first sample above 1e-3 of note 69 from silence at 44100 Hz: frame 32.
constexpr double kFirstLoudSeconds = 32.0 / 44100;

// Note 69 on one key: 440 Hz; the envelope at its start values (A 1 ms, D 1 s
// to 0.5, R 1.5 s) at the same times in seconds; the onset over 2.27 ms.
TEST_P(Rates, PitchAndEnvelopeInSeconds) {
  keys({0.0});
  midi(0x90, 69, 100);
  std::vector<float> held = render(1.5);
  midi(0x80, 69, 0);
  std::vector<float> released = render(2.0);
  EXPECT_NEAR(pitchAt(held, 1.2, 0.25), 440.0, 0.01);
  // The attack's peak 1 then the decay: 0.75 half way, 0.5 from 1 s on.
  EXPECT_NEAR(levelAt(held, 0.001), 0.5, 0.01);
  EXPECT_NEAR(levelAt(held, 0.5005), 0.5 * 0.75, 0.01);
  EXPECT_NEAR(levelAt(held, 1.2), 0.25, 0.001);
  // The release: half way down after 0.75 s, silent after 1.5 s.
  EXPECT_NEAR(levelAt(released, 0.75), 0.125, 0.005);
  EXPECT_EQ(levelAt(released, 1.51), 0.0);
  // The onset: (c / onset)^5 over 100 samples at 44100 Hz, as long at any rate.
  const int onset = GetParam().onsetSamples;
  EXPECT_EQ(held[0], 0.0f);
  EXPECT_GT(std::fabs(held[onset + 2]), 0.0f);
  int firstLoud = 0;
  while (std::fabs(held[firstLoud]) < 1e-3) ++firstLoud;
  EXPECT_NEAR(firstLoud / rate(), kFirstLoudSeconds, 1.0 / 44100) << firstLoud;
}

// A retrigger while a note sounds fades the old note over 22.7 ms at any rate
// before the new note's attack.
TEST_P(Rates, RetriggerFadesOverTheSameTime) {
  keys({0.0});
  midi(0x90, 69, 100);
  render(0.2);
  midi(0x80, 69, 0);
  midi(0x90, 72, 100);
  std::vector<float> out = render(0.1);
  size_t attack = 0;  // the new note's first sound after the fade: after two frames at 0.0 in a row
  while (!(out[attack] == 0.0f && out[attack + 1] == 0.0f)) ++attack;
  while (out[attack] == 0.0f) ++attack;
  EXPECT_EQ(attack, static_cast<size_t>(GetParam().fadeSamples) + 2);
  EXPECT_NEAR(attack / rate() * 1000.0, 22.7, 0.05);
}

// Keys 0 and 22880 window samples apart (0.5188 s): the second key's harmonic
// grows to its full level at 0.5188 s, at every rate.
TEST_P(Rates, MorphReachesTheKeyAtTheSameTime) {
  keys({0.0, 22880.0});
  midi(0x90, 81, 100);  // 880 Hz: key 0 at 880 Hz, key 1 (harmonic 2) at 1760 Hz
  std::vector<float> out = render(0.8);
  // Half way the two keys sound alike; from the key on, key 1 alone.
  const double reached = 22880.0 / 44100.0;
  const double halfWay = reached / 2 - 0.01;  // the 20 ms window centred on it
  EXPECT_NEAR(amplitudeAt(out, halfWay, 1760.0) / amplitudeAt(out, halfWay, 880.0), 1.0, 0.01);
  EXPECT_GT(amplitudeAt(out, reached - 0.03, 880.0), 0.005) << "key 0 still sounds just before the key";
  EXPECT_LT(amplitudeAt(out, reached + 0.001, 880.0), 1e-4) << "key 0 is gone from the key on";
  EXPECT_NEAR(pitchAt(out, reached + 0.02, 0.2), 1760.0, 0.05);
  // The play position the window reads is in window samples.
  EXPECT_NEAR(windowSamplesOf(s->playPosition.load(), s->rate), 0.8 * 44100, 256 * 44100.0 / rate() + 1);
}

INSTANTIATE_TEST_SUITE_P(CommonRates, Rates, ::testing::ValuesIn(kRates),
                         [](const auto& info) { return std::to_string(info.param.rate); });

}  // namespace
