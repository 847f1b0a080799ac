// SPDX-License-Identifier: GPL-3.0-or-later
// Waveform canvas: point capture, "render" (first capture of a column wins,
// x ascending, lead-in and tail rules, analysis chain), raw editing of the
// table, "clear" and the right-click pick-up. Handlers run on offscreen widgets
// and are checked through the state record and the canvas pixels.
#include "editor/waveform_canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "editor/analysis.h"
#include "editor/harmonic_spectrum.h"
#include "editor_fixture.h"

namespace {

using namespace editor_test;
using namespace test_events;

// Canvas pixel position: x picks the table column, and y grows downward, so a smaller y means a
// higher value.
struct Point { int x, y; };

class WaveCanvasTest : public EditorFixture {
 protected:
  // Plays one mouse gesture: a press at the first point, drags through the others, then a release
  // at the last. The list must not be empty, because points.back() has no value then. It captures
  // points while the editor is in drawing mode; after a render the same events would edit the
  // table instead.
  void sketch(const std::vector<Point>& points) {
    for (size_t i = 0; i < points.size(); ++i) {
      const auto& p = points[i];
      handleWaveCanvasEvent(*s, i == 0 ? leftDown(kWaveCanvas, p.x, p.y) : leftDrag(kWaveCanvas, p.x, p.y));
    }
    handleWaveCanvasEvent(*s, leftUp(kWaveCanvas, points.back().x, points.back().y));
  }
  uint32_t wavePixel(int x, int y) { return gui::canvasPixel(kWaveCanvas, x, y); }
  // The sketch as "render" draws it before the resynthesis draws over it.
  void redrawRenderedSketch() {
    // A failed ASSERT leaves this helper but not the test that called it, so the caller goes on to
    // its pixel checks. Drawing has to be stopped again before anything else draws.
    ASSERT_TRUE(gui::startDrawingCanvas(kWaveCanvas));
    drawRenderedSketch(*s);
    gui::stopDrawing();
  }
};

TEST_F(WaveCanvasTest, LeftButtonCapturesBlueDotsAndPointStrings) {
  handleWaveCanvasEvent(*s, hover(kWaveCanvas, 5, 5));
  EXPECT_TRUE(s->drawnPoints.empty());
  handleWaveCanvasEvent(*s, leftDown(kWaveCanvas, 37, 120));
  EXPECT_EQ(s->drawnPoints, std::vector<std::string>{"37;120"});
  EXPECT_EQ(wavePixel(37, 120), kBlue);
  EXPECT_EQ(wavePixel(36, 120), kBlue);  // radius 1
  EXPECT_EQ(wavePixel(37, 121), kBlue);
  // The diagonal neighbour lies about 1.41 pixels from the centre, outside the radius of 1, so the
  // dot is a plus sign of five pixels.
  EXPECT_EQ(wavePixel(38, 121), kBlack);
  handleWaveCanvasEvent(*s, leftDrag(kWaveCanvas, 0, 75));
  handleWaveCanvasEvent(*s, leftDrag(kWaveCanvas, 0, 75));    // a repeated position still counts
  handleWaveCanvasEvent(*s, hover(kWaveCanvas, 90, 90));      // no button: nothing
  handleWaveCanvasEvent(*s, leftUp(kWaveCanvas, 256, 150));   // release: nothing
  handleWaveCanvasEvent(*s, widgetEvent(kWaveCanvas, gui::EventType::LeftDoubleClick, 80, 80, 1));
  // No leftDown comes between the release and this drag, and it is still captured as "256;0".
  // Column 256 is the last one, so the right edge can be drawn on.
  handleWaveCanvasEvent(*s, leftDrag(kWaveCanvas, 256, 0));
  EXPECT_EQ(s->drawnPoints, (std::vector<std::string>{"37;120", "0;75", "0;75", "256;0"}));
  EXPECT_EQ(wavePixel(256, 0), kBlue);
  EXPECT_EQ(wavePixel(90, 90), kBlack);
  EXPECT_EQ(s->editorMode, EditorMode::Drawing);
}

TEST_F(WaveCanvasTest, NothingIsRecordedWhenTheCanvasCannotBeDrawn) {
  build(EditorWidgets{.waveCanvas = false});
  handleWaveCanvasEvent(*s, leftDown(kWaveCanvas, 37, 120));
  EXPECT_TRUE(s->drawnPoints.empty());
}

// One gesture and what "render" must make of it: the point strings that remain, and the same
// points as numbers in the parallel lists breakX and breakY.
struct RenderCase {
  const char* what;
  std::vector<Point> captured;
  std::vector<std::string> pointsAfter;
  std::vector<double> breakX, breakY;
};

// In the interleaved case (50, 10) and (20, 5) claim their columns, the later (50, 20) and (20, 7)
// are dropped, and sorting gives 20, 50, 100. Sorting the strings themselves would put "100;1"
// before "20;3" and "9;2", which the third case rules out.
TEST_F(WaveCanvasTest, RenderKeepsTheFirstCaptureOfAColumnAndSortsByX) {
  const RenderCase cases[] = {
      {"three captures in one column", {{50, 10}, {50, 20}, {50, 30}}, {"50;10"}, {50}, {10}},
      {"interleaved duplicates",
       {{50, 10}, {20, 5}, {50, 20}, {20, 7}, {100, 3}},
       {"20;5", "50;10", "100;3"},
       {20, 50, 100},
       {5, 10, 3}},
      {"integer order, not text order", {{100, 1}, {9, 2}, {20, 3}}, {"9;2", "20;3", "100;1"}, {9, 20, 100}, {2, 3, 1}},
      {"edges", {{256, 150}, {0, 0}}, {"0;0", "256;150"}, {0, 256}, {0, 150}},
  };
  for (const auto& c : cases) {
    // Each case needs a fresh editor: the previous one ended in rendered mode, where a sketch
    // captures no points.
    build(EditorWidgets{});
    sketch(c.captured);
    handleRenderButton(*s);
    EXPECT_EQ(s->drawnPoints, c.pointsAfter) << c.what;
    EXPECT_EQ(s->breakX, c.breakX) << c.what;
    EXPECT_EQ(s->breakY, c.breakY) << c.what;
  }
}

TEST_F(WaveCanvasTest, RenderSwitchesModesAndRunsTheAnalysisChain) {
  // One point at the top centre gives straight lines from (0, 75) up to (128, 0) and down to (256,
  // 75). As values that is a triangle from 0 to 1 and back, with mean 0.5.
  sketch({{128, 0}});
  ASSERT_TRUE(gui::widgetEnabled(kRenderButton));
  ASSERT_FALSE(gui::widgetEnabled(kLogCheckBox));
  handleRenderButton(*s);
  EXPECT_EQ(s->editorMode, EditorMode::Rendered);
  EXPECT_FALSE(gui::widgetEnabled(kRenderButton));
  EXPECT_TRUE(gui::widgetEnabled(kLogCheckBox));
  // The triangle: analysed, resynthesised with DC, amplitudes for the bars.
  EXPECT_EQ(s->dcOffset, 0.5);
  // The tip falls short of 1 because the resynthesis stops at harmonic 32; the missing higher odd
  // harmonics would add the last 0.0063.
  EXPECT_NEAR(s->waveTable[128], 0.99366, 5e-6);
  // The fundamental of a triangle from 0 to 1 has the amplitude 4 / pi^2 = 0.4052847.
  EXPECT_NEAR(s->harmonicAmp[0], 0.4052847, 5e-8);
  // The canvas ends showing the resynthesised table over the grid.
  for (int x = 0; x < kTableSize; ++x) {
    EXPECT_EQ(wavePixel(x, valueToCanvasY(s->waveTable[x])), kCyan) << x;
  }
  // The grid line at x 128 still shows away from the curve, while column 10 has no grid line and
  // stays black.
  EXPECT_EQ(wavePixel(128, 140), kRed);
  EXPECT_EQ(wavePixel(10, 140), kBlack);
  // And the spectrum its bars: harmonic 1 at 150 - 60.8 rounds to 89.
  EXPECT_EQ(gui::canvasPixel(kSpectrumCanvas, 16, 89), kCyan);
  // The bar is 0.4052847 * 150 = 60.8 pixels high, so row 88 is the first one above its top.
  EXPECT_EQ(gui::canvasPixel(kSpectrumCanvas, 16, 88), kBlack);
}

TEST_F(WaveCanvasTest, RenderWithoutPointsDoesNothing) {
  // Marker values that a render would overwrite. They survive only if the handler returns before
  // it rebuilds the breakpoints or runs the analysis.
  s->breakX = {7};
  s->sineCoeff[0] = 0.25;
  const auto before = canvasPixels(kWaveCanvas);
  handleRenderButton(*s);
  EXPECT_EQ(s->editorMode, EditorMode::Drawing);
  EXPECT_TRUE(gui::widgetEnabled(kRenderButton));
  EXPECT_FALSE(gui::widgetEnabled(kLogCheckBox));
  EXPECT_EQ(s->breakX, std::vector<double>{7});
  EXPECT_EQ(s->sineCoeff[0], 0.25);
  EXPECT_EQ(canvasPixels(kWaveCanvas), before);
}

// A sketch with pixels its line must cover and pixels it must miss. The second list tells a flat
// edge from a ramp.
struct EdgeCase {
  const char* what;
  std::vector<Point> points;
  std::vector<Point> cyan, notCyan;
};

// Lead-in flat for a first point at x 0..3, a ramp from (0, 75) from x 4; tail
// flat for a last point at x 252..256, a ramp to (256, 75) up to x 251.
TEST_F(WaveCanvasTest, LeadInAndTailOfTheRenderedSketch) {
  const EdgeCase cases[] = {
      {"single point (100, 40)", {{100, 40}}, {{0, 75}, {100, 40}, {256, 75}}, {{0, 40}, {256, 40}}},
      {"single point (2, 30)", {{2, 30}}, {{0, 30}, {1, 30}, {2, 30}, {256, 75}}, {{0, 75}}},
      {"first point at x 3: flat lead-in", {{3, 30}, {128, 30}}, {{0, 30}, {3, 30}}, {{0, 75}, {1, 74}}},
      {"first point at x 4: ramp from the centre line", {{4, 30}, {128, 30}}, {{0, 75}, {4, 30}}, {{0, 30}, {1, 30}}},
      {"last point at x 252: flat tail", {{128, 30}, {252, 30}}, {{252, 30}, {256, 30}}, {{256, 75}, {255, 74}}},
      {"last point at x 251: ramp to the centre line", {{128, 30}, {251, 30}}, {{251, 30}, {256, 75}}, {{256, 30}, {255, 30}}},
  };
  for (const auto& c : cases) {
    build(EditorWidgets{});
    sketch(c.points);
    handleRenderButton(*s);
    // After the render the canvas shows the resynthesised table, which need not pass through the
    // sketched corners, so the sketch is drawn again before its pixels are read.
    redrawRenderedSketch();
    for (const auto& p : c.cyan) EXPECT_EQ(wavePixel(p.x, p.y), kCyan) << c.what << " at " << p.x << "," << p.y;
    for (const auto& p : c.notCyan) EXPECT_NE(wavePixel(p.x, p.y), kCyan) << c.what << " at " << p.x << "," << p.y;
    // The curve the analysis reads is the line drawn: at both edges too.
    const double leftY = interpolateBreakpoints(*s, 0), rightY = interpolateBreakpoints(*s, 256);
    // For the sketch (2, 30) the flat lead-in puts the curve on row 30 at x 0, and the ramp brings
    // it to row 75 at x 256.
    EXPECT_EQ(wavePixel(0, roundToPixel(leftY)), kCyan) << c.what;
    EXPECT_EQ(wavePixel(256, roundToPixel(rightY)), kCyan) << c.what;
  }
}

TEST_F(WaveCanvasTest, SketchDrawnRightToLeftRendersTheSame) {
  // The columns are all different. With a repeated x the two directions would keep different
  // captures, since the first one wins, and the results could not match.
  const std::vector<Point> leftToRight = {{10, 100}, {60, 20}, {61, 25}, {130, 140}, {200, 60}, {255, 70}};
  std::vector<Point> rightToLeft(leftToRight.rbegin(), leftToRight.rend());

  sketch(leftToRight);
  handleRenderButton(*s);
  // These are copies, taken before build() sets up the editor again for the second run.
  const auto points = s->drawnPoints;
  const auto table = s->waveTable;
  const auto sine = s->sineCoeff, cosine = s->cosineCoeff;
  const double dc = s->dcOffset;
  const auto wave = canvasPixels(kWaveCanvas), spectrum = canvasPixels(kSpectrumCanvas);

  build(EditorWidgets{});
  sketch(rightToLeft);
  handleRenderButton(*s);
  EXPECT_EQ(s->drawnPoints, points);
  // Exact comparison of doubles is justified here: once sorted, both sketches give the same
  // breakpoints, so the same arithmetic runs on them.
  EXPECT_EQ(s->waveTable, table);
  EXPECT_EQ(s->sineCoeff, sine);
  EXPECT_EQ(s->cosineCoeff, cosine);
  EXPECT_EQ(s->dcOffset, dc);
  EXPECT_EQ(canvasPixels(kWaveCanvas), wave);
  EXPECT_EQ(canvasPixels(kSpectrumCanvas), spectrum);
}

// Starts each test in rendered mode with two captured points, so that left-button events write to
// waveTable instead of capturing.
class RawEditTest : public WaveCanvasTest {
 protected:
  void SetUp() override {
    WaveCanvasTest::SetUp();
    sketch({{64, 40}, {192, 110}});
    handleRenderButton(*s);
  }
};

TEST_F(RawEditTest, ClickWritesTheColumnUnderThePointer) {
  struct Case { int y; double value; int row; };
  // A row becomes the value (75 - y) / 75: row 0 gives 1, row 75 gives 0, row 150 gives -1, and
  // row 30 gives 45 / 75 = 0.6.
  const Case cases[] = {{0, 1.0, 0}, {150, -1.0, 150}, {75, 0.0, 75}, {30, 0.6, 30}};
  for (const auto& c : cases) {
    // No release is sent between the cases, because it would replace the written value by the
    // resynthesis before it is checked.
    handleWaveCanvasEvent(*s, leftDown(kWaveCanvas, 10, c.y));
    EXPECT_EQ(s->waveTable[10], c.value) << "y " << c.y;
    EXPECT_EQ(wavePixel(10, c.row), kCyan) << "y " << c.y;
    // Analysis and spectrum follow the raw table at once.
    auto expected = std::make_unique<AppState>();
    initAppState(*expected);
    expected->waveTable = s->waveTable;
    // The reference state shares nothing but the table, so equal coefficients show that the click
    // analysed the edited table and not the old breakpoints.
    analyzeHarmonics(*expected, AnalysisSource::Table);
    EXPECT_EQ(s->sineCoeff, expected->sineCoeff) << "y " << c.y;
    EXPECT_EQ(s->cosineCoeff, expected->cosineCoeff) << "y " << c.y;
    EXPECT_EQ(s->harmonicAmp[0], std::sqrt(s->sineCoeff[0] * s->sineCoeff[0] + s->cosineCoeff[0] * s->cosineCoeff[0]));
  }
  // Both points come from the sketch in SetUp.
  EXPECT_EQ(s->drawnPoints.size(), 2u);  // no points captured in rendered mode
}

// A drag writes just the column under the pointer: going from x 10 to x 50 leaves columns 11 to 49
// as they were. The gesture is left without a release, which would rewrite the whole table.
TEST_F(RawEditTest, TwoGesturesChangeExactlyTwoEntries) {
  const auto before = s->waveTable;
  handleWaveCanvasEvent(*s, leftDown(kWaveCanvas, 10, 20));
  handleWaveCanvasEvent(*s, leftDrag(kWaveCanvas, 50, 140));
  handleWaveCanvasEvent(*s, hover(kWaveCanvas, 90, 0));  // no button: no edit
  for (int i = 0; i < kTableSize; ++i) {
    if (i == 10) EXPECT_EQ(s->waveTable[i], (75.0 - 20) / 75) << i;
    else if (i == 50) EXPECT_EQ(s->waveTable[i], (75.0 - 140) / 75) << i;
    else EXPECT_EQ(s->waveTable[i], before[i]) << i;
  }
}

TEST_F(RawEditTest, ReleaseReplacesTheTableByItsResynthesis) {
  handleWaveCanvasEvent(*s, leftDown(kWaveCanvas, 10, 0));
  ASSERT_EQ(s->waveTable[10], 1.0);
  handleWaveCanvasEvent(*s, leftUp(kWaveCanvas, 10, 0));  // pointer did not move
  // A spike one column wide needs more than 32 harmonics, so the resynthesis cannot give back the
  // raw value of 1.
  EXPECT_NE(s->waveTable[10], 1.0);
  // The same harmonics resynthesised elsewhere give the same table.
  auto expected = std::make_unique<AppState>();
  initAppState(*expected);
  // The sine and cosine coefficients and the DC offset are all the state copied over, so they
  // alone must determine the table.
  expected->sineCoeff = s->sineCoeff;
  expected->cosineCoeff = s->cosineCoeff;
  expected->dcOffset = s->dcOffset;
  resynthesize(*expected, 1);
  EXPECT_EQ(s->waveTable, expected->waveTable);
  for (int x = 0; x < kTableSize; ++x) EXPECT_EQ(wavePixel(x, valueToCanvasY(s->waveTable[x])), kCyan) << x;
}

// Unlike capture in drawing mode, which records nothing without a canvas, a raw edit changes the
// table and runs the analysis even when nothing can be drawn.
TEST_F(RawEditTest, EditStillRunsWhenTheCanvasCannotBeDrawn) {
  build(EditorWidgets{.waveCanvas = false});
  // build() discards the render done in SetUp, so the mode is set by hand.
  s->editorMode = EditorMode::Rendered;
  s->waveTable.fill(0.0);
  handleWaveCanvasEvent(*s, leftDown(kWaveCanvas, 0, 0));
  EXPECT_EQ(s->waveTable[0], 1.0);
  // The table was all zero before the click, so a DC offset other than zero can come only from
  // analysing the new entry.
  EXPECT_NE(s->dcOffset, 0.0);
}

// A position from outside the canvas cannot reach past the table.
TEST_F(RawEditTest, PositionsOutsideTheCanvasAreHeldAtItsEdges) {
  // (300, -20) is held at (256, 0), which writes 1 to the last entry. Unheld, x would index past
  // the 257 entries and y would give 95 / 75, above full scale. The drag to (-5, 400) is held at
  // (0, 150) and writes -1.
  handleWaveCanvasEvent(*s, leftDown(kWaveCanvas, 300, -20));
  EXPECT_EQ(s->waveTable[256], 1.0);
  handleWaveCanvasEvent(*s, leftDrag(kWaveCanvas, -5, 400));
  EXPECT_EQ(s->waveTable[0], -1.0);
}

TEST_F(WaveCanvasTest, RightClickArmsPickUpOnceThereArePoints) {
  handleWaveCanvasEvent(*s, rightDown(kWaveCanvas, 30, 30));
  EXPECT_FALSE(s->pickupPending);
  handleWaveCanvasEvent(*s, leftDown(kWaveCanvas, 30, 30));
  handleWaveCanvasEvent(*s, rightDown(kWaveCanvas, 30, 30));
  EXPECT_TRUE(s->pickupPending);
  EXPECT_EQ(s->drawnPoints.size(), 1u);  // the right button captures nothing
  // Reset by hand so that the next right click has to set the flag again, this time in rendered
  // mode.
  s->pickupPending = false;
  handleRenderButton(*s);
  handleWaveCanvasEvent(*s, rightDown(kWaveCanvas, 30, 30));
  EXPECT_TRUE(s->pickupPending);
}

// "Clear" empties the point list and the canvases and goes back to drawing mode, but the
// coefficients, amplitudes, table and breakpoints of the last render stay available.
TEST_F(WaveCanvasTest, ClearReturnsToDrawingAndKeepsTheHarmonics) {
  sketch({{40, 20}, {180, 120}});
  handleRenderButton(*s);
  const auto sine = s->sineCoeff, cosine = s->cosineCoeff, amp = s->harmonicAmp;
  const auto table = s->waveTable;
  const auto bx = s->breakX, by = s->breakY;
  const double dc = s->dcOffset;
  handleClearButton(*s);
  EXPECT_EQ(s->editorMode, EditorMode::Drawing);
  EXPECT_TRUE(s->drawnPoints.empty());
  EXPECT_TRUE(gui::widgetEnabled(kRenderButton));
  EXPECT_FALSE(gui::widgetEnabled(kLogCheckBox));
  EXPECT_EQ(s->sineCoeff, sine);
  EXPECT_EQ(s->cosineCoeff, cosine);
  EXPECT_EQ(s->harmonicAmp, amp);
  EXPECT_EQ(s->dcOffset, dc);
  EXPECT_EQ(s->waveTable, table);
  EXPECT_EQ(s->breakX, bx);
  EXPECT_EQ(s->breakY, by);
  // Waveform canvas back to the bare grid, spectrum canvas black.
  for (int y = 0; y < kCanvasHeight; ++y) {
    for (int x = 0; x < kCanvasWidth; ++x) {
      const bool grid = x == 64 || x == 128 || x == 192 || y == 75;
      // ASSERT stops at the first wrong pixel instead of reporting one failure for each pixel of
      // the canvas.
      ASSERT_EQ(wavePixel(x, y), grid ? kRed : kBlack) << x << "," << y;
      ASSERT_EQ(gui::canvasPixel(kSpectrumCanvas, x, y), kBlack) << x << "," << y;
    }
  }
  // Drawing works again, and Log (if keyframes kept it enabled) redraws the kept amplitudes.
  handleWaveCanvasEvent(*s, leftDown(kWaveCanvas, 5, 5));
  EXPECT_EQ(s->drawnPoints, std::vector<std::string>{"5;5"});
  // Calling the handler directly gets past the disabled check box. The bar must reappear from the
  // kept harmonicAmp, since no new render has run.
  handleLogToggle(*s);
  EXPECT_EQ(gui::canvasPixel(kSpectrumCanvas, 16, linearBarTop(amp[0])), kCyan);
}

TEST_F(WaveCanvasTest, ClearLeavesLogEnabledWhileKeyframesExist) {
  sketch({{40, 20}});
  handleRenderButton(*s);
  gui::setCheckBoxChecked(kLogCheckBox, true);
  s->keyframes[1] = HarmonicSet{};  // one slot stored
  // The count is in harmonics, not slots: one stored slot counts as kHarmonicCount.
  s->keyframeCount = kHarmonicCount;
  handleClearButton(*s);
  EXPECT_TRUE(gui::widgetEnabled(kLogCheckBox));
  s->keyframes[1].reset();
  s->keyframeCount = 0;
  // The editor is already in drawing mode here, so this second clear shows that the check box
  // state is worked out anew on each call.
  handleClearButton(*s);
  EXPECT_FALSE(gui::widgetEnabled(kLogCheckBox));
  EXPECT_TRUE(gui::checkBoxChecked(kLogCheckBox));  // disabled, tick kept
}

TEST_F(WaveCanvasTest, ClearKeepsThePointsWhenTheCanvasCannotBeDrawn) {
  build(EditorWidgets{.waveCanvas = false});
  // Points and mode are set directly, because without a canvas a press would capture nothing.
  s->drawnPoints = {"1;2"};
  s->editorMode = EditorMode::Rendered;
  handleClearButton(*s);
  // The mode and the button change even though the canvas cannot be wiped; only the emptying of
  // the point list depends on the canvas.
  EXPECT_EQ(s->editorMode, EditorMode::Drawing);
  EXPECT_EQ(s->drawnPoints, std::vector<std::string>{"1;2"});
  EXPECT_TRUE(gui::widgetEnabled(kRenderButton));
}

}  // namespace
