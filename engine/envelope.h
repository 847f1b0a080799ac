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

// What the envelope leaves for a run of frames, as plain arrays (the callback
// keeps one on its stack without clearing it).
constexpr int kEnvelopeRunFrames = 256;
struct EnvelopeRun {
  double level[kEnvelopeRunFrames];        // envLevel after each frame's step
  int32_t counter[kEnvelopeRunFrames];     // sampleCounter after the step: the frame's c
  uint8_t fading[kEnvelopeRunFrames];      // noteSamples <= 1000: the fade-out's frequency sounds
  int32_t lowestCounter;                   // the least of counter: below 100, an onset is shaped
  int phaseReset;  // the frame whose step started an attack (the phase restarts
                   // from 0 there), or -1; a run of at most 256 frames holds one
                   // at most, since 1001 fade-out steps precede every attack start
  double noteFrequency;  // the note and fade frequencies of every frame of the
  double fadeFrequency;  // run, read right after its first frame's gate
};

// Up to count (at most kEnvelopeRunFrames) frames as the audio callback drives
// them: before each frame the step with n = sampleCounter, after it
// sampleCounter + 1. The same steps as envelopeStep; frames in a steady state
// (a release, or attack, decay and sustain of a started note) take a short loop
// that still reads the gate and the release request once per frame. The run
// ends before the first frame that reads another gate than its first frame
// did, so that a note-on during the run gives none of its frames the new
// pitch: that frame starts the next run. Returns the frames done (at least 1).
// The phase is left to the caller, which restarts it at phaseReset.
int envelopeRun(VoiceLocals& v, AppState& s, int count, EnvelopeRun& run);
