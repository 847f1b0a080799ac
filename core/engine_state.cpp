// SPDX-License-Identifier: GPL-3.0-or-later
// The audio's rate and the window's samples. Pure, any thread.
#include "core/engine_state.h"

#include <cmath>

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
