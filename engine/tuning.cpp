// SPDX-License-Identifier: GPL-3.0-or-later
// The pitch wheel and the band limit. Audio thread (bendFactor and bandWeight
// also in tests); never allocates, locks or logs.
#include "engine/tuning.h"

#include <cmath>

#include "core/engine_state.h"
#include "engine/voice_kernel.h"

// The frequency factor of the pitch wheel: value 0..16383 with 8192 at rest,
// full travel range semitones up or down (16383 is exactly +range). At rest,
// or with the range off, exactly 1, so the frequencies are untouched.
double bendFactor(int32_t value, int32_t range) {
  if (range == 0 || value == kBendCentre) return 1.0;
  const double travel = value > kBendCentre ? kBendCentre - 1 : kBendCentre;
  return std::pow(2.0, (value - kBendCentre) / travel * range / 12.0);
}

double bandWeight(double harmonicHz, double sampleRate) {
  const double nyquist = sampleRate / 2.0;
  if (harmonicHz >= nyquist) return 0.0;
  const double x = (nyquist - harmonicHz) / kBandFadeHz;
  if (x >= 1.0) return 1.0;
  return x * x * (3.0 - 2.0 * x);
}

// The harmonic sums of a chunk's runs. With the band limit, each stretch of
// runs at one phase step gets the view with its harmonics weighted by
// bandWeight at that frequency (the phase factors scaled: a weight of 0 makes
// the harmonic's phasor exactly 0).
void renderRuns(const MorphView& view, const VoiceRun* runs, int runCount, bool bandLimit, double sampleRate,
                double* values) {
  if (!bandLimit) {
    renderVoiceRuns(view, runs, runCount, values);
    return;
  }
  int first = 0;
  while (first < runCount) {
    int end = first + 1;
    while (end < runCount && runs[end].increment == runs[first].increment) ++end;
    double sines[kHarmonicCount], cosines[kHarmonicCount];
    const double hz = runs[first].increment * sampleRate;
    for (int h = 0; h < kHarmonicCount; ++h) {
      const double w = bandWeight((h + 1) * hz, sampleRate);
      sines[h] = view.phaseSin[h] * w;
      cosines[h] = view.phaseCos[h] * w;
    }
    MorphView limited = view;
    limited.phaseSin = sines;
    limited.phaseCos = cosines;
    renderVoiceRuns(limited, runs + first, end - first, values);
    first = end;
  }
}
