// SPDX-License-Identifier: GPL-3.0-or-later
// The wavetable export and the cycle import. GUI thread.
//
// The export sums the harmonics as harmonicSum does (engine/voice.cpp), in
// the same order with the same roundings, but a harmonic at a time across
// the 2048 phases of a frame, so the loop runs over samples: the factors
// amplitude * phase and the sines and cosines of the phases are the same
// doubles either way, and each sample sees the same additions in the same
// order, so every value equals morphValue's bit for bit.
#include "morph/wavetable.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

namespace {

// sin and cos of (h + 1) * kTwoPi * x at x = i / 2048, as morphValue computes
// its angles: harmonic h's 2048 values in a row.
struct FramePhases {
  std::vector<double> sines;    // [h * 2048 + i]
  std::vector<double> cosines;
};

const FramePhases& framePhases() {
  static const FramePhases phases = [] {
    FramePhases p;
    p.sines.resize(static_cast<size_t>(kHarmonicCount) * kWavetableFrameLength);
    p.cosines.resize(p.sines.size());
    for (int h = 0; h < kHarmonicCount; ++h) {
      for (int i = 0; i < kWavetableFrameLength; ++i) {
        const double x = static_cast<double>(i) / kWavetableFrameLength;
        const double theta = (h + 1) * kTwoPi * x;
        p.sines[static_cast<size_t>(h * kWavetableFrameLength + i)] = std::sin(theta);
        p.cosines[static_cast<size_t>(h * kWavetableFrameLength + i)] = std::cos(theta);
      }
    }
    return p;
  }();
  return phases;
}

std::string countText(int64_t n) { return std::to_string(n) + (n == 1 ? " sample" : " samples"); }

}  // namespace

int32_t wavetableFramePosition(const MorphView& view, int frame) {
  const double last = view.keySampleOffset[view.offsetCount - 1];
  return static_cast<int32_t>(std::nearbyint(frame * last / (kWavetableFrameCount - 1)));
}

WavetableExport exportWavetable(const MorphView& view) {
  assert(view.keyframeCount > 0 && "a wavetable needs a stored slot");
  const FramePhases& phases = framePhases();
  std::vector<double> values(static_cast<size_t>(kWavetableFrameCount) * kWavetableFrameLength, 0.0);
  for (int f = 0; f < kWavetableFrameCount; ++f) {
    double amplitudes[kHarmonicCount];
    morphAmplitudes(view, wavetableFramePosition(view, f), amplitudes);
    double* sum = values.data() + static_cast<size_t>(f) * kWavetableFrameLength;
    for (int h = 0; h < kHarmonicCount; ++h) {
      const double sineFactor = amplitudes[h] * view.phaseSin[h];
      const double cosineFactor = amplitudes[h] * view.phaseCos[h];
      const double* s = phases.sines.data() + static_cast<size_t>(h) * kWavetableFrameLength;
      const double* c = phases.cosines.data() + static_cast<size_t>(h) * kWavetableFrameLength;
      for (int i = 0; i < kWavetableFrameLength; ++i) sum[i] = sum[i] + sineFactor * s[i] + cosineFactor * c[i];
    }
  }
  WavetableExport out;
  for (double v : values) out.peak = std::fmax(out.peak, std::fabs(v));
  if (out.peak > 1.0) out.scale = 1.0 / out.peak;
  out.samples.resize(values.size());
  for (size_t i = 0; i < values.size(); ++i) out.samples[i] = static_cast<float>(values[i] * out.scale);
  return out;
}

namespace {

// A cycle's harmonics as the resampling needs them: the mean, the cosine and
// sine amplitudes of harmonics 1..full, and for a short even cycle the
// Nyquist harmonic's cosine.
struct CycleHarmonics {
  double mean = 0.0;
  std::vector<double> cosine, sine;  // [k], k = 1..full; [0] unused
  int64_t full = 0;
  bool nyquist = false;
  double nyquistCosine = 0.0;
  int64_t nyquistHarmonic = 0;
};

// The discrete Fourier sums of n samples for harmonics 1..full, by tables of
// one turn * m / n (harmonic k at sample i is entry k * i mod n). The turn is
// kTwoPi, as in every harmonic of the program.
void fourierSums(const double* samples, int64_t n, int64_t full, std::vector<double>& cosine,
                 std::vector<double>& sine) {
  std::vector<double> cosTable(static_cast<size_t>(n)), sinTable(static_cast<size_t>(n));
  for (int64_t m = 0; m < n; ++m) {
    const double angle = kTwoPi * static_cast<double>(m) / static_cast<double>(n);
    cosTable[static_cast<size_t>(m)] = std::cos(angle);
    sinTable[static_cast<size_t>(m)] = std::sin(angle);
  }
  cosine.assign(static_cast<size_t>(full) + 1, 0.0);
  sine.assign(static_cast<size_t>(full) + 1, 0.0);
  for (int64_t k = 1; k <= full; ++k) {
    double sumCos = 0.0, sumSin = 0.0;
    int64_t m = 0;  // k * i mod n, stepped
    for (int64_t i = 0; i < n; ++i) {
      sumCos += samples[i] * cosTable[static_cast<size_t>(m)];
      sumSin += samples[i] * sinTable[static_cast<size_t>(m)];
      m += k;
      if (m >= n) m -= n;
    }
    cosine[static_cast<size_t>(k)] = 2.0 * sumCos / static_cast<double>(n);
    sine[static_cast<size_t>(k)] = 2.0 * sumSin / static_cast<double>(n);
  }
}

CycleHarmonics harmonicsOfSamples(const double* samples, int64_t n) {
  CycleHarmonics h;
  // Full harmonics below the cycle's Nyquist limit, up to 128; a cycle of an
  // even length of 256 or less has its Nyquist harmonic too, a cosine only.
  h.full = std::min<int64_t>(kImportHarmonicLimit, (n - 1) / 2);
  h.nyquist = n % 2 == 0 && n / 2 <= kImportHarmonicLimit;
  h.nyquistHarmonic = n / 2;
  for (int64_t i = 0; i < n; ++i) h.mean += samples[i];
  h.mean /= static_cast<double>(n);
  fourierSums(samples, n, h.full, h.cosine, h.sine);
  if (h.nyquist) {
    for (int64_t i = 0; i < n; ++i) h.nyquistCosine += (i % 2 == 0 ? samples[i] : -samples[i]);
    h.nyquistCosine /= static_cast<double>(n);
  }
  return h;
}

double sinc(double x) { return x == 0.0 ? 1.0 : std::sin(x) / x; }

// A long cycle's harmonics from the averages of its kReducedCycleLength
// spans. Sample i stands for the stretch [i, i + 1) of the cycle's count
// samples, span j for [j w, (j + 1) w) with w = count / spans. Harmonic k of
// the span averages is the samples' harmonic k times sinc(pi k / spans)
// (the averaging), sinc(pi k / count) (a sample held over its stretch) and a
// turn of pi k (1 / spans - 1 / count) (the spans' and the samples' centres):
// dividing those out leaves the samples' own harmonic, up to what folds down
// from near the span count.
CycleHarmonics harmonicsOfSpanAverages(const std::vector<double>& averages, int64_t count) {
  const int64_t spans = static_cast<int64_t>(averages.size());
  CycleHarmonics h;
  h.full = kImportHarmonicLimit;
  for (double v : averages) h.mean += v;
  h.mean /= static_cast<double>(spans);
  fourierSums(averages.data(), spans, h.full, h.cosine, h.sine);
  for (int64_t k = 1; k <= h.full; ++k) {
    const double pk = kTwoPi / 2 * static_cast<double>(k);
    const double gain = sinc(pk / static_cast<double>(spans)) * sinc(pk / static_cast<double>(count));
    const double turn = pk * (1.0 / static_cast<double>(spans) - 1.0 / static_cast<double>(count));
    // a cos + b sin = R cos(x - alpha): the averages show alpha less turn,
    // scaled by gain; turned back and scaled up here.
    const double c = h.cosine[static_cast<size_t>(k)], s = h.sine[static_cast<size_t>(k)];
    h.cosine[static_cast<size_t>(k)] = (c * std::cos(turn) - s * std::sin(turn)) / gain;
    h.sine[static_cast<size_t>(k)] = (s * std::cos(turn) + c * std::sin(turn)) / gain;
  }
  return h;
}

// The harmonics evaluated at phase j / 256 (harmonic k's angle a turn times
// (k j mod 256) / 256), scaled to peak 1 where they exceed it.
Result<CycleTable> tableOfHarmonics(const CycleHarmonics& h) {
  constexpr int kPoints = kTableSize - 1;  // 256 distinct phases
  std::array<double, kPoints> pointCos, pointSin;
  for (int m = 0; m < kPoints; ++m) {
    pointCos[static_cast<size_t>(m)] = std::cos(kTwoPi * m / kPoints);
    pointSin[static_cast<size_t>(m)] = std::sin(kTwoPi * m / kPoints);
  }
  CycleTable out;
  for (int j = 0; j < kPoints; ++j) {
    double v = h.mean;
    for (int64_t k = 1; k <= h.full; ++k) {
      const size_t m = static_cast<size_t>((k * j) % kPoints);
      v += h.cosine[static_cast<size_t>(k)] * pointCos[m] + h.sine[static_cast<size_t>(k)] * pointSin[m];
    }
    if (h.nyquist) v += h.nyquistCosine * pointCos[static_cast<size_t>((h.nyquistHarmonic * j) % kPoints)];
    out.table[static_cast<size_t>(j)] = v;
  }
  out.table[kPoints] = out.table[0];

  double peak = 0.0;
  for (double v : out.table) {
    if (!(std::fabs(v) <= peak)) peak = std::fabs(v);  // a NaN becomes the peak and is refused below
  }
  if (!std::isfinite(peak)) return Failure{"The samples are too large to import."};
  if (peak > 1.0) {
    out.scale = 1.0 / peak;
    for (double& v : out.table) v *= out.scale;
  }
  return out;
}

std::string sampleProblem(int64_t index, double value) {
  if (!std::isfinite(value)) {
    return "Sample " + std::to_string(index) + " is not a number (NaN or infinity); nothing was imported.";
  }
  char text[160];
  std::snprintf(text, sizeof text, "Sample %lld is %.6g, beyond the largest sample that can be imported (%.6g); nothing was imported.",
                static_cast<long long>(index), value, kMaxImportSample);
  return text;
}

}  // namespace

CycleReduction::CycleReduction(int64_t count) : count_(count), spanEndScaled_(count) {
  assert(count >= kMinimumCycleLength && "a cycle has at least 16 samples");
  if (count <= kExactCycleLimit) {
    samples_.reserve(static_cast<size_t>(count));
  } else {
    sums_.assign(kReducedCycleLength, 0.0);
  }
}

bool CycleReduction::take(const double* samples, size_t n) {
  assert(taken_ + static_cast<int64_t>(n) <= count_ && "no more samples than the cycle holds");
  for (size_t i = 0; i < n; ++i) {
    // Within the range this also refuses NaN, which every comparison fails.
    if (!(std::fabs(samples[i]) <= kMaxImportSample)) {
      error_ = sampleProblem(taken_ + static_cast<int64_t>(i), samples[i]);
      return false;
    }
  }
  if (sums_.empty()) {
    samples_.insert(samples_.end(), samples, samples + n);
    taken_ += static_cast<int64_t>(n);
    return true;
  }
  // Sample i's stretch [i, i + 1) in span units is [i M / N, (i + 1) M / N):
  // shorter than one span (N > M), so it lies in one span or straddles two.
  // Positions are kept times N, in whole numbers; the samples wholly inside
  // a span are summed in one run.
  const int64_t spans = kReducedCycleLength;
  size_t i = 0;
  while (i < n) {
    const int64_t startScaled = taken_ * spans;  // below 2^55 for any cycle a file can hold
    const size_t whole = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n - i), (spanEndScaled_ - startScaled) / spans));
    double sum = 0.0;
    for (size_t r = 0; r < whole; ++r) sum += samples[i + r];
    sums_[static_cast<size_t>(span_)] += sum;
    i += whole;
    taken_ += static_cast<int64_t>(whole);
    if (i == n) break;
    // The next sample reaches the span's end: it straddles it, or ends on it.
    const double inFirst = static_cast<double>(spanEndScaled_ - taken_ * spans) / static_cast<double>(spans);
    sums_[static_cast<size_t>(span_)] += samples[i] * inFirst;
    if (span_ + 1 < spans) sums_[static_cast<size_t>(span_ + 1)] += samples[i] * (1.0 - inFirst);
    ++span_;
    spanEndScaled_ += count_;
    ++i;
    ++taken_;
  }
  return true;
}

Result<CycleTable> CycleReduction::finish() const {
  assert(taken_ == count_ && "every sample taken");
  if (sums_.empty()) return tableOfHarmonics(harmonicsOfSamples(samples_.data(), count_));
  std::vector<double> averages(sums_.size());
  const double spanLength = static_cast<double>(count_) / static_cast<double>(sums_.size());
  for (size_t j = 0; j < sums_.size(); ++j) averages[j] = sums_[j] / spanLength;
  return tableOfHarmonics(harmonicsOfSpanAverages(averages, count_));
}

Result<CycleTable> importCycle(const double* samples, size_t count) {
  if (count < static_cast<size_t>(kMinimumCycleLength)) {
    return Failure{"The cycle is " + countText(static_cast<int64_t>(count)) + " long; a cycle needs at least " +
                   countText(kMinimumCycleLength) + "."};
  }
  CycleReduction reduction(static_cast<int64_t>(count));
  if (!reduction.take(samples, count)) return Failure{reduction.error()};
  return reduction.finish();
}

Result<WaveLayout> waveLayout(int64_t sampleCount, bool hasClmChunk, int64_t clmFrameLength) {
  WaveLayout layout;
  if (hasClmChunk && clmFrameLength > 0) {
    if (clmFrameLength < kMinimumCycleLength) {
      return Failure{"The wavetable's frames are " + countText(clmFrameLength) + " long; a cycle needs at least " +
                     countText(kMinimumCycleLength) + "."};
    }
    if (sampleCount < clmFrameLength) {
      return Failure{"The wavetable's frames are " + countText(clmFrameLength) + " long, but the file holds only " +
                     countText(sampleCount) + "."};
    }
    layout.wavetable = true;
    layout.frameLength = clmFrameLength;
    layout.frameCount = sampleCount / clmFrameLength;
    return layout;
  }
  if (sampleCount > kWavetableFrameLength && sampleCount % kWavetableFrameLength == 0) {
    layout.wavetable = true;
    layout.frameLength = kWavetableFrameLength;
    layout.frameCount = sampleCount / kWavetableFrameLength;
    return layout;
  }
  if (sampleCount < kMinimumCycleLength) {
    return Failure{"The file holds " + countText(sampleCount) + "; a cycle needs at least " +
                   countText(kMinimumCycleLength) + "."};
  }
  layout.frameLength = sampleCount;
  layout.frameCount = 1;
  return layout;
}

std::array<int64_t, kSlotCount> wavetableFrameChoice(int64_t frameCount) {
  assert(frameCount >= 1 && "a wavetable has a frame");
  std::array<int64_t, kSlotCount> frames{};
  for (int i = 0; i < kSlotCount; ++i) {
    frames[static_cast<size_t>(i)] =
        static_cast<int64_t>(std::nearbyint(i * static_cast<double>(frameCount - 1) / (kSlotCount - 1)));
  }
  return frames;
}

namespace {

// Reads samples start .. start + count - 1 of the WAV into take.
using StretchReader = std::function<Status(int64_t start, int64_t count, const SampleBlockSink& take)>;

// The cycle or the eight frames of sampleCount samples, each distinct frame
// read once through read.
Result<WaveImport> importStretches(int64_t sampleCount, bool hasClm, int64_t clmFrameLength, const StretchReader& read,
                                   WorkProgress* progress) {
  const Result<WaveLayout> layout = waveLayout(sampleCount, hasClm, clmFrameLength);
  if (!layout.ok()) return Failure{layout.error()};
  const WaveLayout& l = layout.value();
  std::vector<int64_t> frames;  // distinct, in slot order
  if (l.wavetable) {
    for (int64_t frame : wavetableFrameChoice(l.frameCount)) {
      if (std::find(frames.begin(), frames.end(), frame) == frames.end()) frames.push_back(frame);
    }
  } else {
    frames.push_back(0);
  }
  const double total = static_cast<double>(frames.size()) * static_cast<double>(l.frameLength);
  int64_t done = 0;
  std::vector<CycleTable> cycles;  // cycles[i] of frames[i]
  for (int64_t frame : frames) {
    CycleReduction reduction(l.frameLength);
    bool refused = false;
    const Status status = read(frame * l.frameLength, l.frameLength, [&](const double* samples, size_t count) {
      if (progress != nullptr && progress->cancelRequested.load(std::memory_order_relaxed)) return false;
      if (!reduction.take(samples, count)) {
        refused = true;
        return false;
      }
      done += static_cast<int64_t>(count);
      if (progress != nullptr) progress->permille.store(static_cast<int>(1000.0 * static_cast<double>(done) / total));
      return true;
    });
    if (progress != nullptr && progress->cancelRequested.load()) return Failure{kImportCancelled};
    Result<CycleTable> cycle = refused ? Result<CycleTable>(Failure{reduction.error()})
                               : status.ok() ? reduction.finish()
                                             : Result<CycleTable>(Failure{status.error()});
    if (!cycle.ok()) {
      if (!l.wavetable) return Failure{cycle.error()};
      return Failure{"Frame " + std::to_string(frame) + " of the wavetable: " + cycle.error()};
    }
    cycles.push_back(cycle.value());
  }
  WaveImport out;
  out.wavetable = l.wavetable;
  if (!l.wavetable) {
    out.cycles = std::move(cycles);
    return out;
  }
  for (int64_t frame : wavetableFrameChoice(l.frameCount)) {
    const size_t at = static_cast<size_t>(std::find(frames.begin(), frames.end(), frame) - frames.begin());
    out.cycles.push_back(cycles[at]);
  }
  return out;
}

}  // namespace

Result<WaveImport> importWave(const WaveSamples& wave) {
  const int64_t count = static_cast<int64_t>(wave.samples.size());
  const StretchReader read = [&](int64_t start, int64_t length, const SampleBlockSink& take) -> Status {
    if (start + length > count) return Failure{"The WAV file ends early."};
    take(wave.samples.data() + start, static_cast<size_t>(length));
    return succeeded();
  };
  return importStretches(count, wave.hasClmChunk, wave.clmFrameLength, read, nullptr);
}

Result<WaveImport> importWave(WaveReader& reader, WorkProgress* progress) {
  const WaveShape& shape = reader.shape();
  if (shape.sampleCount <= 0) return Failure{"The WAV file holds no samples."};
  const StretchReader read = [&](int64_t start, int64_t length, const SampleBlockSink& take) {
    return reader.read(start, length, take);
  };
  return importStretches(shape.sampleCount, shape.hasClmChunk, shape.clmFrameLength, read, progress);
}
