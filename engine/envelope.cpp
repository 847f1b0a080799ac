// Real-time rule: runs on the audio thread; never allocates, locks, logs, throws or calls the GUI.
//
// The envelope of one note, at the sliders' start values (A 44.1, D 44100,
// S 0.5, R 66150 samples), one step per frame:
//   noteSamples 0..1000  fade-out of the old sound: fadeStartLevel * (1 - k/1000)
//   noteSamples 1001     attack start: counter and phase restart, level 0
//   n = 1..44            attack n / 44.1
//   n = 45..44144        decay from 1 down to 0.5
//   then                 sustain 0.5 until the gate falls; the release runs
//                        from the last held level to 0 in 66150 samples.
#include "engine/envelope.h"

#include <algorithm>
#include <cmath>

#include "app/state.h"
#include "engine/voice_locals.h"

namespace {

constexpr int32_t kCounterWrap = 2147483640;  // 0x7FFFFFF8: about 13.5 hours of samples
constexpr int32_t kNoteSamplesStop = kFadeSamples + 1;  // only "at most 1000" matters
constexpr double kFadeCurve = 1.0;            // fade-out exponent: a straight line

// A full release on the MIDI thread clears the latch flags through this
// request, so a note-off and note-on between two steps still restart the note.
// Consumed at the start of a step, before the gate is read.
inline __attribute__((always_inline)) void consumeReleaseRequest(VoiceLocals& v, AppState& s) {
  if (s.releaseRequest.load(std::memory_order_relaxed) != 0 && s.releaseRequest.exchange(0) != 0) {
    v.envLatched = 0;
    v.attackStarted = 0;
  }
}

// One step with the gate read after the request; true when it started an
// attack (the caller restarts the phase).
inline __attribute__((always_inline)) bool step(VoiceLocals& v, AppState& s, int32_t n, int32_t gate) {
  bool wrapped = false;
  if (n > kCounterWrap) {
    v.sampleCounter = 0;
    v.lastEnvLevel = 0.0;
    wrapped = true;
  }

  if (gate == 0) {
    double t = v.releaseSamples + v.lastSampleIndex - n;
    v.envLevel = t > 0 ? v.lastEnvLevel * t / v.releaseSamples : 0.0;
    v.fadeStartLevel = v.envLevel;
    return false;
  }

  if (v.envLatched == 0) {
    v.envLatched = 1;
    v.noteSamples = -1;
    v.attackSamples = s.attackSeconds.load() * kSampleRate;
    v.decaySamples = s.decaySeconds.load() * kSampleRate;
    v.sustainLatched = s.sustainLevel.load();
    v.releaseSamples = s.releaseSeconds.load() * kSampleRate;
    v.attackEnd = std::nearbyint(v.attackSamples);
    v.decayEnd = std::nearbyint(v.attackSamples + v.decaySamples);
  }
  if (v.noteSamples < kNoteSamplesStop) ++v.noteSamples;

  bool attackStart = false;
  if (v.noteSamples <= kFadeSamples) {
    v.envLevel = (1.0 - std::pow(v.noteSamples / double(kFadeSamples), kFadeCurve)) * v.fadeStartLevel;
  } else {
    if (v.attackStarted == 0) {
      v.attackStarted = 1;
      attackStart = true;
      v.sampleCounter = 0;
      n = 0;
    }
    const double a = v.attackSamples, d = v.decaySamples, sustain = v.sustainLatched;
    if (n <= v.attackEnd) {
      v.envLevel = n / a;
    } else if (n <= v.decayEnd) {
      v.envLevel = sustain + (a + d - n) * (1 - sustain) / d;
    } else {
      v.envLevel = sustain;
    }
  }
  v.lastEnvLevel = v.envLevel;
  // After a counter wrap the held index is the restarted counter, not the old
  // n: a release in the next steps then runs from this level over R samples
  // instead of from an index 2^31 samples ahead of the counter.
  v.lastSampleIndex = wrapped ? 0 : n;
  return attackStart;
}

}  // namespace

void envelopeStep(VoiceLocals& v, AppState& s, int32_t n) {
  consumeReleaseRequest(v, s);
  if (step(v, s, n, s.gate.load())) v.phase = 0.0;
}

namespace {

// Frames from i on that the step would take in the same steady state as frame
// i (whose gate reading was g): no release request, the same gate, no counter
// wrap. Reads the gate and the request once per frame, as the step does.
inline int steadyFrames(AppState& s, int32_t n, int i, int count, int32_t g) {
  const int limit = static_cast<int>(std::min<int64_t>(count - i, int64_t{kCounterWrap} - n + 1));
  const bool released = g == 0;
  int m = 1;
  while (m < limit && s.releaseRequest.load(std::memory_order_relaxed) == 0 && (s.gate.load() == 0) == released) ++m;
  return m;
}

}  // namespace

int envelopeRun(VoiceLocals& v, AppState& s, int count, EnvelopeRun& run) {
  run.phaseReset = -1;
  run.lowestCounter = INT32_MAX;
  int32_t runGate = 0;
  int i = 0;
  while (i < count) {
    consumeReleaseRequest(v, s);
    const int32_t g = s.gate.load();
    if (i == 0) {
      // Read after the gate: a note-on stores its frequency before it raises
      // the gate, so these are at least as new as the note this gate belongs to.
      runGate = g;
      run.noteFrequency = s.noteFrequency.load();
      run.fadeFrequency = s.fadeFrequency.load();
    } else if (g != runGate) {
      break;  // this frame starts the next run, with the frequencies it brings
    }
    const int32_t n = v.sampleCounter;
    if (n <= kCounterWrap) {
      if (g == 0) {
        // Release: a straight line from the last held level, as the step computes it.
        const int m = steadyFrames(s, n, i, count, g);
        const double r = v.releaseSamples, held = v.lastEnvLevel;
        const double start = r + v.lastSampleIndex;
        const uint8_t fading = v.noteSamples <= kFadeSamples;
        for (int j = 0; j < m; ++j) {
          const double t = start - (n + j);
          run.level[i + j] = t > 0 ? held * t / r : 0.0;
          run.counter[i + j] = n + j;
          run.fading[i + j] = fading;
        }
        i += m;
        run.lowestCounter = std::min(run.lowestCounter, n);
        v.envLevel = run.level[i - 1];
        v.fadeStartLevel = v.envLevel;
        v.sampleCounter = n + m;
        continue;
      }
      if (v.envLatched != 0 && v.noteSamples >= kNoteSamplesStop && v.attackStarted != 0) {
        // Attack, decay and sustain of a started note.
        const int m = steadyFrames(s, n, i, count, g);
        const double a = v.attackSamples, d = v.decaySamples, sustain = v.sustainLatched;
        const double attackEnd = v.attackEnd, decayEnd = v.decayEnd;
        // The frames split into an attack, a decay and a sustain part, in this order.
        // attackEnd and decayEnd are whole numbers (rounded lengths).
        const int attackFrames = static_cast<int>(std::clamp<int64_t>(int64_t(attackEnd) - n + 1, 0, m));
        const int decayFrames =
            static_cast<int>(std::clamp<int64_t>(int64_t(decayEnd) - n + 1, attackFrames, m)) - attackFrames;
        double* level = run.level + i;
        for (int j = 0; j < attackFrames; ++j) level[j] = (n + j) / a;
        for (int j = attackFrames; j < attackFrames + decayFrames; ++j)
          level[j] = sustain + (a + d - (n + j)) * (1 - sustain) / d;
        for (int j = attackFrames + decayFrames; j < m; ++j) level[j] = sustain;
        for (int j = 0; j < m; ++j) {
          run.counter[i + j] = n + j;
          run.fading[i + j] = 0;
        }
        i += m;
        run.lowestCounter = std::min(run.lowestCounter, n);
        v.envLevel = run.level[i - 1];
        v.lastEnvLevel = v.envLevel;
        v.lastSampleIndex = n + m - 1;
        v.sampleCounter = n + m;
        continue;
      }
    }
    if (step(v, s, n, g)) run.phaseReset = i;
    run.level[i] = v.envLevel;
    run.counter[i] = v.sampleCounter;
    run.lowestCounter = std::min(run.lowestCounter, v.sampleCounter);
    run.fading[i] = v.noteSamples <= kFadeSamples;
    v.sampleCounter = v.sampleCounter + 1;
    ++i;
  }
  return i;
}

void envelopeStep(AppState& s, int32_t n) {
  VoiceLocals v = loadVoiceLocals(s);
  envelopeStep(v, s, n);
  storeVoiceLocals(s, v);
}
