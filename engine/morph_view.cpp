// SPDX-License-Identifier: GPL-3.0-or-later
// The morph evaluated from a view: real-time safe (no allocation, no lock),
// so the audio thread and the GUI thread share it.
#include "engine/morph_view.h"

#include <algorithm>
#include <cmath>

#include "core/engine_state.h"
#include "engine/morph_unit.h"

namespace {

// Only the upper bound is checked, so k and h must not be negative. With ampCount 40, key 1 has
// harmonics 0 to 7 and reads 0.0 for the rest.
inline double keyAmplitude(const MorphView& view, int k, int h) {
  const int i = k * kHarmonicCount + h;
  return i < view.ampCount ? view.morphAmp[i] : 0.0;
}

}  // namespace

// The view borrows the unit's arrays, so the audio thread may use it only between acquireMorph and
// releaseMorph.
MorphView morphViewOfUnit(const MorphUnit& unit) {
  MorphView view;
  view.keySampleOffset = unit.keySampleOffset;
  view.offsetCount = std::max<int>(1, unit.offsetCount);
  view.morphAmp = unit.morphAmp;
  view.ampCount = unit.ampCount;
  view.phaseSin = unit.phaseSin;
  view.phaseCos = unit.phaseCos;
  view.keyframeCount = unit.keyframeCount;
  return view;
}

void morphSegment(const MorphView& view, int32_t position, int& k, double& w) {
  const int last = view.offsetCount - 1;
  const double* off = view.keySampleOffset;
  if (last <= 0) {
    k = 0;
    w = 0.0;
  } else if (position >= off[last]) {
    k = last;
    w = 1.0;
  } else {
    // The branch above guarantees position < off[last], which ends this scan. Passing equal
    // offsets keeps the divisor above zero: offsets 0, 100, 100, 200 at position 100 give k = 3, w
    // = 0.
    k = 1;
    while (!(position < off[k])) ++k;
    w = (position - off[k - 1]) / (off[k] - off[k - 1]);
  }
}

void morphAmplitudes(const MorphView& view, int32_t position, double amplitudes[32]) {
  int k = 0;
  double w = 0.0;
  morphSegment(view, position, k, w);
  for (int h = 0; h < kHarmonicCount; ++h) {
    // k is 0 only with a single offset; there is no key k - 1 to blend from.
    if (k == 0) {
      amplitudes[h] = keyAmplitude(view, 0, h);
    } else {
      const double a0 = keyAmplitude(view, k - 1, h);
      amplitudes[h] = (keyAmplitude(view, k, h) - a0) * w + a0;
    }
  }
}

double harmonicSum(const MorphView& view, const double amplitudes[32], const double sines[32],
                   const double cosines[32]) {
  double sum = 0.0;
  for (int h = 0; h < kHarmonicCount; ++h) {
    sum = sum + amplitudes[h] * view.phaseSin[h] * sines[h] + amplitudes[h] * view.phaseCos[h] * cosines[h];
  }
  return sum;
}

double morphValue(const MorphView& view, int32_t position, double x) {
  double a[kHarmonicCount];
  morphAmplitudes(view, position, a);
  double sines[kHarmonicCount], cosines[kHarmonicCount];
  for (int h = 0; h < kHarmonicCount; ++h) {
    // h counts from 0, so h = 1 at x = 0.25 gives half a turn: sine 0, cosine -1.
    const double theta = (h + 1) * kTwoPi * x;
    sines[h] = std::sin(theta);
    cosines[h] = std::cos(theta);
  }
  return harmonicSum(view, a, sines, cosines);
}
