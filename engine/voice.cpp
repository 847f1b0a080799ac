// SPDX-License-Identifier: GPL-3.0-or-later
// Real-time rule: audioCallback, nextSample and voiceSample run on the audio thread and never allocate, lock, log, throw or call the GUI.
//
// Words: a chunk is up to 256 frames of a buffer that read one gate; a run is
// consecutive sounding frames of a chunk that share one phase step and one
// morph segment (at 440 Hz about ten frames each: the accumulator's rounding
// changes with the binade of the phase and at a wrap). Per chunk,
// envelopeChunk steps the envelope and the counter; advanceChunk moves the
// phase exactly as nextSample does and gathers the runs; renderVoiceRuns
// computes their harmonic sums; a last loop applies the envelope and the
// onset factor.
#include "engine/voice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/engine_state.h"
#include "engine/envelope.h"
#include "engine/morph_unit.h"
#include "engine/tuning.h"
#include "engine/voice_kernel.h"
#include "platform/denormals.h"

namespace {

constexpr unsigned long kMaxCallbackFrames = 1024;  // the chord mix is summed in parts of this many frames

// (c / onset)^5 in single precision; at 44100 Hz (onset 100): 0 at c = 0,
// 0.03125 at 50, about 0.951 at 99.
inline float onsetFactor(int32_t c, int32_t onsetSamples) {
  return std::pow(static_cast<float>(c) / static_cast<float>(onsetSamples), 5.0f);
}

// The morph segment of the last position looked up, with the positions it
// covers: positions rise by one per frame, so the search runs again only when
// one leaves the segment. Same k and w as morphSegment.
struct SegmentCache {
  int k = 0;
  bool pastLast = false;
  double start = 1.0, end = 0.0;  // empty: the first lookup searches

  void find(const MorphView& view, int32_t c) {
    if (c >= start && c < end) return;
    double w = 0.0;
    morphSegment(view, c, k, w);
    const int last = view.offsetCount - 1;
    const double* off = view.keySampleOffset;
    pastLast = last > 0 && c >= off[last];
    constexpr double kBelow = -1.0, kBeyond = 4294967296.0;
    if (k == 0) {
      start = kBelow, end = kBeyond;
    } else if (pastLast) {
      start = off[last], end = kBeyond;
    } else {
      start = k == 1 ? kBelow : off[k - 1], end = off[k];
    }
  }

  // The weight of the current segment as a run carries it: the same
  // (c - off[k-1]) / (off[k] - off[k-1]) for each of its frames.
  void weightOf(const MorphView& view, VoiceRun& run) const {
    const double* off = view.keySampleOffset;
    run.weightKind = k == 0 ? kWeightZero : pastLast ? kWeightOne : kWeightRamp;
    run.weightFrom = k > 0 ? off[k - 1] : 0.0;
    run.weightSpan = k > 0 ? off[k] - off[k - 1] : 1.0;
  }
};

inline uint64_t bitsOf(double x) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

// One frame's phase advance, as the rules make it: add the increment, then
// take off one turn at 1 (at most 0.2844 cycles per sample: one suffices).
// error is the accumulator's own rounding: the exact advance - increment.
struct PhaseAdvance {
  double next;
  double error;
  bool wrapped;
};
inline PhaseAdvance advancePhase(double x, double increment) {
  const double advanced = x + increment;
  const bool wrapped = advanced >= 1.0;
  return {wrapped ? advanced - 1.0 : advanced, (advanced - x) - increment, wrapped};
}

// Moves the phase through a chunk exactly as nextSample moves it and gathers
// the sounding frames into runs of one phase step and one morph segment. A
// frame that the envelope or the onset silences needs no harmonic sum; the
// frame after such a gap restarts the phasors (resync). Most frames only
// extend the open run: they differ from the previous frame in nothing the run
// records. Returns the number of runs.
//
// steady: the chunk of a held or releasing note, where every frame sounds, at
// one increment, with consecutive positions inside the one morph segment
// already in segments, and no phase restart. Then only the step error and the
// wrap can end a run, and the other tests fall away at compile time.
template <bool steady>
int gatherRuns(const MorphView& view, const EnvelopeChunk& envelope, int count, double noteIncrement,
               double fadeIncrement, double& phase, SegmentCache& segments, VoiceRun* runs) {
  int runCount = 0;
  VoiceRun* run = nullptr;  // the open run
  int frames = 0;           // its frames so far
  bool open = false;        // the previous frame sounded and belongs to run
  uint64_t lastError = 0;   // as bits: never NaN, and an exact zero difference is +0
  double lastIncrement = 0.0;
  bool lastWrapped = false;
  int32_t segmentEnd = 0;   // the first position past the open run's segment
  const double steadyIncrement = envelope.fading[0] ? fadeIncrement : noteIncrement;
  double x = phase;
  for (int i = 0; i < count; ++i) {
    if (!steady && i == envelope.phaseReset) x = 0.0;
    const double increment = steady ? steadyIncrement : envelope.fading[i] ? fadeIncrement : noteIncrement;
    const PhaseAdvance step = advancePhase(x, increment);
    x = step.next;
    const int32_t c = envelope.counter[i];
    const bool sounding = steady || ((envelope.level[i] != 0.0) & (c != 0));
    // Sounding neighbours have consecutive positions, so c leaves the
    // segment exactly when it reaches its end.
    const bool sameRun = steady || ((increment == lastIncrement) & (c != segmentEnd));
    const uint64_t error = bitsOf(step.error);
    if (open & sounding & (error == lastError) & (step.wrapped == lastWrapped) & sameRun) {
      ++frames;
      continue;
    }
    if (!sounding) {
      open = false;
      continue;
    }
    const bool continues = open && (steady || increment == lastIncrement);
    if (continues && (steady || c != segmentEnd) && frames == 1 && run->resync) {
      // The frame after a restart sets the step of its run.
      run->stepError = step.error;
      run->wrapped = step.wrapped;
      ++frames;
    } else {
      if (run != nullptr) run->count = frames;
      if (!steady) {
        segments.find(view, c);
        segmentEnd = segments.end < INT32_MAX ? static_cast<int32_t>(segments.end) : INT32_MAX;
      }
      run = &runs[runCount++];
      run->first = i;
      run->counter = c;
      run->segment = segments.k;
      run->phase = x;
      run->increment = increment;
      run->stepError = step.error;
      run->wrapped = step.wrapped;
      run->resync = !continues;
      segments.weightOf(view, *run);
      frames = 1;
    }
    open = true;
    lastError = error;
    lastWrapped = step.wrapped;
    lastIncrement = increment;
  }
  if (run != nullptr) run->count = frames;
  phase = x;
  return runCount;
}

// Whether a chunk is steady (see gatherRuns); finds its segment when it is.
bool isSteadyChunk(const MorphView& view, const EnvelopeChunk& envelope, int count, SegmentCache& segments) {
  if (envelope.phaseReset >= 0) return false;
  const int32_t first = envelope.counter[0];
  if (first <= 0 || envelope.counter[count - 1] != int64_t{first} + count - 1) return false;
  // Two loops, each over one element type and in a form that vectorises.
  double allSound = 1.0;
  for (int i = 0; i < count; ++i) allSound = envelope.level[i] == 0.0 ? 0.0 : allSound;
  int fading = 0;
  for (int i = 0; i < count; ++i) fading += envelope.fading[i];
  if (allSound == 0.0 || (fading != 0 && fading != count)) return false;
  segments.find(view, first);
  return envelope.counter[count - 1] < segments.end;
}

// The phase through a chunk and its runs; without a view (nothing sounds)
// only the phase moves.
int advanceChunk(const MorphView* view, const EnvelopeChunk& envelope, int count, double noteIncrement,
                 double fadeIncrement, double& phase, SegmentCache& segments, VoiceRun* runs) {
  if (view == nullptr) {
    for (int i = 0; i < count; ++i) {
      if (i == envelope.phaseReset) phase = 0.0;
      phase = advancePhase(phase, envelope.fading[i] ? fadeIncrement : noteIncrement).next;
    }
    return 0;
  }
  if (isSteadyChunk(*view, envelope, count, segments))
    return gatherRuns<true>(*view, envelope, count, noteIncrement, fadeIncrement, phase, segments, runs);
  return gatherRuns<false>(*view, envelope, count, noteIncrement, fadeIncrement, phase, segments, runs);
}

}  // namespace

double voiceSample(const MorphView& view, int32_t playPosition, double x) {
  return morphValue(view, playPosition, x);
}

float nextSample(VoiceState& v, Engine& s, const MorphView* view, int32_t counter) {
  s.playPosition.store(counter, std::memory_order_relaxed);
  const double note = s.noteFrequency.load();
  if (note <= 0) return 0.0f;
  const double f = v.noteSamples <= s.rate.fadeSamples ? s.fadeFrequency.load() : note;
  v.phaseIncrement = f / s.rate.sampleRate;
  v.phase = advancePhase(v.phase, v.phaseIncrement).next;
  if (view == nullptr || view->keyframeCount == 0) return 0.0f;
  return static_cast<float>(voiceSample(*view, counter, v.phase));
}

namespace {

// What every voice of a buffer shares: the pitch wheel's factor and the band limit.
struct BufferTuning {
  double bend = 1.0;
  bool bandLimit = false;
  double sampleRate = kSampleRate;
  int32_t onsetSamples = kOnsetSamples;
};

// One voice through a buffer: its envelope chunk by chunk, its phase and its
// harmonic sums. For each chunk emit(done, count, values, envelope, levelBefore)
// receives the frames' harmonic sums and envelope; the velocity factor is
// v.noteLevel from the chunk's attack start on (phaseReset), levelBefore
// before it. Returns the last frame's counter (the morph position).
template <typename Emit>
int32_t runVoice(VoiceState& v, Engine& s, const EnvelopeSource& in, const std::atomic<double>& noteLevel,
                 const MorphView* view, const BufferTuning& tuning, unsigned long frameCount, int32_t lastCounter,
                 Emit&& emit) {
  SegmentCache segments;
  EnvelopeChunk envelope;
  VoiceRun runs[kChunkFrames];
  double values[kChunkFrames];

  unsigned long done = 0;
  while (done < frameCount) {
    const int most = static_cast<int>(std::min<unsigned long>(frameCount - done, kChunkFrames));
    const int chunk = envelopeChunk(v, s, in, most, envelope);

    // The phase moves exactly as nextSample moves it, with the frequencies
    // the envelope read after the chunk's one gate reading.
    const double note = envelope.noteFrequency * tuning.bend;
    const double fade = envelope.fadeFrequency * tuning.bend;
    lastCounter = envelope.counter[chunk - 1];
    int runCount = 0;
    if (note > 0) {
      const double noteIncrement = note / tuning.sampleRate, fadeIncrement = fade / tuning.sampleRate;
      runCount = advanceChunk(view, envelope, chunk, noteIncrement, fadeIncrement, v.phase, segments, runs);
      v.phaseIncrement = envelope.fading[chunk - 1] ? fadeIncrement : noteIncrement;
    }

    std::fill(values, values + chunk, 0.0);
    if (runCount > 0) renderRuns(*view, runs, runCount, tuning.bandLimit, tuning.sampleRate, values);

    const double levelBefore = v.noteLevel;
    if (envelope.phaseReset >= 0) v.noteLevel = noteLevel.load(std::memory_order_relaxed);
    emit(done, chunk, values, envelope, levelBefore);
    done += chunk;
  }
  return lastCounter;
}

// The frame's envelope level times its velocity factor.
inline double frameLevel(const EnvelopeChunk& envelope, int i, double levelBefore, double levelAfter) {
  const bool after = envelope.phaseReset >= 0 && i >= envelope.phaseReset;
  return envelope.level[i] * (after ? levelAfter : levelBefore);
}

EnvelopeSource envelopeSourceOf(VoiceInput& in) {
  return {&in.gate, &in.releaseRequest, &in.noteFrequency, &in.fadeFrequency};
}

// A voice of a chord needs the callback while its gate is up, its level is
// not yet 0 or a release waits for it; a silent one is skipped whole (its next
// note starts from silence: no fade, and the attack restarts counter and phase).
bool needsRendering(const ChordVoice& c, const VoiceInput& in) {
  return in.gate.load(std::memory_order_relaxed) != 0 || c.voice.envLevel != 0.0 ||
         in.releaseRequest.load(std::memory_order_relaxed) != 0;
}

// The headroom a voice of a chord sounds with, and the sum of the voices.
// Each voice takes the headroom of the count chosen at its attack start, as
// it takes its velocity factor, and keeps it until its next attack: a change
// of the count never makes a sounding note jump. The frames of the voices
// whose headroom is the current one are summed into mix, to be scaled
// together (frameCount long, zeroed here); those of a voice started under
// another count go scaled into aside, zeroed at its first frame (asideUsed).
struct ChordMix {
  double headroom;  // of the count chosen now
  double* mix;
  double* aside;
  bool asideUsed = false;
};

// The voices of a chord, summed into the mix. Each frame of a voice is the
// one voice's frame as that would be stored, before its rounding to a float.
// False when none sounded.
bool renderChordVoices(Engine& s, const MorphView* view, const BufferTuning& tuning, unsigned long frameCount,
                       ChordMix& sum) {
  double* const mix = sum.mix;
  bool any = false;
  for (int i = 0; i < kMaxVoices; ++i) {
    ChordVoice& c = s.chordVoices[i];
    VoiceInput& in = s.voiceInputs[i];
    if (!needsRendering(c, in)) {
      if (in.sounding.load(std::memory_order_relaxed) != 0) in.sounding.store(0, std::memory_order_relaxed);
      // Its morph position runs on, as the one voice's does in silence, so
      // the spectrum canvas following it reaches the last key and rests.
      c.lastCounter = static_cast<int32_t>(std::min<int64_t>(int64_t{c.lastCounter} + frameCount, INT32_MAX));
      continue;
    }
    if (!any) std::fill(mix, mix + frameCount, 0.0);
    any = true;
    VoiceState v = c.voice;
    c.lastCounter = runVoice(v, s, envelopeSourceOf(in), in.level, view, tuning, frameCount, c.lastCounter,
                             [&](unsigned long done, int chunk, const double* values, const EnvelopeChunk& envelope,
                                 double levelBefore) {
                               const double headroomBefore = c.headroom;
                               if (envelope.phaseReset >= 0) c.headroom = sum.headroom;
                               for (int f = 0; f < chunk; ++f) {
                                 double sample = static_cast<double>(static_cast<float>(values[f])) *
                                                 frameLevel(envelope, f, levelBefore, v.noteLevel);
                                 const int32_t n = envelope.counter[f];
                                 if (n < tuning.onsetSamples) sample *= onsetFactor(n, tuning.onsetSamples);
                                 const bool started = envelope.phaseReset >= 0 && f >= envelope.phaseReset;
                                 const double headroom = started ? c.headroom : headroomBefore;
                                 if (headroom == sum.headroom || sample == 0.0) {
                                   mix[done + f] += sample;
                                 } else {
                                   if (!sum.asideUsed) std::fill(sum.aside, sum.aside + frameCount, 0.0);
                                   sum.asideUsed = true;
                                   sum.aside[done + f] += sample * headroom;
                                 }
                               }
                             });
    c.voice = v;
    in.sounding.store(needsRendering(c, in) ? 1 : 0, std::memory_order_relaxed);
  }
  return any;
}

}  // namespace

void audioCallback(float* out, unsigned long frameCount, void* userData) {
  const FlushDenormals flushed;  // for this buffer; the thread's own mode comes back at its end
  Engine& s = *static_cast<Engine*>(userData);
  const MorphUnit* unit = acquireMorph(s);
  const bool voiced = unit != nullptr && unit->keyframeCount > 0;
  const MorphView view = voiced ? morphViewOfUnit(*unit) : MorphView{};

  BufferTuning tuning;
  tuning.bend = bendFactor(s.pitchBend.load(std::memory_order_relaxed), s.bendRange.load(std::memory_order_relaxed));
  tuning.bandLimit = s.bandLimitOn.load(std::memory_order_relaxed) != 0;
  tuning.sampleRate = s.rate.sampleRate;
  tuning.onsetSamples = s.rate.onsetSamples;

  // The one voice: the monophonic voice of the engine record's own fields.
  VoiceState v = s.voice;
  const int32_t lastCounter = runVoice(
      v, s, envelopeSourceOf(s), s.noteLevel, voiced ? &view : nullptr, tuning, frameCount,
      s.playPosition.load(std::memory_order_relaxed),
      [&](unsigned long done, int chunk, const double* values, const EnvelopeChunk& envelope, double levelBefore) {
        for (int i = 0; i < chunk; ++i) {
          out[done + i] = static_cast<float>(static_cast<double>(static_cast<float>(values[i])) *
                                             frameLevel(envelope, i, levelBefore, v.noteLevel));
        }
        // The onset shaping of the first frames after an attack start, on top.
        if (envelope.lowestCounter < tuning.onsetSamples) {
          for (int i = 0; i < chunk; ++i) {
            const int32_t c = envelope.counter[i];
            if (c < tuning.onsetSamples) {
              const double sample = static_cast<double>(static_cast<float>(values[i])) *
                                    frameLevel(envelope, i, levelBefore, v.noteLevel);
              out[done + i] = static_cast<float>(sample * onsetFactor(c, tuning.onsetSamples));
            }
          }
        }
      });
  s.voice = v;
  s.playPosition.store(lastCounter, std::memory_order_relaxed);

  // The voices of a chord, each with the headroom of the count chosen at its
  // attack start (exactly 1 for one voice). Their sum goes on top of the one voice, which in chord
  // mode only ever plays out a release left from before the change.
  double mix[kMaxCallbackFrames], aside[kMaxCallbackFrames];
  unsigned long done = 0;
  while (done < frameCount) {
    const unsigned long part = std::min<unsigned long>(frameCount - done, kMaxCallbackFrames);
    ChordMix sum{1.0 / std::sqrt(static_cast<double>(s.voicesChosen.load(std::memory_order_relaxed))), mix, aside};
    if (renderChordVoices(s, voiced ? &view : nullptr, tuning, part, sum)) {
      if (sum.asideUsed) {
        for (unsigned long i = 0; i < part; ++i)
          out[done + i] = static_cast<float>(static_cast<double>(out[done + i]) + mix[i] * sum.headroom + aside[i]);
      } else {
        for (unsigned long i = 0; i < part; ++i)
          out[done + i] = static_cast<float>(static_cast<double>(out[done + i]) + mix[i] * sum.headroom);
      }
    }
    done += part;
  }
  if (s.voicesChosen.load(std::memory_order_relaxed) > 1)
    s.playPosition.store(s.chordVoices[s.latestVoice.load(std::memory_order_relaxed)].lastCounter,
                         std::memory_order_relaxed);
  releaseMorph(s);
}
