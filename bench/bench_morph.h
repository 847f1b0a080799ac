// SPDX-License-Identifier: GPL-3.0-or-later
// What the voice benchmarks share: eight keys of differing spectra 22880
// samples apart, published, and the calling thread's CPU time.
#pragma once

#include <time.h>

#include <cmath>

#include "core/state.h"
#include "editor/window_morph.h"
#include "engine/morph_unit.h"

inline void eightKeys(AppState& s) {
  s.keySampleOffset.clear();
  for (int k = 0; k < kSlotCount; ++k) s.keySampleOffset.push_back(22880.0 * k);
  s.morphAmp.assign(kMaxKeyframeElements, 0.0);
  for (int i = 0; i < kMaxKeyframeElements; ++i) s.morphAmp[i] = (1 + (i / 32) % 3) / (1.0 + i % 32);
  for (int h = 0; h < kHarmonicCount; ++h) {
    s.phaseSin[h] = std::sin(0.3 * h);
    s.phaseCos[h] = std::cos(0.3 * h);
  }
  s.keyframeCount = kMaxKeyframeElements;
  publishMorph(s);
}

// CPU time of the calling thread in ns: what the audio thread itself spent,
// not the time others ran meanwhile.
inline double threadCpuNs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e9 + t.tv_nsec;
}
