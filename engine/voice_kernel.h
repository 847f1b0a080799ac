// The voice's harmonic sum for a run of frames, by rotating phasors instead of
// 64 sine and cosine calls per frame. Audio thread (and tests); never
// allocates, locks or calls the GUI.
#pragma once

#include <cstdint>

#include "engine/voice.h"

// One frame of the run, prepared by the audio callback's frame loop (plain
// data: the callback keeps a chunk of them on its stack without clearing them).
struct VoiceFrame {
  double phase;      // phase after this frame's advance: the x of voiceSample
  double increment;  // phaseIncrement of this frame
  double stepError;  // exact (advance before the wrap) - increment
  double weight;     // morph weight w of the segment
  int32_t segment;   // morph segment k (morphSegment)
  uint8_t resync;    // the oscillator restarts from phase (first frame, new
                     // increment, phase reset, or a gap since the last frame)
  uint8_t wrapped;   // the phase wrapped in this frame
};

// values[i] = morphValue(view, position of frame i, frames[i].phase), within a
// few units in the last place of a double of the harmonic sum's scale.
void renderVoiceFrames(const MorphView& view, const VoiceFrame* frames, int count, double* values);
