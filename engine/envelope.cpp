// SPDX-License-Identifier: GPL-3.0-or-later
// Real-time rule: runs on the audio thread; never allocates, locks, logs, throws or calls the GUI.
//
// The envelope of one note at 44100 Hz, at the sliders' start values (A 44.1,
// D 44100, S 0.5, R 66150 samples), one step per frame (at another rate the
// times in seconds and the fade's duration stay; s.rate gives their frames):
//   noteSamples 0..1000  fade-out of the old sound: fadeStartLevel * (1 - k/1000);
//                        none when the last step's level was 0 (from silence)
//   noteSamples 1001     attack start: counter and phase restart, level 0
//   n = 1..44            attack n / 44.1
//   n = 45..44144        decay from 1 down to 0.5
//   then                 sustain 0.5 until the gate falls; the release runs
//                        from the last held level to 0 in 66150 samples.
// Each level formula is written once, below; the step and the steady
// stretches of a chunk both call it.
#include "engine/envelope.h"

#include <algorithm>
#include <cmath>

#include "core/engine_state.h"

namespace {

constexpr int32_t kCounterWrap = 2147483640;  // 0x7FFFFFF8: about 13.5 hours of samples
constexpr double kFadeCurve = 1.0;            // fade-out exponent: a straight line

// --- The level formulas (A, D, S, R as latched; n the counter) -------------
inline double fadeLevel(int32_t noteSamples, int32_t fadeSamples, double fadeStartLevel) {
  return (1.0 - std::pow(noteSamples / double(fadeSamples), kFadeCurve)) * fadeStartLevel;
}
// noteSamples stops counting here: only "at most the fade's length" matters.
inline int32_t noteSamplesStop(const EngineRate& rate) { return rate.fadeSamples + 1; }
inline double attackLevel(int32_t n, double a) { return n / a; }
inline double decayLevel(int32_t n, double a, double d, double sustain) {
  return sustain + (a + d - n) * (1 - sustain) / d;
}
// A straight line from the last held level down to 0 at releaseEnd = R + the
// last held sample's index, then 0.
inline double releaseLevel(int32_t n, double held, double releaseEnd, double r) {
  const double t = releaseEnd - n;
  return t > 0 ? held * t / r : 0.0;
}
// The attack's and the decay's last sample: round(A) and round(A + D).
inline double attackEnd(const VoiceState& v) { return std::nearbyint(v.attackSamples); }
inline double decayEnd(const VoiceState& v) { return std::nearbyint(v.attackSamples + v.decaySamples); }

// A full release on the MIDI thread clears the latch flags through this
// request, so a note-off and note-on between two steps still restart the note.
// Consumed at the start of a step, before the gate is read; n is the step's
// counter. All Sound Off comes with it: the release then runs from the level
// of the last step down to 0 over the fade's 1000 samples instead of over R
// (the next note latches R anew). True when a request was consumed.
inline __attribute__((always_inline)) bool consumeReleaseRequest(VoiceState& v, const EnvelopeSource& in,
                                                                 int32_t n, const EngineRate& rate) {
  if (in.releaseRequest->load(std::memory_order_relaxed) == 0) return false;
  const int32_t request = in.releaseRequest->exchange(0);
  if (request == 0) return false;
  v.envLatched = 0;
  v.attackStarted = 0;
  if (request & kSoundOffRequested) {
    v.releaseSamples = rate.fadeSamples;
    v.lastEnvLevel = v.envLevel;
    v.lastSampleIndex = n - 1;
  }
  return true;
}

// One step with the gate read after the request; true when it started an
// attack (the caller restarts the phase).
inline __attribute__((always_inline)) bool step(VoiceState& v, Engine& s, int32_t n, int32_t gate) {
  bool wrapped = false;
  if (n > kCounterWrap) {
    v.sampleCounter = 0;
    v.lastEnvLevel = 0.0;
    wrapped = true;
  }

  if (gate == 0) {
    v.envLevel = releaseLevel(n, v.lastEnvLevel, v.releaseSamples + v.lastSampleIndex, v.releaseSamples);
    v.fadeStartLevel = v.envLevel;
    return false;
  }

  if (v.envLatched == 0) {
    v.envLatched = 1;
    // A fade-out fades what sounds. Where the last step's level was 0 (before
    // the first note, or once a release has run out) nothing sounds: the
    // count starts where the fade-out would end, so this step starts the attack.
    const double framesPerSecond = s.rate.sampleRate;
    v.noteSamples = v.envLevel == 0.0 ? s.rate.fadeSamples : -1;
    // The fade starts from the level last sounded, whichever way the gate
    // fell and rose again (a note-off and a note-on between two steps too).
    v.fadeStartLevel = v.envLevel;
    v.attackSamples = s.attackSeconds.load() * framesPerSecond;
    v.decaySamples = s.decaySeconds.load() * framesPerSecond;
    v.sustainLatched = s.sustainLevel.load();
    v.releaseSamples = s.releaseSeconds.load() * framesPerSecond;
  }
  if (v.noteSamples < noteSamplesStop(s.rate)) ++v.noteSamples;

  bool attackStart = false;
  if (v.noteSamples <= s.rate.fadeSamples) {
    v.envLevel = fadeLevel(v.noteSamples, s.rate.fadeSamples, v.fadeStartLevel);
  } else {
    if (v.attackStarted == 0) {
      v.attackStarted = 1;
      attackStart = true;
      v.sampleCounter = 0;
      n = 0;
    }
    if (n <= attackEnd(v)) {
      v.envLevel = attackLevel(n, v.attackSamples);
    } else if (n <= decayEnd(v)) {
      v.envLevel = decayLevel(n, v.attackSamples, v.decaySamples, v.sustainLatched);
    } else {
      v.envLevel = v.sustainLatched;
    }
  }
  v.lastEnvLevel = v.envLevel;
  // After a counter wrap the held index is the restarted counter, not the old
  // n: a release in the next steps then runs from this level over R samples
  // instead of from an index 2^31 samples ahead of the counter.
  v.lastSampleIndex = wrapped ? 0 : n;
  return attackStart;
}

// The test seam before frame i, once per frame (passed: the last frame it ran before).
inline void passSeam(const FrameSeam* seam, int i, int& passed) {
  if (seam != nullptr && i > passed) {
    passed = i;
    seam->beforeFrame(seam->user, i);
  }
}

// Frames from i on that the step would take in the same steady state as frame
// i (whose gate reading was g): no release request, the same gate, no counter
// wrap. Reads the gate and the request once per frame, as the step does.
inline int steadyStretch(const EnvelopeSource& in, int32_t n, int i, int count, int32_t g, const FrameSeam* seam, int& passed) {
  const int limit = static_cast<int>(std::min<int64_t>(count - i, int64_t{kCounterWrap} - n + 1));
  const bool released = g == 0;
  int m = 1;
  for (; m < limit; ++m) {
    passSeam(seam, i + m, passed);
    if (in.releaseRequest->load(std::memory_order_relaxed) != 0 || (in.gate->load() == 0) != released) break;
  }
  return m;
}

}  // namespace

EnvelopeSource envelopeSourceOf(Engine& s) {
  return {&s.gate, &s.releaseRequest, &s.noteFrequency, &s.fadeFrequency};
}

void envelopeStep(VoiceState& v, Engine& s, int32_t n) {
  const EnvelopeSource in = envelopeSourceOf(s);
  consumeReleaseRequest(v, in, n, s.rate);
  if (step(v, s, n, s.gate.load())) v.phase = 0.0;
}

int envelopeChunk(VoiceState& v, Engine& s, int count, EnvelopeChunk& chunk, const FrameSeam* seam) {
  return envelopeChunk(v, s, envelopeSourceOf(s), count, chunk, seam);
}

int envelopeChunk(VoiceState& v, Engine& s, const EnvelopeSource& in, int count, EnvelopeChunk& chunk,
                  const FrameSeam* seam) {
  chunk.phaseReset = -1;
  chunk.lowestCounter = INT32_MAX;
  int32_t chunkGate = 0;
  int i = 0;
  int passed = 0;  // frame 0 starts the chunk: no seam before it
  while (i < count) {
    passSeam(seam, i, passed);
    // A request consumed after the first frame ends the chunk before this
    // frame: a note-off and a note-on that landed between two frames then
    // start the next chunk, which reads their frequencies after its gate.
    if (consumeReleaseRequest(v, in, v.sampleCounter, s.rate) && i > 0) break;
    const int32_t g = in.gate->load();
    if (i == 0) {
      // Read after the gate: a note-on stores its frequency before it raises
      // the gate, so these are at least as new as the note this gate belongs to.
      chunkGate = g;
      chunk.noteFrequency = in.noteFrequency->load();
      chunk.fadeFrequency = in.fadeFrequency->load();
    } else if (g != chunkGate) {
      break;  // this frame starts the next chunk, with the frequencies it brings
    }
    const int32_t n = v.sampleCounter;
    if (n <= kCounterWrap) {
      if (g == 0) {
        // A stretch of the release.
        const int m = steadyStretch(in, n, i, count, g, seam, passed);
        const double r = v.releaseSamples, held = v.lastEnvLevel;
        const double releaseEnd = r + v.lastSampleIndex;
        const uint8_t fading = v.noteSamples <= s.rate.fadeSamples;
        for (int j = 0; j < m; ++j) {
          chunk.level[i + j] = releaseLevel(n + j, held, releaseEnd, r);
          chunk.counter[i + j] = n + j;
          chunk.fading[i + j] = fading;
        }
        i += m;
        chunk.lowestCounter = std::min(chunk.lowestCounter, n);
        v.envLevel = chunk.level[i - 1];
        v.fadeStartLevel = v.envLevel;
        v.sampleCounter = n + m;
        continue;
      }
      if (v.envLatched != 0 && v.noteSamples >= noteSamplesStop(s.rate) && v.attackStarted != 0) {
        // A stretch of attack, decay and sustain of a started note: frames of
        // the attack, then of the decay, then of the sustain, each part a loop
        // of its own (they vectorise). The ends are whole numbers.
        const int m = steadyStretch(in, n, i, count, g, seam, passed);
        const double a = v.attackSamples, d = v.decaySamples, sustain = v.sustainLatched;
        const int attackFrames = static_cast<int>(std::clamp<int64_t>(int64_t(attackEnd(v)) - n + 1, 0, m));
        const int decayFrames =
            static_cast<int>(std::clamp<int64_t>(int64_t(decayEnd(v)) - n + 1, attackFrames, m)) - attackFrames;
        double* level = chunk.level + i;
        for (int j = 0; j < attackFrames; ++j) level[j] = attackLevel(n + j, a);
        for (int j = attackFrames; j < attackFrames + decayFrames; ++j) level[j] = decayLevel(n + j, a, d, sustain);
        for (int j = attackFrames + decayFrames; j < m; ++j) level[j] = sustain;
        for (int j = 0; j < m; ++j) {
          chunk.counter[i + j] = n + j;
          chunk.fading[i + j] = 0;
        }
        i += m;
        chunk.lowestCounter = std::min(chunk.lowestCounter, n);
        v.envLevel = chunk.level[i - 1];
        v.lastEnvLevel = v.envLevel;
        v.lastSampleIndex = n + m - 1;
        v.sampleCounter = n + m;
        continue;
      }
    }
    if (step(v, s, n, g)) chunk.phaseReset = i;
    chunk.level[i] = v.envLevel;
    chunk.counter[i] = v.sampleCounter;
    chunk.lowestCounter = std::min(chunk.lowestCounter, v.sampleCounter);
    chunk.fading[i] = v.noteSamples <= s.rate.fadeSamples;
    v.sampleCounter = v.sampleCounter + 1;
    ++i;
  }
  return i;
}

void envelopeStep(Engine& s, int32_t n) { envelopeStep(s.voice, s, n); }
