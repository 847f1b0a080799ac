// SPDX-License-Identifier: GPL-3.0-or-later
// The morph arrays as one published unit: the GUI thread builds a complete
// unit aside and publishes it with one atomic exchange; the audio callback
// takes the current unit once per buffer; a replaced unit is freed on the GUI
// thread only once the audio thread can no longer be reading it.
#pragma once

#include <cstdint>

#include "core/engine_state.h"

struct MorphUnit {
  int32_t offsetCount = 1;                     // N >= 1
  int32_t keyframeCount = 0;                   // harmonics stored, 32 per stored slot; 0 = the voice is silent
  int32_t ampCount = 0;                        // valid elements of morphAmp
  double keySampleOffset[kSlotCount] = {};
  double morphAmp[kMaxKeyframeElements] = {};
  double phaseSin[kHarmonicCount] = {};
  double phaseCos[kHarmonicCount] = {};
};

struct MorphView;  // engine/morph_view.h

// The owner's thread (the GUI); allocates. Copies the morph's key offsets (in
// window samples, turned into audio frames at the engine's rate), amplitudes,
// phases and keyframe count into a new unit, publishes it and frees the
// retired units the audio thread no longer sees. The window calls it through
// editor/window_morph.h once a user action has rebuilt both the schedule and
// the keyframes.
void publishMorph(Engine& s, const MorphView& morph);

// Audio thread; wait-free apart from a retry while a publish crosses it.
// Returns the unit to use for this buffer (nullptr before the first publish).
const MorphUnit* acquireMorph(Engine& s);
// Audio thread; wait-free. Call when the buffer is done.
void releaseMorph(Engine& s);

// GUI thread at shutdown, after the audio stream has stopped: frees every unit.
void freeAllMorphUnits(Engine& s);

// The engine's units alive right now (tests prove retired units are freed).
int liveMorphUnits(const Engine& s);
