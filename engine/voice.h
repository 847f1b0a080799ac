// The morphing additive voice and the audio stream callback. The callback and
// nextSample/voiceSample run on the audio thread and never allocate, lock, log
// or call the GUI. morphAmplitudes/morphValue also serve the GUI thread, which
// passes its own arrays.
#pragma once

#include <cstdint>

#include <portaudio.h>

struct AppState;
struct MorphUnit;

// The morph arrays as one read-only view: the audio thread builds it from the
// published unit, the GUI thread from the state record's own arrays.
struct MorphView {
  const double* keySampleOffset = nullptr;  // offsetCount >= 1 elements
  int offsetCount = 1;
  const double* morphAmp = nullptr;         // key k harmonic h at k * 32 + h
  int ampCount = 0;
  const double* phaseSin = nullptr;         // 32
  const double* phaseCos = nullptr;         // 32
};

MorphView morphViewOfState(const AppState& s);     // GUI thread
MorphView morphViewOfUnit(const MorphUnit& unit);  // any thread holding the unit

// The 32 blended amplitudes at a sample position (never negative).
void morphAmplitudes(const MorphView& view, int32_t position, double amplitudes[32]);
// The blended waveform value at a position and a phase x in cycles.
double morphValue(const MorphView& view, int32_t position, double x);

// PortAudio stream callback; userData is the AppState.
int audioCallback(const void* input, void* output, unsigned long frameCount,
                  const PaStreamCallbackTimeInfo* timeInfo, PaStreamCallbackFlags statusFlags, void* userData);
