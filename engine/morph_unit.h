// SPDX-License-Identifier: GPL-3.0-or-later
// The morph arrays as one published unit: the GUI thread builds a complete
// unit aside and publishes it with one atomic exchange; the audio callback
// takes the current unit once per buffer; a replaced unit is freed on the GUI
// thread only once the audio thread can no longer be reading it.
#pragma once

#include <cstdint>

#include "core/state.h"

struct MorphUnit {
  int32_t offsetCount = 1;                     // N >= 1
  int32_t keyframeCount = 0;                   // harmonics stored, 32 per stored slot; 0 = the voice is silent
  int32_t ampCount = 0;                        // valid elements of morphAmp
  double keySampleOffset[kSlotCount] = {};
  double morphAmp[kMaxKeyframeElements] = {};
  double phaseSin[kHarmonicCount] = {};
  double phaseCos[kHarmonicCount] = {};
};

// GUI thread; allocates. Copies keySampleOffset, morphAmp, phaseSin, phaseCos
// and the keyframe count into a new unit, publishes it and frees the retired
// units the audio thread no longer sees. Call once a user action has rebuilt
// both the schedule and the keyframes.
void publishMorph(AppState& s);

// Audio thread; wait-free apart from a retry while a publish crosses it.
// Returns the unit to use for this buffer (nullptr before the first publish).
const MorphUnit* acquireMorph(AppState& s);
// Audio thread; wait-free. Call when the buffer is done.
void releaseMorph(AppState& s);

// GUI thread at shutdown, after the audio stream has stopped: frees every unit.
void freeAllMorphUnits(AppState& s);

// Units alive right now (tests prove retired units are freed).
int liveMorphUnits();
