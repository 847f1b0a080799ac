// Envelope generator: one linear ADSR step per output frame, preceded at every
// new note by a 1000-sample fade-out of whatever still sounds. Audio thread
// only: no allocation, no locks, no system calls.
#pragma once

#include <cstdint>

struct AppState;
struct VoiceLocals;

// Advances the envelope by one sample; n is the current sampleCounter.
// Leaves the level in envLevel; may reset sampleCounter and phase.
void envelopeStep(AppState& s, int32_t n);

// The same step on the audio callback's working copy of the voice fields
// (engine/voice_locals.h); s supplies the gate, the release request and the
// published slider values.
void envelopeStep(VoiceLocals& v, AppState& s, int32_t n);

// What the envelope leaves for the rest of one frame (plain data: the
// callback keeps a chunk of them on its stack without clearing them).
struct EnvelopeFrame {
  double level;       // envLevel
  int32_t counter;    // sampleCounter after the step: the frame's c
  int32_t noteSamples;  // after the step: the fade-out runs while at most 1000
  bool phaseReset;    // the step started an attack: the phase restarts from 0
};

// count frames as the audio callback drives them: before each frame the step
// with n = sampleCounter, after it sampleCounter + 1. The phase is left to the
// caller, which restarts it where phaseReset says.
void envelopeRun(VoiceLocals& v, AppState& s, int count, EnvelopeFrame* frames);
