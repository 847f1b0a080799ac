// SPDX-License-Identifier: GPL-3.0-or-later
// The morph render view. GUI thread only.
//
// Each cycle l (pixel offset 0, renderStep, 2 renderStep, ... up to 126) shows
// 129 morph values of one position, drawn 128 pixels wide from x = l on a
// resting line that slopes from y 115 to y 140, raised 0.8 pixel per pixel of
// offset. The spacing search lowers renderStep until the last cycle lies past
// 92 % of the last key: with Resolution 43 and keys at 0 and 22880 samples,
// stepSamples = round(22880 / 12.6) = 1816, 12 cycles after the first reach
// 0.952 of the way at renderStep 10, so 15 cycles are drawn at renderStep 9,
// and the table reads "0;22880\r16344;22880\r...228816;22880\r".
#include "morph/render_view.h"

#include <array>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <string>

#include "core/state.h"
#include "core/text_fields.h"
#include "editor/canvas_geometry.h"
#include "editor/window_morph.h"
#include "engine/voice.h"
#include "platform/gui.h"

namespace {

constexpr int kLastCycleOffset = 126;      // cycles start at l = 0 .. 126 pixels
constexpr int kCyclePoints = 129;          // i = 0..128, one pixel apart
constexpr double kCycleWidth = 128.0;      // phase i / 128
constexpr double kCoverageWanted = 0.92;   // the last cycle lies past 92 % of the last key
constexpr double kRestingBottom = 140.0;   // resting line at the cycle's right end
constexpr double kRestingSlope = 0.1953125;  // 25/128: from y 115 at the left end to y 140
constexpr double kPixelsPerUnit = 20.0;    // +1 goes up 20 pixels
constexpr double kRisePerPixel = 0.8;      // each later cycle is raised by 0.8 per pixel of offset

// sin and cos of (h + 1) * kTwoPi * (i / 128) for every point of a cycle: every
// cycle is taken at the same 129 phases, so they are computed once.
struct CyclePhases {
  double sines[kCyclePoints][kHarmonicCount];
  double cosines[kCyclePoints][kHarmonicCount];
};

const CyclePhases& cyclePhases() {
  static const CyclePhases table = [] {
    CyclePhases t{};
    for (int i = 0; i < kCyclePoints; ++i) {
      const double x = i / kCycleWidth;
      for (int h = 0; h < kHarmonicCount; ++h) {
        const double theta = (h + 1) * kTwoPi * x;
        t.sines[i][h] = std::sin(theta);
        t.cosines[i][h] = std::cos(theta);
      }
    }
    return t;
  }();
  return table;
}

}  // namespace

void resetRenderStep(AppState& s) { s.renderStep = kRenderStepBase - gui::sliderPosition(kResolutionSlider); }

void renderMorphView(AppState& s) {
  assert(s.renderStep > 0 && "renderStep is set from the Resolution slider before a rendering");
  const double lastOffset = s.keySampleOffset.back();
  const int64_t lastKeyOffset = roundToPixel(lastOffset);
  const int64_t stepSamples = roundToPixel(lastOffset / (static_cast<double>(kLastCycleOffset) / s.renderStep));
  double coverage = 0.0;
  if (lastKeyOffset > 0) {
    // The test comes before each computation, so the drawing uses one step
    // less than the one that passed. renderStep never reaches 0 with offsets
    // the timeline can make; the bound only keeps a bad input from dividing by 0.
    while (coverage <= kCoverageWanted && s.renderStep > 0) {
      const int64_t n = kLastCycleOffset / s.renderStep;
      coverage = static_cast<double>(n * stepSamples) / static_cast<double>(lastKeyOffset);
      s.renderStep -= 1;
    }
    if (coverage <= kCoverageWanted || s.renderStep <= 0) return;  // nothing fits: keep the last picture
  }

  std::string table;
  const bool drawing = gui::startDrawingCanvas(kRenderCanvas);
  if (drawing) fillCanvasBlack();
  const MorphView view = morphViewOfState(s);
  const CyclePhases& phases = cyclePhases();
  for (int l = 0; l <= kLastCycleOffset; l += s.renderStep) {
    const int k = l / s.renderStep;
    table += formatInteger(l * stepSamples);
    table += ';';
    table += formatInteger(lastKeyOffset);
    table += '\r';

    double amplitudes[kHarmonicCount];
    int rows[kCyclePoints];
    morphAmplitudes(view, static_cast<int32_t>(k * stepSamples), amplitudes);
    for (int i = 0; i < kCyclePoints; ++i) {
      const double v = harmonicSum(view, amplitudes, phases.sines[i], phases.cosines[i]);
      const double base = kRestingBottom - (kCycleWidth - i) * kRestingSlope;
      const int a = roundToPixel(-kPixelsPerUnit * v - kRisePerPixel * l);
      rows[i] = roundToPixel(a + base);
      s.renderLine[i] = rows[i];
    }
    if (drawing) {
      for (int i = 1; i < kCyclePoints; ++i) gui::drawLine(l + i - 1, rows[i - 1], l + i, rows[i], kCyan);
    }
  }
  if (drawing) gui::stopDrawing();
  gui::setClipboardText(table);
}

void handleResolutionSlider(AppState& s) {
  resetRenderStep(s);
  if (s.keyframeCount > 0) renderMorphView(s);
}
