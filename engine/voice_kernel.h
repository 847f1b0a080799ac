// SPDX-License-Identifier: GPL-3.0-or-later
// The voice's harmonic sum for a chunk of frames, by rotating phasors instead
// of 64 sine and cosine calls per frame. Audio thread (and tests); never
// allocates, locks or calls the GUI.
#pragma once

#include <cstdint>

#include "engine/voice.h"

// Consecutive sounding frames of a chunk that share one phase step and one
// morph segment (plain data: the callback keeps a chunk of them on its stack
// without clearing them). Every frame after the first, and the first unless
// resync, turns the phasors by the same angle: K * increment + K * stepError,
// plus the wrap turn when wrapped.
struct VoiceRun {
  int32_t first;       // chunk index of its first frame
  int32_t count;       // frames, at least 1
  int32_t counter;     // the first frame's position c; the others follow by one
  int32_t segment;     // morph segment k (morphSegment)
  double phase;        // the first frame's phase after its advance (for resync)
  double increment;    // phaseIncrement of all its frames
  double stepError;    // exact advance (before the wrap) - increment
  double weightFrom;   // morph weight w = (c - weightFrom) / weightSpan,
  double weightSpan;   //   or 0 with one key, or 1 past the last key:
  uint8_t weightKind;  //   kWeightRamp, kWeightZero, kWeightOne
  uint8_t wrapped;     // the rotated frames wrap (then count is 1, or 2 after a resync)
  uint8_t resync;      // the first frame restarts from the direct angles of
                       // phase (first frame of a chunk, a new increment, a gap)
};
constexpr uint8_t kWeightRamp = 0, kWeightZero = 1, kWeightOne = 2;

// values[f] = morphValue(view, c of frame f, phase of frame f) for every frame
// f of the runs, within a few units in the last place of a double of the
// harmonic sum's scale; other elements of values are left alone.
void renderVoiceRuns(const MorphView& view, const VoiceRun* runs, int runCount, double* values);
