// SPDX-License-Identifier: GPL-3.0-or-later
// Initial form of the state record. GUI thread, at startup, before any
// callback or thread exists (also used by tests on each fresh record).
#include "core/state.h"

#include <cmath>

namespace {

// Neighbouring points start 52 pixels apart: 22880 samples, about 0.52 s.
constexpr double kStartSpacing = 52.0;

}  // namespace

void initAppState(AppState& s) {
  for (int n = 1; n <= kSlotCount; ++n) {
    s.timelinePoints[n].x = kStartSpacing * (n - 1);
    s.dragOriginX[n] = kStartSpacing * (n - 1);
  }
}

EngineRate engineRateFor(int32_t sampleRate) {
  EngineRate rate;
  rate.sampleRate = sampleRate;
  rate.fadeSamples = static_cast<int32_t>(audioFramesOf(kFadeSamples, rate));
  rate.onsetSamples = static_cast<int32_t>(audioFramesOf(kOnsetSamples, rate));
  return rate;
}

// At 44100 Hz both are exact: the product of two whole numbers below 2^53
// divided by one of them.
double audioFramesOf(double windowSamples, const EngineRate& rate) {
  return std::nearbyint(windowSamples * rate.sampleRate / kSampleRate);
}

int32_t windowSamplesOf(int32_t audioFrames, const EngineRate& rate) {
  return static_cast<int32_t>(int64_t{audioFrames} * kSampleRate / rate.sampleRate);
}
