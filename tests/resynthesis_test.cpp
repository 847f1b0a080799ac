// SPDX-License-Identifier: GPL-3.0-or-later
// Resynthesis of the editor's table from its harmonics, the scale-down to
// -1..+1, the value -> row rounding, and the waveform canvas picture.
// Handler-style tests on the offscreen waveform canvas.
#include "editor/resynthesis.h"

#include <gtest/gtest.h>

#include <cmath>

#include "editor/analysis.h"
#include "editor_fixture.h"

namespace {

using namespace editor_test;
using namespace test_events;

class ResynthesisTest : public EditorFixture {};

// The triangle sketch (single point (128, 0)) analysed as "render" does it.
void analyseTriangle(AppState& s) {
  s.breakX = {128};
  s.breakY = {0};
  analyzeHarmonics(s, AnalysisSource::Sketch);
}

TEST(RoundToPixel, NearestWithTiesToEven) {
  struct Case { double value; int expected; };
  const Case cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {37.5, 38}, {112.5, 112},
                        {0.49999999999999994, 0}, {149.6, 150}, {-40.5, -40}, {1e300, 1 << 20}, {-1e300, -(1 << 20)}};
  for (const auto& c : cases) EXPECT_EQ(roundToPixel(c.value), c.expected) << c.value;
}

TEST(ValueToCanvasY, MapsPlusOneToTopAndMinusOneToBottom) {
  struct Case { double value; int expected; };
  const Case cases[] = {{1.0, 0}, {0.0, 75}, {-1.0, 150}, {0.5, 38},  // 37.5 rounds to even
                        {-0.5, 112},                                   // 112.5 rounds to even
                        {1.0 / 3.0, 50}, {0.99366, 0}, {-0.99366, 150}};
  for (const auto& c : cases) EXPECT_EQ(valueToCanvasY(c.value), c.expected) << c.value;
}

TEST_F(ResynthesisTest, SilenceDrawsAFlatLineOverTheGrid) {
  s->waveTable.fill(0.7);
  resynthesize(*s, 1);
  for (double v : s->waveTable) EXPECT_EQ(v, 0.0);
  for (int x = 0; x < kCanvasWidth; ++x) EXPECT_EQ(gui::canvasPixel(kWaveCanvas, x, 75), kCyan) << x;
  EXPECT_EQ(gui::canvasPixel(kWaveCanvas, 64, 10), kRed);
  EXPECT_EQ(gui::canvasPixel(kWaveCanvas, 128, 140), kRed);
  EXPECT_EQ(gui::canvasPixel(kWaveCanvas, 192, 0), kRed);
  EXPECT_EQ(gui::canvasPixel(kWaveCanvas, 10, 10), kBlack);
  EXPECT_EQ(gui::canvasPixel(kWaveCanvas, 10, 74), kBlack);
}

TEST_F(ResynthesisTest, FullScaleSineIsLeftAlone) {
  s->sineCoeff[0] = 1.0;
  s->normalizeGain = 0.7;  // a value from an earlier scale-down must stay
  resynthesize(*s, 1);
  EXPECT_NEAR(s->waveTable[64], 1.0, 1e-12);
  EXPECT_NEAR(s->waveTable[192], -1.0, 1e-12);
  EXPECT_NEAR(s->waveTable[0], 0.0, 1e-12);
  EXPECT_EQ(s->normalizeGain, 0.7);
  EXPECT_EQ(gui::canvasPixel(kWaveCanvas, 64, 0), kCyan);
  EXPECT_EQ(gui::canvasPixel(kWaveCanvas, 192, 150), kCyan);
  EXPECT_EQ(gui::canvasPixel(kWaveCanvas, 0, 75), kCyan);
  EXPECT_EQ(gui::canvasPixel(kWaveCanvas, 64, 1), kRed);  // below the peak only the grid
}

TEST_F(ResynthesisTest, DoubleSineIsScaledDownToTheSameTable) {
  s->sineCoeff[0] = 1.0;
  resynthesize(*s, 1);
  const auto unitTable = s->waveTable;
  s->sineCoeff[0] = 2.0;
  resynthesize(*s, 1);
  EXPECT_NEAR(s->normalizeGain, 0.5, 1e-15);
  for (int i = 0; i < kTableSize; ++i) EXPECT_NEAR(s->waveTable[i], unitTable[i], 1e-15) << i;
}

TEST_F(ResynthesisTest, TriangleWithAndWithoutDc) {
  analyseTriangle(*s);
  resynthesize(*s, 1);
  EXPECT_NEAR(s->waveTable[128], 0.99366, 5e-6);
  EXPECT_NEAR(s->waveTable[0], 0.00634, 5e-6);
  EXPECT_NEAR(s->waveTable[256], 0.00634, 5e-6);
  EXPECT_EQ(s->normalizeGain, 1.0);  // peak below 1: not scaled
  const auto withDc = s->waveTable;

  resynthesize(*s, 0);
  EXPECT_NEAR(s->waveTable[128], 0.49366, 5e-6);
  EXPECT_NEAR(s->waveTable[0], -0.49366, 5e-6);
  EXPECT_EQ(s->dcOffset, 0.5);  // left out, not cleared
  for (int i = 0; i < kTableSize; ++i) EXPECT_NEAR(withDc[i] - s->waveTable[i], 0.5, 1e-15) << i;

  resynthesize(*s, 2);  // only 1 adds the DC term
  EXPECT_NEAR(s->waveTable[128], 0.49366, 5e-6);
}

TEST_F(ResynthesisTest, DcAloneAboveOneIsScaledDown) {
  s->dcOffset = 1.25;
  resynthesize(*s, 1);
  EXPECT_EQ(s->normalizeGain, 0.8);
  for (double v : s->waveTable) EXPECT_EQ(v, 1.0);
  EXPECT_EQ(gui::canvasPixel(kWaveCanvas, 100, 0), kCyan);
}

TEST(NormalizeTable, ScalesOnlyPeaksAboveOne) {
  struct Case {
    const char* what;
    double peakValue;    // written at index 40
    double otherValue;   // written at index 41
    double gainAfter;
    double expected40, expected41;
  };
  const Case cases[] = {
      {"peak exactly 1 stays", 1.0, 0.5, 1.0 / 7, 1.0, 0.5},
      {"peak -1 stays", -1.0, 0.5, 1.0 / 7, -1.0, 0.5},
      {"quiet table is not amplified", 0.2, -0.1, 1.0 / 7, 0.2, -0.1},
      {"positive peak 4", 4.0, -2.0, 0.25, 1.0, -0.5},
      {"negative peak wins", 1.5, -3.0, 1.0 / 3.0, 1.5 * (1.0 / 3.0), -3.0 * (1.0 / 3.0)},
  };
  for (const auto& c : cases) {
    auto s = std::make_unique<AppState>();
    initAppState(*s);
    s->normalizeGain = 1.0 / 7;
    s->waveTable[40] = c.peakValue;
    s->waveTable[41] = c.otherValue;
    normalizeTable(*s);
    EXPECT_EQ(s->normalizeGain, c.gainAfter) << c.what;
    EXPECT_EQ(s->waveTable[40], c.expected40) << c.what;
    EXPECT_EQ(s->waveTable[41], c.expected41) << c.what;
    EXPECT_EQ(s->waveTable[0], 0.0) << c.what;
  }
}

// When the canvas cannot be drawn on, the table is still rebuilt.
TEST_F(ResynthesisTest, RebuildsTheTableWithoutACanvas) {
  build(EditorWidgets{.waveCanvas = false});
  s->sineCoeff[0] = 2.0;
  resynthesize(*s, 1);
  EXPECT_NEAR(s->waveTable[64], 1.0, 1e-12);
  EXPECT_NEAR(s->normalizeGain, 0.5, 1e-15);
}

// Harmonic n with both coefficients rebuilds the series term by term.
TEST_F(ResynthesisTest, SumsEveryHarmonic) {
  s->sineCoeff[31] = 0.25;   // harmonic 32: a quarter period is 2 samples
  s->cosineCoeff[1] = 0.5;   // harmonic 2
  resynthesize(*s, 1);
  EXPECT_NEAR(s->waveTable[0], 0.5, 1e-12);
  EXPECT_NEAR(s->waveTable[2], 0.25 + 0.5 * std::cos(2 * kTwoPi * 2 / 256), 1e-12);
  EXPECT_NEAR(s->waveTable[64], -0.5, 1e-12);
}

}  // namespace
