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
