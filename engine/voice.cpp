// Real-time rule: audioCallback, nextSample and voiceSample run on the audio thread and never allocate, lock, log, throw or call the GUI.
//
// Morph example: keys at offsets 0, 22880 and 45760. Position 11440 lies in
// segment k = 1 with w = 0.5 (the mean of keys 0 and 1); position 22880 in
// segment k = 2 with w = 0, exactly key 1; from 45760 on k = 2, w = 1, key 2
// held for as long as the note sounds.
//
// The callback runs each buffer in chunks of up to 256 frames: envelopeRun
// steps the envelope and the counter; a frame loop moves the phase exactly as
// nextSample does and notes what the voice needs; renderVoiceFrames computes
// the harmonic sums of the frames that sound; a last loop applies the envelope
// and the onset factor.
#include "engine/voice.h"

#include <algorithm>
#include <cmath>

#include "app/state.h"
#include "engine/envelope.h"
#include "engine/morph_unit.h"
#include "engine/voice_kernel.h"
#include "engine/voice_locals.h"

namespace {

constexpr int kChunkFrames = 256;

inline double keyAmplitude(const MorphView& view, int k, int h) {
  const int i = k * kHarmonicCount + h;
  return i < view.ampCount ? view.morphAmp[i] : 0.0;
}

// (c / 100)^5 in single precision: 0 at c = 0, 0.03125 at 50, about 0.951 at 99.
inline float onsetFactor(int32_t c) { return std::pow(static_cast<float>(c) / 100.0f, 5.0f); }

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

  double weight(const MorphView& view, int32_t c) const {
    if (k == 0) return 0.0;
    if (pastLast) return 1.0;
    const double* off = view.keySampleOffset;
    return (c - off[k - 1]) / (off[k] - off[k - 1]);
  }
};

}  // namespace

MorphView morphViewOfState(const AppState& s) {
  MorphView view;
  view.keySampleOffset = s.keySampleOffset.data();
  view.offsetCount = std::max<int>(1, static_cast<int>(s.keySampleOffset.size()));
  view.morphAmp = s.morphAmp.data();
  view.ampCount = static_cast<int>(s.morphAmp.size());
  view.phaseSin = s.phaseSin.data();
  view.phaseCos = s.phaseCos.data();
  view.keyframeCount = static_cast<int>(s.keyframes.size());
  return view;
}

MorphView morphViewOfUnit(const MorphUnit& unit) {
  MorphView view;
  view.keySampleOffset = unit.keySampleOffset;
  view.offsetCount = std::max<int>(1, unit.offsetCount);
  view.morphAmp = unit.morphAmp;
  view.ampCount = unit.ampCount;
  view.phaseSin = unit.phaseSin;
  view.phaseCos = unit.phaseCos;
  view.keyframeCount = unit.keyframeCount;
  return view;
}

void morphSegment(const MorphView& view, int32_t position, int& k, double& w) {
  const int last = view.offsetCount - 1;
  const double* off = view.keySampleOffset;
  if (last <= 0) {
    k = 0;
    w = 0.0;
  } else if (position >= off[last]) {
    k = last;
    w = 1.0;
  } else {
    k = 1;
    while (!(position < off[k])) ++k;
    w = (position - off[k - 1]) / (off[k] - off[k - 1]);
  }
}

void morphAmplitudes(const MorphView& view, int32_t position, double amplitudes[32]) {
  int k = 0;
  double w = 0.0;
  morphSegment(view, position, k, w);
  for (int h = 0; h < kHarmonicCount; ++h) {
    if (k == 0) {
      amplitudes[h] = keyAmplitude(view, 0, h);
    } else {
      const double a0 = keyAmplitude(view, k - 1, h);
      amplitudes[h] = (keyAmplitude(view, k, h) - a0) * w + a0;
    }
  }
}

double morphValue(const MorphView& view, int32_t position, double x) {
  double a[kHarmonicCount];
  morphAmplitudes(view, position, a);
  double sum = 0.0;
  for (int h = 0; h < kHarmonicCount; ++h) {
    const double theta = (h + 1) * kTwoPi * x;
    sum = sum + a[h] * view.phaseSin[h] * std::sin(theta) + a[h] * view.phaseCos[h] * std::cos(theta);
  }
  return sum;
}

double voiceSample(const MorphView& view, int32_t playPosition, double x) {
  return morphValue(view, playPosition, x);
}

float nextSample(VoiceLocals& v, AppState& s, const MorphView* view, int32_t counter) {
  s.playPosition.store(counter, std::memory_order_relaxed);
  const double note = s.noteFrequency.load();
  if (note <= 0) return 0.0f;
  const double f = v.noteSamples <= kFadeSamples ? s.fadeFrequency.load() : note;
  v.phaseIncrement = f / kSampleRate;
  v.phase = v.phase + v.phaseIncrement;
  if (v.phase >= 1.0) v.phase -= 1.0;  // at most 0.2844 cycles per sample: one turn suffices
  if (view == nullptr || view->keyframeCount == 0) return 0.0f;
  return static_cast<float>(voiceSample(*view, counter, v.phase));
}

int audioCallback(const void* /*input*/, void* output, unsigned long frameCount,
                  const PaStreamCallbackTimeInfo* /*timeInfo*/, PaStreamCallbackFlags /*statusFlags*/,
                  void* userData) {
  AppState& s = *static_cast<AppState*>(userData);
  float* out = static_cast<float*>(output);
  const MorphUnit* unit = acquireMorph(s);
  const bool voiced = unit != nullptr && unit->keyframeCount > 0;
  const MorphView view = voiced ? morphViewOfUnit(*unit) : MorphView{};
  VoiceLocals v = loadVoiceLocals(s);

  SegmentCache segments;

  VoiceFrame frames[kChunkFrames];
  int frameOf[kChunkFrames];
  double values[kChunkFrames];
  EnvelopeFrame envelope[kChunkFrames];

  int32_t lastCounter = s.playPosition.load(std::memory_order_relaxed);
  unsigned long done = 0;
  while (done < frameCount) {
    const int chunk = static_cast<int>(std::min<unsigned long>(frameCount - done, kChunkFrames));
    int voicedFrames = 0;
    bool haveLast = false;  // the kernel restarts at the start of each chunk
    double lastPhase = 0.0, lastIncrement = 0.0;

    envelopeRun(v, s, chunk, envelope);
    // Kept in registers: v's address went to envelopeRun, so the atomic loads
    // below would otherwise make every frame store and reload it.
    double phase = v.phase, phaseIncrement = v.phaseIncrement;
    double lastFrequency = -1.0, frequencyIncrement = 0.0;
    for (int i = 0; i < chunk; ++i) {
      const EnvelopeFrame& e = envelope[i];
      if (e.phaseReset) phase = 0.0;
      const int32_t c = e.counter;
      const double note = s.noteFrequency.load();
      if (note > 0) {
        const double f = e.noteSamples <= kFadeSamples ? s.fadeFrequency.load() : note;
        if (f != lastFrequency) {  // the same division as every frame, done once per frequency
          lastFrequency = f;
          frequencyIncrement = f / kSampleRate;
        }
        const double increment = frequencyIncrement;
        const double start = phase;
        const double advanced = start + increment;
        const bool wrapped = advanced >= 1.0;
        phaseIncrement = increment;
        phase = wrapped ? advanced - 1.0 : advanced;
        // A frame that the envelope or the onset silences needs no harmonic sum.
        if (voiced && e.level != 0.0 && c != 0) {
          VoiceFrame& frame = frames[voicedFrames];
          frame.phase = phase;
          frame.increment = increment;
          frame.stepError = (advanced - start) - increment;
          frame.wrapped = wrapped ? 1 : 0;
          frame.resync = !(haveLast && start == lastPhase && increment == lastIncrement);
          segments.find(view, c);
          frame.segment = segments.k;
          frame.weight = segments.weight(view, c);
          frameOf[voicedFrames++] = i;
          haveLast = true;
          lastPhase = phase;
          lastIncrement = increment;
        }
      }
      lastCounter = c;
    }
    v.phase = phase;
    v.phaseIncrement = phaseIncrement;

    if (voicedFrames > 0) renderVoiceFrames(view, frames, voicedFrames, values);

    float voice[kChunkFrames];
    std::fill(voice, voice + chunk, 0.0f);
    for (int j = 0; j < voicedFrames; ++j) voice[frameOf[j]] = static_cast<float>(values[j]);
    for (int i = 0; i < chunk; ++i) {
      double sample = static_cast<double>(voice[i]) * envelope[i].level;
      if (envelope[i].counter < kOnsetSamples) sample *= onsetFactor(envelope[i].counter);
      out[done + i] = static_cast<float>(sample);
    }
    done += chunk;
  }

  storeVoiceLocals(s, v);
  s.playPosition.store(lastCounter, std::memory_order_relaxed);
  releaseMorph(s);
  return paContinue;
}
