// SPDX-License-Identifier: GPL-3.0-or-later
// The wavetable export against the morph evaluated directly, the cycle import's
// resampling, the choice of frames, and the round trip through a WAV file:
// one stored slot exported and imported gives its amplitudes in all eight slots.
#include "morph/wavetable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "editor/analysis.h"
#include "platform/wav_file.h"

namespace {

// The morph arrays of a few stored slots, as the store leaves them: key k's
// amplitudes at k * 32 + h, the phases of the lowest slot.
struct Morph {
  std::vector<double> offsets;
  std::vector<double> amplitudes;
  double phaseSin[kHarmonicCount] = {};
  double phaseCos[kHarmonicCount] = {};

  Morph(std::vector<double> keyOffsets, double loudness, uint64_t seed) : offsets(std::move(keyOffsets)) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (size_t k = 0; k < offsets.size(); ++k)
      for (int h = 0; h < kHarmonicCount; ++h) amplitudes.push_back(loudness * unit(rng) / (h + 1));
    for (int h = 0; h < kHarmonicCount; ++h) {
      const double theta = kTwoPi * unit(rng);
      phaseSin[h] = std::sin(theta);
      phaseCos[h] = std::cos(theta);
    }
  }
  MorphView view() const {
    MorphView v;
    v.keySampleOffset = offsets.data();
    v.offsetCount = static_cast<int>(offsets.size());
    v.morphAmp = amplitudes.data();
    v.ampCount = static_cast<int>(amplitudes.size());
    v.phaseSin = phaseSin;
    v.phaseCos = phaseCos;
    v.keyframeCount = static_cast<int>(amplitudes.size());
    return v;
  }
};

// Within one float ulp of the exact value at that magnitude.
::testing::AssertionResult withinOneFloatUlp(float actual, double expected) {
  const float e = static_cast<float>(expected);
  const float ulp = std::nextafter(std::fabs(e), INFINITY) - std::fabs(e);
  if (std::fabs(actual - e) <= ulp) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << actual << " vs " << expected;
}

TEST(WavetableExport, FramesAreTheMorphEvaluatedDirectly) {
  const struct {
    const char* name;
    std::vector<double> offsets;
    double loudness;
    bool scaled;
  } cases[] = {
      {"three keys, quiet", {0, 22880, 45760}, 0.3, false},
      {"two keys, loud enough to be scaled", {0, 100 * 440}, 2.0, true},
      {"eight keys", {0, 4400, 8800, 13200, 17600, 22000, 26400, 323400}, 0.5, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Morph morph(c.offsets, c.loudness, 5);
    const MorphView view = morph.view();
    const WavetableExport table = exportWavetable(view);
    ASSERT_EQ(table.samples.size(), 256u * 2048u);
    const double last = c.offsets.back();
    // The peak over every sample decides the one scale.
    double peak = 0.0;
    for (int f = 0; f < kWavetableFrameCount; ++f) {
      const int32_t position = static_cast<int32_t>(std::nearbyint(f * last / 255));
      ASSERT_EQ(wavetableFramePosition(view, f), position);
      for (int i = 0; i < kWavetableFrameLength; i += (f % 17 == 0 ? 1 : 61)) {
        const double v = morphValue(view, position, i / 2048.0);
        peak = std::fmax(peak, std::fabs(v));
        ASSERT_TRUE(withinOneFloatUlp(table.samples[static_cast<size_t>(f * 2048 + i)], v * table.scale))
            << "frame " << f << " sample " << i;
      }
    }
    EXPECT_EQ(wavetableFramePosition(view, 255), static_cast<int32_t>(last));
    ASSERT_EQ(table.peak > 1.0, c.scaled) << "peak " << table.peak;
    if (c.scaled) {
      EXPECT_EQ(table.scale, 1.0 / table.peak);
      EXPECT_GE(table.peak, peak);
    } else {
      EXPECT_EQ(table.scale, 1.0);
    }
    float largest = 0.0f;
    for (float v : table.samples) largest = std::fmax(largest, std::fabs(v));
    EXPECT_LE(largest, 1.0f);
    if (c.scaled) {
      EXPECT_EQ(largest, 1.0f);
    }
  }
}

TEST(WavetableExport, OneStoredSlotGivesTwoHundredFiftySixEqualFrames) {
  const Morph morph({0}, 0.5, 9);
  const WavetableExport table = exportWavetable(morph.view());
  for (int f = 1; f < kWavetableFrameCount; ++f) {
    ASSERT_TRUE(std::equal(table.samples.begin(), table.samples.begin() + 2048, table.samples.begin() + f * 2048))
        << "frame " << f;
  }
  EXPECT_NE(table.samples[100], 0.0f);
}

std::vector<double> cycleOf(size_t n, const std::function<double(double)>& wave) {
  std::vector<double> samples(n);
  for (size_t i = 0; i < n; ++i) samples[i] = wave(static_cast<double>(i) / static_cast<double>(n));
  return samples;
}

TEST(CycleImport, ResamplesAnyLengthToTheEditorsPoints) {
  const auto sine = [](double t) { return 0.8 * std::sin(kTwoPi * t); };
  const auto highHarmonics = [](double t) {
    return 0.4 * std::sin(kTwoPi * 3 * t) + 0.3 * std::cos(kTwoPi * 100 * t + 0.3) + 0.2 * std::sin(kTwoPi * 128 * t);
  };
  const struct {
    const char* name;
    std::vector<double> samples;
    std::function<double(double)> expected;  // at phase j / 256
    double scale;
    double tolerance = 1e-9;
  } cases[] = {
      {"a sine of 2048", cycleOf(2048, sine), sine, 1.0},
      {"a sine of 16", cycleOf(16, sine), sine, 1.0},
      {"a sine of 1000 (no power of two)", cycleOf(1000, sine), sine, 1.0},
      {"a sine of 60000", cycleOf(60000, sine), sine, 1.0},
      // Past kExactCycleLimit the cycle is averaged down first; what it
      // carries up to harmonic 128 stays. 65537 samples are one more than
      // four times the spans, the length where the samples' own images fold
      // down the most.
      {"harmonics 3, 100 and 128 in 200003 samples", cycleOf(200003, highHarmonics), highHarmonics, 1.0, 1e-6},
      {"harmonics 3, 100 and 128 in 65537 samples", cycleOf(65537, highHarmonics), highHarmonics, 1.0, 1e-5},
      {"harmonic 20000 on top of a long cycle", cycleOf(100000, [](double t) { return 0.5 * std::sin(kTwoPi * t) + 0.4 * std::sin(kTwoPi * 20000 * t); }),
       [](double t) { return 0.5 * std::sin(kTwoPi * t); }, 1.0, 1e-6},
      // Harmonic 200 lies above what 256 points carry: it is dropped, not
      // folded onto harmonic 56 as plain decimation would.
      {"harmonic 200 on top", cycleOf(4000, [](double t) { return 0.5 * std::sin(kTwoPi * t) + 0.4 * std::sin(kTwoPi * 200 * t); }),
       [](double t) { return 0.5 * std::sin(kTwoPi * t); }, 1.0},
      {"a loud cycle is scaled to peak 1", cycleOf(512, [](double t) { return 3 * std::cos(kTwoPi * 2 * t) + 1.0; }),
       [](double t) { return (3 * std::cos(kTwoPi * 2 * t) + 1.0) / 4.0; }, 0.25},
  };
  for (const auto& c : cases) {
    const Result<CycleTable> cycle = importCycle(c.samples.data(), c.samples.size());
    ASSERT_TRUE(cycle.ok()) << c.name << ": " << cycle.error();
    const CycleTable& t = cycle.value();
    EXPECT_NEAR(t.scale, c.scale, 1e-12) << c.name;
    for (int j = 0; j < kTableSize; ++j) ASSERT_NEAR(t.table[j], c.expected(j / 256.0), c.tolerance) << c.name << " " << j;
    EXPECT_EQ(t.table[256], t.table[0]) << c.name;
  }
}

// A short cycle is interpolated through its own samples (they fall on every
// 16th point for 16 samples); a square overshoots between them, which the
// scaling to peak 1 takes back.
TEST(CycleImport, AShortCyclePassesThroughItsSamples) {
  std::vector<double> square(16);
  for (int i = 0; i < 16; ++i) square[i] = i < 8 ? 0.9 : -0.9;
  const Result<CycleTable> cycle = importCycle(square.data(), square.size());
  ASSERT_TRUE(cycle.ok());
  const CycleTable& t = cycle.value();
  EXPECT_LT(t.scale, 1.0);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(t.table[16 * i], square[i] * t.scale, 1e-12) << i;
  double peak = 0.0;
  for (double v : t.table) peak = std::fmax(peak, std::fabs(v));
  EXPECT_NEAR(peak, 1.0, 1e-15);
}

TEST(CycleImport, RefusesTooShortAndNonFiniteCycles) {
  std::vector<double> fifteen(15, 0.1), nan(64, 0.1), huge(64, 0.1), longHuge(kExactCycleLimit * 3, 0.1);
  nan[20] = std::nan("");
  huge[7] = 1.7e308;  // a 64-bit float WAV can hold it; the sums of such samples would overflow
  longHuge[150000] = -1e39;
  const struct {
    const char* name;
    const std::vector<double>& samples;
    const char* message;
  } cases[] = {
      {"15 samples", fifteen, "The cycle is 15 samples long; a cycle needs at least 16 samples."},
      {"a NaN", nan, "Sample 20 is not a number (NaN or infinity); nothing was imported."},
      {"a sample beyond a float's range", huge,
       "Sample 7 is 1.7e+308, beyond the largest sample that can be imported (3.40282e+38); nothing was imported."},
      {"the same in a long cycle", longHuge,
       "Sample 150000 is -1e+39, beyond the largest sample that can be imported (3.40282e+38); nothing was imported."},
  };
  for (const auto& c : cases) {
    const Result<CycleTable> cycle = importCycle(c.samples.data(), c.samples.size());
    ASSERT_FALSE(cycle.ok()) << c.name;
    EXPECT_EQ(cycle.error(), c.message) << c.name;
  }
}

TEST(WaveImport, LayoutFollowsTheClmChunkOrTheLength) {
  const struct {
    int64_t samples;
    bool clm;
    int64_t clmLength;
    bool wavetable;
    int64_t frameLength, frameCount;
    const char* message;  // nullptr: accepted
  } cases[] = {
      {600, false, 0, false, 600, 1, nullptr},
      {2048, false, 0, false, 2048, 1, nullptr},       // exactly one frame's length: one cycle
      {4096, false, 0, true, 2048, 2, nullptr},
      {256 * 2048, false, 0, true, 2048, 256, nullptr},
      {5000, false, 0, false, 5000, 1, nullptr},       // no multiple of 2048: one cycle
      {2048, true, 2048, true, 2048, 1, nullptr},      // the chunk says wavetable, even of one frame
      {64 * 256 + 10, true, 256, true, 256, 64, nullptr},  // samples past the last whole frame are left out
      {6000, true, 0, false, 6000, 1, nullptr},        // a chunk without a number: the length decides
      {16, false, 0, false, 16, 1, nullptr},
      {15, false, 0, false, 0, 0, "The file holds 15 samples; a cycle needs at least 16 samples."},
      {1000, true, 8, false, 0, 0, "The wavetable's frames are 8 samples long; a cycle needs at least 16 samples."},
      {1000, true, 2048, false, 0, 0,
       "The wavetable's frames are 2048 samples long, but the file holds only 1000 samples."},
  };
  for (const auto& c : cases) {
    const Result<WaveLayout> layout = waveLayout(c.samples, c.clm, c.clmLength);
    SCOPED_TRACE(c.samples);
    if (c.message != nullptr) {
      ASSERT_FALSE(layout.ok());
      EXPECT_EQ(layout.error(), c.message);
      continue;
    }
    ASSERT_TRUE(layout.ok()) << layout.error();
    EXPECT_EQ(layout.value().wavetable, c.wavetable);
    EXPECT_EQ(layout.value().frameLength, c.frameLength);
    EXPECT_EQ(layout.value().frameCount, c.frameCount);
  }
}

TEST(WaveImport, EightEvenlySpacedFramesFromFirstToLast) {
  using Frames = std::array<int64_t, kSlotCount>;
  EXPECT_EQ(wavetableFrameChoice(256), (Frames{0, 36, 73, 109, 146, 182, 219, 255}));
  EXPECT_EQ(wavetableFrameChoice(8), (Frames{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(wavetableFrameChoice(2), (Frames{0, 0, 0, 0, 1, 1, 1, 1}));
  EXPECT_EQ(wavetableFrameChoice(1), (Frames{0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(wavetableFrameChoice(64), (Frames{0, 9, 18, 27, 36, 45, 54, 63}));
}

// The analysis' view of an imported cycle: the editor's table analysed as the
// raw edit analyses it.
std::array<double, kHarmonicCount> analysedAmplitudes(const CycleTable& cycle) {
  auto s = std::make_unique<AppState>();
  initAppState(*s);
  s->waveTable = cycle.table;
  analyzeHarmonics(*s, AnalysisSource::Table);
  std::array<double, kHarmonicCount> amplitudes;
  for (int h = 0; h < kHarmonicCount; ++h)
    amplitudes[h] = std::hypot(s->sineCoeff[h], s->cosineCoeff[h]);
  return amplitudes;
}

TEST(WaveImport, OneStoredSlotExportedAndImportedGivesItsAmplitudesInAllEightSlots) {
  const Morph morph({0}, 0.2, 21);  // at most 0.2 * (1 + 1/2 + ... + 1/32) < 1: no scaling either way
  const WavetableExport table = exportWavetable(morph.view());
  ASSERT_EQ(table.scale, 1.0);
  const Result<std::string> bytes = encodeWavetableWav(table.samples, kSampleRate, kWavetableFrameLength);
  ASSERT_TRUE(bytes.ok()) << bytes.error();
  const Result<WaveSamples> wave = decodeWav(bytes.value());
  ASSERT_TRUE(wave.ok()) << wave.error();
  ASSERT_TRUE(wave.value().hasClmChunk);
  const Result<WaveImport> imported = importWave(wave.value());
  ASSERT_TRUE(imported.ok()) << imported.error();
  ASSERT_TRUE(imported.value().wavetable);
  ASSERT_EQ(imported.value().cycles.size(), 8u);
  for (int slot = 0; slot < kSlotCount; ++slot) {
    const CycleTable& cycle = imported.value().cycles[static_cast<size_t>(slot)];
    EXPECT_EQ(cycle.scale, 1.0);
    const std::array<double, kHarmonicCount> amplitudes = analysedAmplitudes(cycle);
    // The float samples carry about 7 digits; the analysis of a 32-harmonic
    // cycle over 257 points is exact to rounding.
    for (int h = 0; h < kHarmonicCount; ++h)
      ASSERT_NEAR(amplitudes[h], morph.amplitudes[static_cast<size_t>(h)], 1e-7) << "slot " << slot + 1 << " harmonic " << h + 1;
  }
}

TEST(WaveImport, ASingleCycleGoesToTheEditorAndBadFramesAreNamed) {
  WaveSamples one;
  one.samples = cycleOf(600, [](double t) { return 0.5 * std::sin(kTwoPi * 3 * t); });
  const Result<WaveImport> cycle = importWave(one);
  ASSERT_TRUE(cycle.ok()) << cycle.error();
  EXPECT_FALSE(cycle.value().wavetable);
  ASSERT_EQ(cycle.value().cycles.size(), 1u);
  EXPECT_NEAR(cycle.value().cycles[0].table[64 / 3], 0.5 * std::sin(kTwoPi * 3 * (64 / 3) / 256.0), 1e-12);

  WaveSamples broken;
  broken.samples.assign(3 * 2048, 0.25);
  broken.samples[2 * 2048 + 5] = INFINITY;  // in the last frame, which slot 8 takes
  const Result<WaveImport> refused = importWave(broken);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Frame 2 of the wavetable: Sample 5 is not a number (NaN or infinity); nothing was imported.");
}

}  // namespace
