// The audio thread's working copy of the voice and envelope fields. The audio
// callback copies them out of the state record at the start of a buffer, runs
// its frames on the copy and writes it back once at the end.
// Audio thread only: no allocation, no locks, no GUI.
#pragma once

#include <cmath>
#include <cstdint>

#include "app/state.h"

struct VoiceLocals {
  double phase = 0.0;
  double phaseIncrement = 0.0;
  int32_t sampleCounter = 0;
  double envLevel = 0.0;
  double lastEnvLevel = 0.0;
  int32_t lastSampleIndex = 0;
  double fadeStartLevel = 0.0;
  int32_t envLatched = 0;
  int32_t attackStarted = 0;
  int32_t noteSamples = 0;
  double attackSamples = 0.0, decaySamples = 0.0, releaseSamples = 0.0;
  double sustainLatched = 0.0;
  // Derived, not stored back: round(A) and round(A + D), the attack's and the
  // decay's last sample, kept from the latch on.
  double attackEnd = 0.0, decayEnd = 0.0;
};

inline VoiceLocals loadVoiceLocals(const AppState& s) {
  VoiceLocals v;
  v.phase = s.phase;
  v.phaseIncrement = s.phaseIncrement;
  v.sampleCounter = s.sampleCounter;
  v.envLevel = s.envLevel;
  v.lastEnvLevel = s.lastEnvLevel;
  v.lastSampleIndex = s.lastSampleIndex;
  v.fadeStartLevel = s.fadeStartLevel;
  v.envLatched = s.envLatched;
  v.attackStarted = s.attackStarted;
  v.noteSamples = s.noteSamples;
  v.attackSamples = s.attackSamples;
  v.decaySamples = s.decaySamples;
  v.releaseSamples = s.releaseSamples;
  v.sustainLatched = s.sustainLatched;
  v.attackEnd = std::nearbyint(v.attackSamples);
  v.decayEnd = std::nearbyint(v.attackSamples + v.decaySamples);
  return v;
}

inline void storeVoiceLocals(AppState& s, const VoiceLocals& v) {
  s.phase = v.phase;
  s.phaseIncrement = v.phaseIncrement;
  s.sampleCounter = v.sampleCounter;
  s.envLevel = v.envLevel;
  s.lastEnvLevel = v.lastEnvLevel;
  s.lastSampleIndex = v.lastSampleIndex;
  s.fadeStartLevel = v.fadeStartLevel;
  s.envLatched = v.envLatched;
  s.attackStarted = v.attackStarted;
  s.noteSamples = v.noteSamples;
  s.attackSamples = v.attackSamples;
  s.decaySamples = v.decaySamples;
  s.releaseSamples = v.releaseSamples;
  s.sustainLatched = v.sustainLatched;
}
