// SPDX-License-Identifier: GPL-3.0-or-later
// What every voice of a buffer shares: the pitch wheel's frequency factor
// and the band limit, which weights each harmonic by its frequency. Real-time
// safe: no allocation, no lock.
// Example: the wheel at 16383 with a range of 2 gives 2^(2/12) = 1.1225; with
// the band limit a harmonic at 21850 Hz or below keeps weight 1, one at 22050 Hz
// or above is silent.
#pragma once

#include <cstdint>

#include "engine/morph_view.h"

struct VoiceRun;

// The pitch wheel's frequency factor: value 0..16383 (8192 at rest), range
// in semitones at full travel (0: off). Exactly 1 at rest or with the range off.
double bendFactor(int32_t value, int32_t range);
// The band limit's weight of a harmonic at this frequency: 1 up to
// kBandFadeHz below half the sample rate, a smoothstep down to 0 at it, 0 above.
double bandWeight(double harmonicHz, double sampleRate);

// The harmonic sums of a chunk's runs into values, with the band limit or without.
void renderRuns(const MorphView& view, const VoiceRun* runs, int runCount, bool bandLimit, double sampleRate,
                double* values);
