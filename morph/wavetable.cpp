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

Result<CycleTable> importCycle(const double* samples, size_t count) {
  if (count < static_cast<size_t>(kMinimumCycleLength)) {
    return Failure{"The cycle is " + countText(static_cast<int64_t>(count)) + " long; a cycle needs at least " +
                   countText(kMinimumCycleLength) + "."};
  }
  for (size_t i = 0; i < count; ++i) {
    if (!std::isfinite(samples[i])) {
      return Failure{"Sample " + std::to_string(i) + " is not a number (NaN or infinity); nothing was imported."};
    }
  }
  const int64_t n = static_cast<int64_t>(count);
  // Full harmonics below the cycle's Nyquist limit, up to 128; a cycle of an
  // even length of 256 or less has its Nyquist harmonic too, a cosine only.
  const int64_t full = std::min<int64_t>(kImportHarmonicLimit, (n - 1) / 2);
  const bool nyquist = n % 2 == 0 && n / 2 <= kImportHarmonicLimit;

  // cos and sin of one turn * m / n, m = 0..n-1: harmonic k at sample i is
  // entry k * i mod n. The turn is kTwoPi, as in every harmonic of the program.
  std::vector<double> cosTable(count), sinTable(count);
  for (int64_t m = 0; m < n; ++m) {
    const double angle = kTwoPi * static_cast<double>(m) / static_cast<double>(n);
    cosTable[static_cast<size_t>(m)] = std::cos(angle);
    sinTable[static_cast<size_t>(m)] = std::sin(angle);
  }
  double mean = 0.0;
  for (size_t i = 0; i < count; ++i) mean += samples[i];
  mean /= static_cast<double>(n);
  std::vector<double> a(static_cast<size_t>(full) + 1, 0.0), b(static_cast<size_t>(full) + 1, 0.0);
  for (int64_t k = 1; k <= full; ++k) {
    double sumCos = 0.0, sumSin = 0.0;
    int64_t m = 0;  // k * i mod n, stepped
    for (int64_t i = 0; i < n; ++i) {
      sumCos += samples[i] * cosTable[static_cast<size_t>(m)];
      sumSin += samples[i] * sinTable[static_cast<size_t>(m)];
      m += k;
      if (m >= n) m -= n;
    }
    a[static_cast<size_t>(k)] = 2.0 * sumCos / static_cast<double>(n);
    b[static_cast<size_t>(k)] = 2.0 * sumSin / static_cast<double>(n);
  }
  double nyquistCosine = 0.0;
  if (nyquist) {
    for (int64_t i = 0; i < n; ++i) nyquistCosine += (i % 2 == 0 ? samples[i] : -samples[i]);
    nyquistCosine /= static_cast<double>(n);
  }

  // Evaluated at phase j / 256: harmonic k's angle is a turn times (k j mod 256) / 256.
  constexpr int kPoints = kTableSize - 1;  // 256 distinct phases
  std::array<double, kPoints> pointCos, pointSin;
  for (int m = 0; m < kPoints; ++m) {
    pointCos[static_cast<size_t>(m)] = std::cos(kTwoPi * m / kPoints);
    pointSin[static_cast<size_t>(m)] = std::sin(kTwoPi * m / kPoints);
  }
  CycleTable out;
  for (int j = 0; j < kPoints; ++j) {
    double v = mean;
    for (int64_t k = 1; k <= full; ++k) {
      const size_t m = static_cast<size_t>((k * j) % kPoints);
      v += a[static_cast<size_t>(k)] * pointCos[m] + b[static_cast<size_t>(k)] * pointSin[m];
    }
    if (nyquist) v += nyquistCosine * pointCos[static_cast<size_t>((n / 2 * j) % kPoints)];
    out.table[static_cast<size_t>(j)] = v;
  }
  out.table[kPoints] = out.table[0];

  double peak = 0.0;
  for (double v : out.table) peak = std::fmax(peak, std::fabs(v));
  if (!std::isfinite(peak)) return Failure{"The samples are too large to import."};
  if (peak > 1.0) {
    out.scale = 1.0 / peak;
    for (double& v : out.table) v *= out.scale;
  }
  return out;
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

Result<WaveImport> importWave(const WaveSamples& wave) {
  const Result<WaveLayout> layout =
      waveLayout(static_cast<int64_t>(wave.samples.size()), wave.hasClmChunk, wave.clmFrameLength);
  if (!layout.ok()) return Failure{layout.error()};
  const WaveLayout& l = layout.value();
  WaveImport out;
  out.wavetable = l.wavetable;
  if (!l.wavetable) {
    Result<CycleTable> cycle = importCycle(wave.samples.data(), wave.samples.size());
    if (!cycle.ok()) return Failure{cycle.error()};
    out.cycles.push_back(cycle.value());
    return out;
  }
  for (int64_t frame : wavetableFrameChoice(l.frameCount)) {
    const double* start = wave.samples.data() + frame * l.frameLength;
    Result<CycleTable> cycle = importCycle(start, static_cast<size_t>(l.frameLength));
    if (!cycle.ok()) return Failure{"Frame " + std::to_string(frame) + " of the wavetable: " + cycle.error()};
    out.cycles.push_back(cycle.value());
  }
  return out;
}
