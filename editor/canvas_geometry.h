// SPDX-License-Identifier: GPL-3.0-or-later
// The geometry that the canvases and the analysis share: one cycle across
// columns 0..256, values on rows around the centre line, the rounding of a
// double to a pixel (for the timeline and the render view too), the black
// canvas every picture starts from, and the drawing gesture. GUI thread.
// Example: value +1 is row 0, 0 the centre row 75, -1 row 150; a sketch whose
// first point lies at x 0..3 starts flat from it, one whose last point lies at
// x 252..256 ends flat, and other sketches run to the centre line at the edges.
#pragma once

#include <cmath>

namespace gui { struct Event; }

constexpr int kCentreRow = 75;            // the zero level
constexpr double kRowsPerUnit = 75.0;     // +1.0 is row 0, -1.0 row 150
constexpr int kBottomRow = 150;
constexpr int kRightEdge = 256;           // last column of the cycle
constexpr double kFlatLeadInBelow = 4.0;  // first point at x 0..3: flat lead-in
constexpr double kFlatTailAbove = 251.0;  // last point at x 252..256: flat tail

// Nearest integer, ties to even, as every double -> pixel conversion (and the
// render view's sample counts, which stay below 7 * 105 * 440 = 323400);
// values far outside any surface are clamped so the conversion stays defined.
// Inline: the morph rules use it outside the window too.
inline int roundToPixel(double value) {
  constexpr double kPixelLimit = 1 << 20;  // far outside every surface
  if (std::isnan(value)) return 0;
  if (value > kPixelLimit) value = kPixelLimit;
  if (value < -kPixelLimit) value = -kPixelLimit;
  return static_cast<int>(std::nearbyint(value));  // default rounding mode: ties to even
}
// Canvas row of a table value: y = round((1 - v) * 75); +1 is row 0, -1 row 150.
int valueToCanvasY(double value);
// Table value of a canvas row (or a height between rows): v = (75 - y) / 75.
inline double canvasYToValue(double y) { return (kCentreRow - y) / kRowsPerUnit; }

// The whole 257 x 151 of the current drawing target (a canvas, or the
// thumbnail image) black, as every canvas picture starts.
void fillCanvasBlack();
// Canvas n all black, when drawing on it can start.
void blankCanvas(int canvas);

// A left press, or a move with the left button held: what draws on a canvas.
bool isDrawingGesture(const gui::Event& e);
