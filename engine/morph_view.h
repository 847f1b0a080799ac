// SPDX-License-Identifier: GPL-3.0-or-later
// The morph arrays read as one view, and the morph they describe: the blended
// amplitudes at a sample position and the waveform value at a phase. The
// audio thread reads a published unit through it, the GUI thread (render view,
// wavetable export) its own arrays; both get the same numbers.
//
// Example: keys at offsets 0, 22880 and 45760. Position 11440 lies in
// segment k = 1 with w = 0.5 (the mean of keys 0 and 1); position 22880 in
// segment k = 2 with w = 0, exactly key 1; from 45760 on k = 2, w = 1, key 2
// held for as long as the note sounds.
#pragma once

#include <cstdint>

struct MorphUnit;

// The morph arrays as one read-only view: the audio thread builds it from the
// published unit, the GUI thread from the window's own arrays
// (morph/morph_publish.h).
struct MorphView {
  const double* keySampleOffset = nullptr;  // offsetCount >= 1 elements
  int offsetCount = 1;
  const double* morphAmp = nullptr;         // key k harmonic h at k * 32 + h
  int ampCount = 0;                         // elements past it read as 0.0
  const double* phaseSin = nullptr;         // 32
  const double* phaseCos = nullptr;         // 32
  int keyframeCount = 0;                    // the voice sounds only when above 0
};

MorphView morphViewOfUnit(const MorphUnit& unit);  // any thread holding the unit

// The morph segment at a position: k is the key the blend moves towards and w
// its weight, so amplitude h = (a(k,h) - a(k-1,h)) * w + a(k-1,h). With a
// single offset k is 0 and the amplitudes are key 0's as they are.
void morphSegment(const MorphView& view, int32_t position, int& k, double& w);
// The 32 blended amplitudes at a sample position (never negative).
void morphAmplitudes(const MorphView& view, int32_t position, double amplitudes[32]);
// The blended waveform value at a position and a phase x in cycles: the
// harmonic sum with one sine and one cosine per harmonic, in harmonic order.
double morphValue(const MorphView& view, int32_t position, double x);
// morphValue's sum over the 32 harmonics with the sines and cosines of their
// angles (h + 1) * kTwoPi * x given: a caller that evaluates many positions at
// the same phases (the render view) computes those once, with identical results.
double harmonicSum(const MorphView& view, const double amplitudes[32], const double sines[32],
                   const double cosines[32]);
