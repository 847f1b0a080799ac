// SPDX-License-Identifier: GPL-3.0-or-later
// Harmonic analysis of the editor's cycle (the rendered sketch or waveTable)
// into sineCoeff, cosineCoeff and dcOffset, and the breakpoint interpolation
// that turns the sketch into a curve. GUI thread only; no drawing here.
#include "editor/analysis.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "editor/canvas_geometry.h"

namespace {

constexpr double kOneThird = 1.0 / 3.0;        // Simpson's h/3 with h = 1, applied by multiplication
constexpr double kCoefficientDivisor = 128.0;  // 2/T with T = 256
constexpr double kDcDivisor = 256.0;           // 1/T

// Composite Simpson weights over 257 points: 1, 4, 2, 4, ..., 2, 4, 1.
double simpsonWeight(int j) {
  if (j == 0 || j == kTableSize - 1) return 1.0;
  return (j % 2 == 1) ? 4.0 : 2.0;
}

HarmonicTable buildHarmonicTable() {
  HarmonicTable t;
  for (int n = 1; n <= kHarmonicCount; ++n) {
    for (int j = 0; j < kTableSize; ++j) {
      const double angle = (n * kTwoPi) * j / 256;
      t.sine[n - 1][j] = std::sin(angle);
      t.cosine[n - 1][j] = std::cos(angle);
    }
  }
  return t;
}

}  // namespace

const HarmonicTable& harmonicTable() {
  static const HarmonicTable table = buildHarmonicTable();
  return table;
}

double interpolateBreakpoints(const AppState& s, double x) {
  const auto& bx = s.breakX;
  const auto& by = s.breakY;
  assert(!bx.empty() && bx.size() == by.size() && "breakpoints missing: analyse the sketch only after render");
  const size_t n = bx.size();
  // i: the first breakpoint strictly right of x (n when none is).
  const size_t i = static_cast<size_t>(std::upper_bound(bx.begin(), bx.end(), x) - bx.begin());
  double xL, yL, xR, yR;
  if (i == n) {
    xL = bx[n - 1], yL = by[n - 1];
    xR = kRightEdge, yR = (bx[n - 1] > kFlatTailAbove) ? by[n - 1] : kCentreRow;
  } else if (i == 0) {
    xL = 0.0, yL = (bx[0] < kFlatLeadInBelow) ? by[0] : kCentreRow;
    xR = bx[0], yR = by[0];
  } else {
    xL = bx[i - 1], yL = by[i - 1];
    xR = bx[i], yR = by[i];
  }
  if (xR == xL) return yL;  // a zero-width segment, e.g. the tail of a point at x 256
  return yL + (yR - yL) * (x - xL) / (xR - xL);
}

void analyzeHarmonics(AppState& s, AnalysisSource source) {
  std::array<double, kTableSize> v;
  if (source == AnalysisSource::Sketch) {
    for (int j = 0; j < kTableSize; ++j) v[j] = canvasYToValue(interpolateBreakpoints(s, j));
  } else {
    v = s.waveTable;
  }
  std::array<double, kTableSize> w;
  for (int j = 0; j < kTableSize; ++j) w[j] = simpsonWeight(j);

  const HarmonicTable& t = harmonicTable();
  for (int k = 0; k < kHarmonicCount; ++k) {
    double sum = 0.0;
    for (int j = 0; j < kTableSize; ++j) sum += v[j] * t.sine[k][j] * w[j];
    s.sineCoeff[k] = sum * kOneThird / kCoefficientDivisor;
  }
  for (int k = 0; k < kHarmonicCount; ++k) {
    double sum = 0.0;
    for (int j = 0; j < kTableSize; ++j) sum += v[j] * t.cosine[k][j] * w[j];
    s.cosineCoeff[k] = sum * kOneThird / kCoefficientDivisor;
  }
  double sum = 0.0;
  for (int j = 0; j < kTableSize; ++j) sum += v[j] * w[j];
  s.dcOffset = sum * kOneThird / kDcDivisor;
}
