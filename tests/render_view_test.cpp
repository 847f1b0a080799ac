// SPDX-License-Identifier: GPL-3.0-or-later
// The morph render view: the spacing search and the clipboard table of the
// worked examples, one stored slot, no slot, and the cycles' pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "editor/window_morph.h"
#include "engine/voice.h"
#include "morph/render_view.h"
#include "morph/schedule.h"
#include "morph_fixture.h"

namespace {

using morph_test::Partial;

class RenderView : public morph_test::MorphFixture {
 protected:
  void setResolution(int value) {
    gui::setSliderPosition(kResolutionSlider, value);
    handleResolutionSlider(s);
  }
  int cyanRowsInColumn(int x) const {
    int rows = 0;
    for (int y = 0; y < kCanvasHeight; ++y) rows += gui::canvasPixel(kRenderCanvas, x, y) == kCyan;
    return rows;
  }
};

std::string lines(std::initializer_list<const char*> texts) {
  std::string out;
  for (const char* t : texts) out += std::string(t) + "\r";
  return out;
}

TEST_F(RenderView, WorkedExamplesOfTwoSlotsAtTheStartPositions) {
  storeInto(1, {{1, 0.0, 0.8}});
  storeInto(2, {{2, 0.5, 0.0}});
  ASSERT_EQ(s.keySampleOffset, (std::vector<double>{0, 22880}));
  EXPECT_EQ(s.renderStep, 9);  // 53 - 43, lowered once by the search
  EXPECT_EQ(gui::clipboardText(),
            lines({"0;22880", "16344;22880", "32688;22880", "49032;22880", "65376;22880", "81720;22880",
                   "98064;22880", "114408;22880", "130752;22880", "147096;22880", "163440;22880", "179784;22880",
                   "196128;22880", "212472;22880", "228816;22880"}));

  setResolution(3);
  EXPECT_EQ(s.renderStep, 41);
  EXPECT_EQ(gui::clipboardText(), lines({"0;22880", "372239;22880", "744478;22880", "1116717;22880"}));
  // Each cycle where its own offset puts it: every one of its 129 points is
  // drawn at its own column, at the row of the morph value of its position.
  // Cycle k shows position k * 9079 (22880 / (126 / 50), rounded; the table's
  // first numbers are l times that).
  const MorphView view = morphViewOfState(s);
  for (int k = 0; k < 4; ++k) {
    const int l = 41 * k;
    for (int i = 0; i <= 128; ++i) {
      const double v = morphValue(view, k * 9079, i / 128.0);
      const double row = std::nearbyint(std::nearbyint(-20 * v - 0.8 * l) + 140 - (128 - i) * 0.1953125);
      ASSERT_EQ(gui::canvasPixel(kRenderCanvas, l + i, static_cast<int>(row)), kCyan)
          << "cycle " << l << ", point " << i;
    }
  }
  // Nothing to the right of the last cycle's end at 123 + 128.
  for (int x = 252; x < kCanvasWidth; ++x) EXPECT_EQ(cyanRowsInColumn(x), 0) << x;
}

TEST_F(RenderView, EveryResolutionDrawsBelowTheSliderStepAndStaysInTheCanvas) {
  storeInto(1, {{1, 0.0, 1.0}});
  storeInto(2, {{3, 1.0, 0.0}});
  s.timelinePoints[2].x = 105;  // the farthest second key
  rebuildSchedule(s);
  for (int resolution = 3; resolution <= 50; ++resolution) {
    SCOPED_TRACE(resolution);
    setResolution(resolution);
    EXPECT_LT(s.renderStep, 53 - resolution);
    EXPECT_GE(s.renderStep, 2);
    EXPECT_EQ(cyanRowsInColumn(255), 0);
    EXPECT_EQ(cyanRowsInColumn(256), 0);
  }
}

TEST_F(RenderView, OneSlotDrawsTheSameCycleWithZeroPositions) {
  storeInto(4, {{1, 0.0, 1.0}});
  EXPECT_EQ(s.renderStep, 10);  // no search without a second key
  std::string expected;
  for (int l = 0; l <= 126; l += 10) expected += "0;0\r";
  EXPECT_EQ(gui::clipboardText(), expected);
  // A cosine of amplitude 1: +1 at the first cycle's left end lands at y 95,
  // and at its right end (phase 1) at y 120 on the resting line's 140.
  EXPECT_EQ(gui::canvasPixel(kRenderCanvas, 0, 95), kCyan);
  EXPECT_EQ(gui::canvasPixel(kRenderCanvas, 0, 94), kBlack);
  EXPECT_EQ(gui::canvasPixel(kRenderCanvas, 128, 120), kCyan);
  // The second cycle, 10 pixels on, is raised by 8.
  EXPECT_EQ(gui::canvasPixel(kRenderCanvas, 10, 87), kCyan);

  storeInto(4, {{1, 0.0, -1.0}});  // -1 lands at y 135
  EXPECT_EQ(gui::canvasPixel(kRenderCanvas, 0, 135), kCyan);
  EXPECT_EQ(gui::canvasPixel(kRenderCanvas, 0, 95), kBlack);
}

TEST_F(RenderView, WithoutASlotTheSliderOnlySetsTheStep) {
  gui::setClipboardText("untouched");
  setResolution(20);
  EXPECT_EQ(s.renderStep, 33);
  EXPECT_EQ(gui::clipboardText(), "untouched");
  for (int x = 0; x < kCanvasWidth; ++x) ASSERT_EQ(cyanRowsInColumn(x), 0);
}

// The cycles are the voice's own morph values, evaluated point by point.
TEST_F(RenderView, CyclesAreTheVoicesMorphValues) {
  storeInto(1, {{1, 0.3, 0.4}, {2, 0.0, 0.2}, {7, 0.1, -0.05}});
  storeInto(3, {{1, 0.0, 0.1}, {5, 0.6, 0.0}, {32, 0.02, 0.01}});
  storeInto(6, {{2, 0.5, 0.5}});
  setResolution(50);
  const MorphView view = morphViewOfState(s);
  const int step = s.renderStep;
  const int64_t stepSamples = std::llround(s.keySampleOffset.back() / (126.0 / (53 - 50)));
  const int lastL = (126 / step) * step;
  for (int i = 0; i <= 128; ++i) {
    const double v = morphValue(view, static_cast<int32_t>(lastL / step * stepSamples), i / 128.0);
    const double expected = std::nearbyint(std::nearbyint(-20 * v - 0.8 * lastL) + 140 - (128 - i) * 0.1953125);
    EXPECT_EQ(s.renderLine[i], expected) << i;
  }
}

}  // namespace
