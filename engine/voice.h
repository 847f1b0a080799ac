// SPDX-License-Identifier: GPL-3.0-or-later
// The morphing additive voice and the audio stream callback: the one voice,
// and the voices of a chord summed with a headroom of 1/sqrt(voices chosen). The callback and
// nextSample/voiceSample run on the audio thread and never allocate, lock, log
// or call the GUI. The morph itself (engine/morph_view.h) also serves the GUI
// thread, which passes its own arrays.
#pragma once

#include <cstdint>

#include "engine/morph_view.h"

struct Engine;
struct VoiceState;

// The voice one frame at a time, as the rules read (the callback computes the
// same frames in blocks). voiceSample is morphValue at the play position;
// nextSample sets playPosition, advances the phase and returns the frame's
// value, 0 before the first note or with no view or no keyframe.
double voiceSample(const MorphView& view, int32_t playPosition, double x);
float nextSample(VoiceState& v, Engine& s, const MorphView* view, int32_t counter);

// The audio output's render function (platform/audio_out.h); userData is the Engine.
void audioCallback(float* output, unsigned long frameCount, void* userData);
