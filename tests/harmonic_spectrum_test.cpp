// SPDX-License-Identifier: GPL-3.0-or-later
// Spectrum view: bar tops in the three scales, the hit bands, editing one
// harmonic with the mouse (linear and logarithmic), the Log toggle redraw,
// the pick-up and the slot thumbnail. Handlers run on offscreen widgets.
#include "editor/harmonic_spectrum.h"

#include <gtest/gtest.h>

#include <cmath>

#include "editor_fixture.h"

namespace {

using namespace editor_test;
using namespace test_events;

// Checks the spectrum view at two levels: pure mappings between amplitude, pointer position and
// bar row, then whole handlers run against an editor built by the fixture. Handler tests write
// coefficients or stored amplitudes into the shared state s, send one mouse event or call a draw
// function, then read back both s and canvas pixels. The pixel rows they expect come from the same
// mappings that the first tests pin down. An edit needs the Rendered mode, so tests that edit set
// it before sending an event.
class SpectrumTest : public EditorFixture {
 protected:
  // Sets the mode in which a press edits a bar (in Drawing mode the same press changes nothing)
  // and enables the Log box that setLog then checks or clears.
  void enterRenderedMode() {
    s->editorMode = EditorMode::Rendered;
    gui::setWidgetEnabled(kLogCheckBox, true);
  }
  // Tests that expect existing bars in the new scale follow this with handleLogToggle or
  // drawSpectrum; an edit takes the scale from the box as it stands.
  void setLog(bool checked) { gui::setCheckBoxChecked(kLogCheckBox, checked); }
  uint32_t spectrumPixel(int x, int y) { return gui::canvasPixel(kSpectrumCanvas, x, y); }
};

// Left column of the bar for zero-based index k. A bar is two columns wide and repeats every 7, so
// k 31 is drawn at 16 + 217 = 233 and 234.
int barColumn(int k) { return 16 + 7 * k; }

// Expected top rows for one amplitude. Rows count downwards, so a smaller number is a taller bar
// and a negative one lies above the canvas.
struct TopCase {
  double amplitude;
  int linear, log, thumbnail;
};

TEST(BarTop, ThreeScales) {
  // The linear rows follow 150 - 150 * A, the thumbnail rows 150 - 270 * A, and the log rows 60 *
  // |log10 A| held at 131. For 0.1 that gives 135, 123 and 60. Tops are not clamped at 0 here,
  // hence values such as -390 for amplitude 2.
  const TopCase cases[] = {
      {0.0, 150, 131, 150},
      {0.001, 150, 131, 150},   // -60 dB is below the log stub's cap
      {0.01, 148, 120, 147},    // 148.5 rounds to even
      {0.1, 135, 60, 123},
      {0.25, 112, 36, 82},      // 112.5 and 82.5 round to even
      {0.5, 75, 18, 15},
      {0.5556, 67, 15, 0},      // thumbnail is full height from here up
      {0.787, 32, 6, -62},
      {1.0, 0, 0, -120},
      {1.27, -40, 6, -193},     // -40.5 rounds to even; log draws it like 1 / 1.27
      {2.0, -150, 18, -390},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(linearBarTop(c.amplitude), c.linear) << "A " << c.amplitude;
    EXPECT_EQ(logBarTop(c.amplitude), c.log) << "A " << c.amplitude;
    EXPECT_EQ(thumbnailBarTop(c.amplitude), c.thumbnail) << "A " << c.amplitude;
    // barTop must choose the same function for each scale as the direct calls above.
    EXPECT_EQ(barTop(c.amplitude, BarScale::Linear), c.linear);
    EXPECT_EQ(barTop(c.amplitude, BarScale::Log), c.log);
    EXPECT_EQ(barTop(c.amplitude, BarScale::Thumbnail), c.thumbnail);
  }
}

TEST(HarmonicAtX, HitBandsAndGaps) {
  struct Case { int x, k; };
  // Band k covers x 14 + 7k to 19 + 7k, six columns around a two-column bar, and the seventh
  // column belongs to no harmonic. For k 1 that is 21 to 26, with 27 a gap; -1 means no harmonic.
  const Case cases[] = {{0, -1}, {13, -1}, {14, 0}, {16, 0}, {19, 0}, {20, -1}, {21, 1}, {26, 1}, {27, -1},
                        {28, 2}, {229, 30}, {230, -1}, {231, 31}, {236, 31}, {237, -1}, {256, -1}};
  for (const auto& c : cases) EXPECT_EQ(harmonicAtX(c.x), c.k) << "x " << c.x;
}

TEST(AmplitudeAtY, LinearAndLogarithmic) {
  struct Case { int y; bool log; double expected; };
  // Linear rows invert the bar formula as (150 - y) / 150, so y 30 gives 0.8. Log rows give 10^(-y
  // / 60), and from row 131 down the result is exactly zero.
  const Case cases[] = {{0, false, 1.0}, {30, false, 0.8}, {75, false, 0.5}, {150, false, 0.0},
                        {0, true, 1.0},   {60, true, 0.1},   {120, true, 0.01}, {131, true, 0.0},
                        {140, true, 0.0}, {150, true, 0.0}};
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(amplitudeAtY(c.y, c.log), c.expected) << "y " << c.y << (c.log ? " log" : " linear");
  }
  // Row 130 is the lowest a log edit keeps (10^(-130/60) = 0.00681).
  EXPECT_NEAR(amplitudeAtY(130, true), 0.0068129, 1e-7);
}

// One press on a harmonic: its coefficients before, the row and scale of the press, and the
// coefficients and amplitude expected after.
struct EditCase {
  const char* what;
  double sine, cosine;
  int y;
  bool log;
  double sineAfter, cosineAfter, amplitudeAfter;
};

TEST_F(SpectrumTest, EditKeepsThePhase) {
  // An edit scales both coefficients by new amplitude over old. From (0.3, 0.4), amplitude 0.5, a
  // press at y 30 asks for 0.8, so both grow by 1.6 to (0.48, 0.64). With amplitude zero there is
  // no ratio to use, and the result is a positive cosine. The negative zero case matters because
  // atan2(0.0, -0.0) is pi, which would turn the cosine into -0.8.
  const EditCase cases[] = {
      {"linear, first quadrant", 0.3, 0.4, 30, false, 0.48, 0.64, 0.8},
      {"linear, third quadrant", -0.3, -0.4, 30, false, -0.48, -0.64, 0.8},
      {"linear, pure sine", -0.2, 0.0, 75, false, -0.5, 0.0, 0.5},
      {"no phase yet: pure cosine", 0.0, 0.0, 30, false, 0.0, 0.8, 0.8},
      {"no phase, negative zero cosine: still a plain cosine", 0.0, -0.0, 30, false, 0.0, 0.8, 0.8},
      {"log at y 60: -20 dB", 0.3, 0.4, 60, true, 0.06, 0.08, 0.1},
      {"log at y 0: 0 dB", 0.0, -0.5, 0, true, 0.0, -1.0, 1.0},
      {"log at y 140: below the floor", 0.3, 0.4, 140, true, 0.0, 0.0, 0.0},
      {"linear at the bottom row", 0.3, 0.4, 150, false, 0.0, 0.0, 0.0},
  };
  for (const auto& c : cases) {
    build(EditorWidgets{});
    enterRenderedMode();
    setLog(c.log);
    const int k = 2;
    s->sineCoeff[k] = c.sine;
    s->cosineCoeff[k] = c.cosine;
    s->sineCoeff[0] = 0.01;  // another harmonic that the edit must not touch
    // x 28 is the leftmost column of the band for k 2, two columns before its bar starts.
    handleSpectrumCanvasEvent(*s, leftDown(kSpectrumCanvas, 28, c.y));
    EXPECT_EQ(s->selectedHarmonic, k) << c.what;
    EXPECT_NEAR(s->sineCoeff[k], c.sineAfter, 1e-12) << c.what;
    EXPECT_NEAR(s->cosineCoeff[k], c.cosineAfter, 1e-12) << c.what;
    EXPECT_DOUBLE_EQ(s->harmonicAmp[k], c.amplitudeAfter) << c.what;
    EXPECT_EQ(s->sineCoeff[0], 0.01) << c.what;
    // The table follows at once (harmonic 1 is a sine: 0 at x 0; scaled down if above 1).
    EXPECT_NEAR(s->waveTable[0], c.cosineAfter * s->normalizeGain, 1e-12) << c.what;
  }
}

TEST_F(SpectrumTest, PureCosineHasAPositiveZeroSine) {
  enterRenderedMode();
  handleSpectrumCanvasEvent(*s, leftDown(kSpectrumCanvas, 16, 30));
  EXPECT_EQ(s->cosineCoeff[0], 0.8);
  // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign bit has to be tested separately.
  EXPECT_FALSE(std::signbit(s->sineCoeff[0]));
}

TEST_F(SpectrumTest, EditRedrawsOnlyTheEditedBarUpToThePointer) {
  enterRenderedMode();
  s->sineCoeff.fill(0.5);
  drawSpectrum(*s);  // every bar up to y 75
  const int x = barColumn(2);
  // x + 3 is column 33, the last of this band, yet the bar must still be drawn in its own columns
  // 30 and 31.
  handleSpectrumCanvasEvent(*s, leftDown(kSpectrumCanvas, x + 3, 30));
  for (int column : {x, x + 1}) {
    EXPECT_EQ(spectrumPixel(column, 30), kCyan);
    EXPECT_EQ(spectrumPixel(column, 29), kBlack);
    EXPECT_EQ(spectrumPixel(column, 150), kCyan);
  }
  EXPECT_EQ(spectrumPixel(barColumn(1), 75), kCyan);  // neighbours untouched
  EXPECT_EQ(spectrumPixel(barColumn(1), 74), kBlack);
  EXPECT_EQ(spectrumPixel(barColumn(3), 75), kCyan);
  EXPECT_EQ(spectrumPixel(x + 2, 100), kBlack);  // gap between bars
}

TEST_F(SpectrumTest, DragAlongABarFollowsThePointer) {
  enterRenderedMode();
  handleSpectrumCanvasEvent(*s, leftDown(kSpectrumCanvas, 16, 100));
  // Column 17 is in the same band as 16, so the drag keeps editing harmonic index 0: (150 - 120) /
  // 150 = 0.2.
  handleSpectrumCanvasEvent(*s, leftDrag(kSpectrumCanvas, 17, 120));
  EXPECT_DOUBLE_EQ(s->harmonicAmp[0], 0.2);
  EXPECT_EQ(spectrumPixel(16, 120), kCyan);
  EXPECT_EQ(spectrumPixel(16, 110), kBlack);  // the higher bar of the press is gone
}

TEST_F(SpectrumTest, LogEditBelowTheFloorShowsThePointerThenTheStub) {
  enterRenderedMode();
  setLog(true);
  s->sineCoeff[0] = 0.3;
  s->cosineCoeff[0] = 0.4;
  // Row 140 is below the last log row that keeps a value, so the amplitude becomes zero while the
  // bar is still drawn up to the pointer.
  handleSpectrumCanvasEvent(*s, leftDown(kSpectrumCanvas, 15, 140));
  EXPECT_EQ(s->harmonicAmp[0], 0.0);
  EXPECT_EQ(spectrumPixel(16, 140), kCyan);
  EXPECT_EQ(spectrumPixel(16, 139), kBlack);

  setLog(false);
  // The redraw works from the stored amplitude instead of the pointer row, so zero now shows as a
  // dot at 150 in linear scale and as the stub from 131 in log scale.
  handleLogToggle(*s);
  EXPECT_EQ(spectrumPixel(16, 150), kCyan);
  EXPECT_EQ(spectrumPixel(16, 149), kBlack);
  setLog(true);
  handleLogToggle(*s);
  EXPECT_EQ(spectrumPixel(16, 131), kCyan);
  EXPECT_EQ(spectrumPixel(17, 131), kCyan);
  EXPECT_EQ(spectrumPixel(16, 130), kBlack);
  EXPECT_EQ(s->harmonicAmp[0], 0.0);
}

TEST_F(SpectrumTest, GesturesThatEditNothing) {
  struct Case {
    const char* what;
    EditorMode mode;
    gui::Event event;
  };
  constexpr EditorMode kRendered = EditorMode::Rendered;
  const Case cases[] = {
      {"between two bars", kRendered, leftDown(kSpectrumCanvas, 20, 30)},
      {"left of the first band", kRendered, leftDown(kSpectrumCanvas, 13, 30)},
      {"right of the last band", kRendered, leftDown(kSpectrumCanvas, 237, 30)},
      {"move without the left button", kRendered, hover(kSpectrumCanvas, 16, 30)},
      {"left button up", kRendered, leftUp(kSpectrumCanvas, 16, 30)},
      {"drawing mode", EditorMode::Drawing, leftDown(kSpectrumCanvas, 16, 30)},
  };
  for (const auto& c : cases) {
    build(EditorWidgets{});
    s->editorMode = c.mode;
    // These values disagree on purpose: the coefficient has no matching amplitude or table. Any
    // recomputation, even one that left the coefficient alone, would show up in harmonicAmp[0] or
    // waveTable[5].
    s->sineCoeff[0] = 0.3;
    s->waveTable[5] = 0.25;
    const auto before = canvasPixels(kSpectrumCanvas);
    handleSpectrumCanvasEvent(*s, c.event);
    EXPECT_EQ(s->sineCoeff[0], 0.3) << c.what;
    EXPECT_EQ(s->harmonicAmp[0], 0.0) << c.what;
    EXPECT_EQ(s->waveTable[5], 0.25) << c.what;
    EXPECT_EQ(canvasPixels(kSpectrumCanvas), before) << c.what;
    EXPECT_FALSE(s->pickupPending) << c.what;
  }
  build(EditorWidgets{});
  s->editorMode = EditorMode::Rendered;
  handleSpectrumCanvasEvent(*s, leftDown(kSpectrumCanvas, 20, 30));
  EXPECT_EQ(s->selectedHarmonic, -1);
}

TEST_F(SpectrumTest, RightClickArmsPickUpOnlyWhenRendered) {
  handleSpectrumCanvasEvent(*s, rightDown(kSpectrumCanvas, 100, 100));
  EXPECT_FALSE(s->pickupPending);
  s->editorMode = EditorMode::Rendered;  // no point was ever drawn
  ASSERT_TRUE(s->drawnPoints.empty());
  handleSpectrumCanvasEvent(*s, rightDown(kSpectrumCanvas, 100, 100));
  EXPECT_TRUE(s->pickupPending);
  // x 100 lies in the band of index 12 (98 to 103), so this shows that the right button does not
  // edit the bar under it.
  EXPECT_EQ(s->sineCoeff[12], 0.0);
}

TEST_F(SpectrumTest, DrawSpectrumComputesAmplitudesAndDrawsBars) {
  s->sineCoeff[0] = 0.3;
  s->cosineCoeff[0] = 0.4;
  // The negative sign must not matter: the amplitude is the root of the summed squares, here 1,
  // which puts the top at row 0 of columns 233 and 234.
  s->cosineCoeff[31] = -1.0;
  s->harmonicAmp[5] = 0.9;  // recomputed from its coefficients (0)
  drawSpectrum(*s);
  EXPECT_DOUBLE_EQ(s->harmonicAmp[0], 0.5);
  EXPECT_EQ(s->harmonicAmp[31], 1.0);
  EXPECT_EQ(s->harmonicAmp[5], 0.0);
  EXPECT_EQ(spectrumPixel(16, 75), kCyan);
  EXPECT_EQ(spectrumPixel(17, 75), kCyan);
  EXPECT_EQ(spectrumPixel(16, 74), kBlack);
  EXPECT_EQ(spectrumPixel(18, 150), kBlack);
  EXPECT_EQ(spectrumPixel(233, 0), kCyan);
  EXPECT_EQ(spectrumPixel(234, 0), kCyan);
  EXPECT_EQ(spectrumPixel(barColumn(5), 150), kCyan);  // zero amplitude: one dot
  EXPECT_EQ(spectrumPixel(barColumn(5), 149), kBlack);

  setLog(true);
  drawSpectrum(*s);
  EXPECT_EQ(spectrumPixel(16, 18), kCyan);  // 0.5 is -6 dB
  EXPECT_EQ(spectrumPixel(16, 17), kBlack);
  EXPECT_EQ(spectrumPixel(barColumn(5), 131), kCyan);
  EXPECT_EQ(spectrumPixel(barColumn(5), 130), kBlack);
}

TEST_F(SpectrumTest, DrawSpectrumWithoutACanvasStillComputesAmplitudes) {
  // Amplitudes must not depend on there being somewhere to draw: coefficients 3 and 4 still have
  // to give 5.
  build(EditorWidgets{.spectrumCanvas = false});
  s->sineCoeff[3] = 3.0;
  s->cosineCoeff[3] = 4.0;
  drawSpectrum(*s);
  EXPECT_EQ(s->harmonicAmp[3], 5.0);
}

TEST_F(SpectrumTest, LogToggleRedrawsTheStoredAmplitudes) {
  s->harmonicAmp[0] = 0.5;
  // A recomputed amplitude would be 1.0 and put the top at row 0 in both scales, instead of 18 in
  // log and 75 in linear.
  s->sineCoeff[0] = 1.0;  // not looked at: the toggle does not recompute
  s->editorMode = EditorMode::Drawing;      // nor looks at the mode
  setLog(true);
  handleLogToggle(*s);
  EXPECT_EQ(s->harmonicAmp[0], 0.5);
  EXPECT_EQ(spectrumPixel(16, 18), kCyan);
  EXPECT_EQ(spectrumPixel(16, 17), kBlack);
  setLog(false);
  handleLogToggle(*s);
  EXPECT_EQ(spectrumPixel(16, 75), kCyan);
  EXPECT_EQ(spectrumPixel(16, 74), kBlack);
  // The log bar reached row 18, so a black pixel here proves that the old bar was erased before
  // the shorter one was drawn.
  EXPECT_EQ(spectrumPixel(16, 18), kBlack);
}

TEST_F(SpectrumTest, ThumbnailIgnoresTheLogCheckBox) {
  s->harmonicAmp[0] = 0.5;
  // 0.6 gives 150 - 162 = -12, above the image, so the bar is cut off at row 0. Amplitude 0.5
  // gives row 15, and would give 18 if the log scale were used.
  s->harmonicAmp[1] = 0.6;
  for (bool log : {false, true}) {
    setLog(log);
    drawSpectrumThumbnail(*s);
    EXPECT_EQ(gui::imagePixel(kThumbnailImage, 16, 15), kCyan) << log;
    EXPECT_EQ(gui::imagePixel(kThumbnailImage, 17, 15), kCyan) << log;
    EXPECT_EQ(gui::imagePixel(kThumbnailImage, 16, 14), kBlack) << log;
    EXPECT_EQ(gui::imagePixel(kThumbnailImage, 23, 0), kCyan) << log;  // full height
    EXPECT_EQ(gui::imagePixel(kThumbnailImage, 30, 150), kCyan) << log;  // zero: one dot
    EXPECT_EQ(gui::imagePixel(kThumbnailImage, 30, 149), kBlack) << log;
  }
}

}  // namespace
