// SPDX-License-Identifier: GPL-3.0-or-later
// Harmonic analysis of the rendered sketch and of the table,
// and the breakpoint interpolation that defines the sketch's curve.
// Pure numerics on a fresh state record; no toolkit needed.
#include "editor/analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/state.h"

namespace {

std::unique_ptr<AppState> freshState() {
  auto s = std::make_unique<AppState>();
  initAppState(*s);
  return s;
}

void setBreakpoints(AppState& s, std::vector<double> x, std::vector<double> y) {
  s.breakX = std::move(x);
  s.breakY = std::move(y);
}

// Stale outputs must never survive an analysis.
void fillOutputsWithGarbage(AppState& s) {
  s.sineCoeff.fill(99.0);
  s.cosineCoeff.fill(-99.0);
  s.dcOffset = 42.0;
}

struct InterpolationCase {
  const char* what;
  std::vector<double> x, y;
  double at;
  double expected;
};

TEST(InterpolateBreakpoints, SegmentsAndEdgeRules) {
  const InterpolationCase cases[] = {
      {"ramp in from the centre line", {100}, {40}, 50, 57.5},
      {"ramp out to the centre line", {100}, {40}, 178, 57.5},
      {"on the only point", {100}, {40}, 100, 40},
      {"left edge of a ramp", {100}, {40}, 0, 75},
      {"right edge of a ramp", {100}, {40}, 256, 75},
      {"flat lead-in, first point at x 2", {2}, {30}, 0, 30},
      {"flat lead-in, between edge and point", {2}, {30}, 1, 30},
      {"flat lead-in, first point at x 3", {3}, {30}, 0, 30},
      {"ramp lead-in, first point at x 4", {4}, {30}, 0, 75},
      {"ramp lead-in halfway", {4}, {30}, 2, 52.5},
      {"flat tail, last point at x 252", {252}, {10}, 256, 10},
      {"flat tail between point and edge", {252}, {10}, 254, 10},
      {"ramp tail, last point at x 251", {251}, {10}, 256, 75},
      {"ramp tail halfway", {251}, {10}, 253.5, 42.5},
      {"last point at x 256: zero-width tail", {10, 256}, {20, 100}, 256, 100},
      {"between two points", {10, 256}, {20, 100}, 133, 60},
      {"on a middle breakpoint", {10, 50, 90}, {20, 100, 0}, 50, 100},
      {"on the first breakpoint", {10, 50, 90}, {20, 100, 0}, 10, 20},
      {"on the last breakpoint", {10, 50, 90}, {20, 100, 0}, 90, 0},
      {"just before a breakpoint", {10, 50, 90}, {20, 100, 0}, 30, 60},
      {"first point at x 0", {0, 128}, {10, 0}, 0, 10},
  };
  for (const auto& c : cases) {
    auto s = freshState();
    setBreakpoints(*s, c.x, c.y);
    EXPECT_EQ(interpolateBreakpoints(*s, c.at), c.expected) << c.what;
  }
}

// The triangle rising from the centre line at x 0 to the top at x 128 and back:
// its series is 1/2 - (4 / pi^2) * sum over odd n of cos(n t) / n^2.
TEST(AnalyzeHarmonics, TriangleSketch) {
  auto s = freshState();
  setBreakpoints(*s, {128}, {0});
  fillOutputsWithGarbage(*s);
  analyzeHarmonics(*s, AnalysisSource::Sketch);
  EXPECT_EQ(s->dcOffset, 0.5);
  EXPECT_NEAR(s->cosineCoeff[0], -0.4052847, 5e-8);
  EXPECT_NEAR(s->cosineCoeff[2], -0.0450316, 5e-8);
  EXPECT_LT(std::fabs(s->cosineCoeff[1]), 1e-14);
  for (int k = 0; k < kHarmonicCount; ++k) {
    EXPECT_LT(std::fabs(s->sineCoeff[k]), 1e-14) << "sine of harmonic " << k + 1;
  }
}

TEST(AnalyzeHarmonics, SketchOnTheCentreLineIsSilent) {
  auto s = freshState();
  setBreakpoints(*s, {0, 60, 256}, {75, 75, 75});
  fillOutputsWithGarbage(*s);
  analyzeHarmonics(*s, AnalysisSource::Sketch);
  EXPECT_EQ(s->dcOffset, 0.0);
  for (int k = 0; k < kHarmonicCount; ++k) {
    EXPECT_EQ(s->sineCoeff[k], 0.0);
    EXPECT_EQ(s->cosineCoeff[k], 0.0);
  }
}

TEST(AnalyzeHarmonics, ConstantTable) {
  auto s = freshState();
  s->waveTable.fill(1.0);
  fillOutputsWithGarbage(*s);
  analyzeHarmonics(*s, AnalysisSource::Table);
  EXPECT_EQ(s->dcOffset, 1.0);
  for (int k = 0; k < kHarmonicCount; ++k) {
    EXPECT_LT(std::fabs(s->sineCoeff[k]), 1e-14) << "harmonic " << k + 1;
    EXPECT_LT(std::fabs(s->cosineCoeff[k]), 1e-14) << "harmonic " << k + 1;
  }
}

struct PureToneCase {
  const char* what;
  int harmonic;  // 1..32
  bool cosine;
};

// One harmonic in the table comes back as that harmonic alone.
TEST(AnalyzeHarmonics, PureTonesFromTheTable) {
  const PureToneCase cases[] = {
      {"sine, harmonic 1", 1, false},
      {"cosine, harmonic 1", 1, true},
      {"sine, harmonic 5", 5, false},
      {"cosine, harmonic 32", 32, true},
  };
  for (const auto& c : cases) {
    auto s = freshState();
    for (int j = 0; j < kTableSize; ++j) {
      const double a = c.harmonic * kTwoPi * j / 256;
      s->waveTable[j] = c.cosine ? std::cos(a) : std::sin(a);
    }
    fillOutputsWithGarbage(*s);
    analyzeHarmonics(*s, AnalysisSource::Table);
    const int hit = c.harmonic - 1;
    for (int k = 0; k < kHarmonicCount; ++k) {
      const double sineExpected = (!c.cosine && k == hit) ? 1.0 : 0.0;
      const double cosineExpected = (c.cosine && k == hit) ? 1.0 : 0.0;
      EXPECT_NEAR(s->sineCoeff[k], sineExpected, 1e-14) << c.what << ", sine " << k + 1;
      EXPECT_NEAR(s->cosineCoeff[k], cosineExpected, 1e-14) << c.what << ", cosine " << k + 1;
    }
    EXPECT_LT(std::fabs(s->dcOffset), 1e-14) << c.what;
  }
}

// Simpson weights 1, 4, 2, ..., 4, 1 and the divisors 128 and 256: a lone
// sample at j gives exactly w[j] * v / 3 / 256 as the DC term.
TEST(AnalyzeHarmonics, SimpsonWeightsOfSingleSamples) {
  struct Case { int j; double weight; };
  const Case cases[] = {{0, 1}, {1, 4}, {2, 2}, {127, 4}, {128, 2}, {255, 4}, {256, 1}};
  for (const auto& c : cases) {
    auto s = freshState();
    s->waveTable[c.j] = 3.0;
    analyzeHarmonics(*s, AnalysisSource::Table);
    EXPECT_DOUBLE_EQ(s->dcOffset, c.weight / 256.0) << "sample " << c.j;
    // Cosine of harmonic 1 at j 0 and 256 is 1: the coefficient doubles the DC share.
    if (c.j == 0 || c.j == 256) {
      EXPECT_DOUBLE_EQ(s->cosineCoeff[0], 1.0 / 128.0) << "sample " << c.j;
    }
  }
}

// The Simpson factor is the double nearest 1/3, multiplied before the
// division: 5 * (1/3) / 256 and 5 / 3 / 256 differ in the last bit.
TEST(AnalyzeHarmonics, OneThirdIsMultipliedBeforeTheDivision) {
  auto s = freshState();
  s->waveTable[0] = 5.0;
  analyzeHarmonics(*s, AnalysisSource::Table);
  EXPECT_EQ(s->dcOffset, 0.006510416666666666);
  EXPECT_NE(s->dcOffset, 0.006510416666666667);
  EXPECT_EQ(s->cosineCoeff[0], 0.013020833333333332);  // 5 * (1/3) / 128
}

// The sketch source reads the sketch, not the table; the table source the table, not the sketch.
TEST(AnalyzeHarmonics, SourceSelectsTheInput) {
  auto s = freshState();
  setBreakpoints(*s, {128}, {0});
  s->waveTable.fill(-1.0);
  analyzeHarmonics(*s, AnalysisSource::Sketch);
  EXPECT_EQ(s->dcOffset, 0.5);
  analyzeHarmonics(*s, AnalysisSource::Table);
  EXPECT_EQ(s->dcOffset, -1.0);
}

}  // namespace
