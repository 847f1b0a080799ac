// The morphing additive voice and the audio stream callback: the one voice,
// and the voices of a chord summed with a headroom of 1/sqrt(voices chosen). The callback and
// nextSample/voiceSample run on the audio thread and never allocate, lock, log
// or call the GUI. morphAmplitudes/morphValue also serve the GUI thread, which
// passes its own arrays.
#pragma once

#include <cstdint>

struct AppState;
struct MorphUnit;
struct VoiceState;

// The morph arrays as one read-only view: the audio thread builds it from the
// published unit, the GUI thread from the state record's own arrays.
struct MorphView {
  const double* keySampleOffset = nullptr;  // offsetCount >= 1 elements
  int offsetCount = 1;
  const double* morphAmp = nullptr;         // key k harmonic h at k * 32 + h
  int ampCount = 0;                         // elements past it read as 0.0
  const double* phaseSin = nullptr;         // 32
  const double* phaseCos = nullptr;         // 32
  int keyframeCount = 0;                    // the voice sounds only when above 0
};

MorphView morphViewOfState(const AppState& s);     // GUI thread
MorphView morphViewOfUnit(const MorphUnit& unit);  // any thread holding the unit

// The morph segment at a position: k is the key the blend moves towards and w
// its weight, so amplitude h = (a(k,h) - a(k-1,h)) * w + a(k-1,h). With a
// single offset k is 0 and the amplitudes are key 0's as they are.
void morphSegment(const MorphView& view, int32_t position, int& k, double& w);
// The 32 blended amplitudes at a sample position (never negative).
void morphAmplitudes(const MorphView& view, int32_t position, double amplitudes[32]);
// The blended waveform value at a position and a phase x in cycles: the
// harmonic sum with one sine and one cosine per harmonic, in harmonic order.
double morphValue(const MorphView& view, int32_t position, double x);
// morphValue's sum over the 32 harmonics with the sines and cosines of their
// angles (h + 1) * kTwoPi * x given: a caller that evaluates many positions at
// the same phases (the render view) computes those once, with identical results.
double harmonicSum(const MorphView& view, const double amplitudes[32], const double sines[32],
                   const double cosines[32]);

// The voice one frame at a time, as the rules read (the callback computes the
// same frames in blocks). voiceSample is morphValue at the play position;
// nextSample sets playPosition, advances the phase and returns the frame's
// value, 0 before the first note or with no view or no keyframe.
double voiceSample(const MorphView& view, int32_t playPosition, double x);
float nextSample(VoiceState& v, AppState& s, const MorphView* view, int32_t counter);

// The pitch wheel's frequency factor: value 0..16383 (8192 at rest), range
// in semitones at full travel (0: off). Exactly 1 at rest or with the range off.
double bendFactor(int32_t value, int32_t range);
// The band limit's weight of a harmonic at this frequency: 1 up to
// kBandFadeHz below half the sample rate, a smoothstep down to 0 at it, 0 above.
double bandWeight(double harmonicHz);

// The audio output's render function (platform/audio_out.h); userData is the AppState.
void audioCallback(float* output, unsigned long frameCount, void* userData);
