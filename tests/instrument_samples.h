// SPDX-License-Identifier: GPL-3.0-or-later
// Instruments for the file tests: a seeded random one that keeps every rule,
// numbers that test the text form of a double, and a bit-for-bit comparison
// (-0.0 is not 0.0 here, as it is not in the voice's sums).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "core/instrument.h"

namespace instrument_test {

inline uint64_t bitsOf(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

// Doubles whose text form is easy to get wrong: signed zero, denormals, the
// smallest normal, 17 significant digits, neighbours of round numbers, the bound.
inline const std::vector<double>& awkwardNumbers() {
  static const std::vector<double> numbers = {
      -0.0,
      0.0,
      std::numeric_limits<double>::denorm_min(),              // 5e-324
      -std::numeric_limits<double>::denorm_min(),
      2.2250738585072009e-308,                                 // the largest denormal
      std::numeric_limits<double>::min(),                      // the smallest normal
      0.1 + 0.2,                                               // 0.30000000000000004
      1.0 / 3.0,
      -2.0 / 3.0,
      std::nextafter(1.0, 0.0),                                // 0.99999999999999989
      std::nextafter(1.0, 2.0),                                // 1.0000000000000002
      1.2345678901234567,
      std::nextafter(kMaxInstrumentMagnitude, 0.0),
      kMaxInstrumentMagnitude,
      -kMaxInstrumentMagnitude,
      9.8765432109876543e-300,
  };
  return numbers;
}

// A valid instrument with every field away from its default; the same seed
// gives the same instrument. Some doubles come from awkwardNumbers().
inline Instrument randomInstrument(uint64_t seed, int storedSlots = -1) {
  std::mt19937_64 rng(seed);
  auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  auto whole = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const auto& awkward = awkwardNumbers();
  auto coefficient = [&]() {
    if (whole(0, 9) == 0) return awkward[static_cast<size_t>(whole(0, static_cast<int>(awkward.size()) - 1))];
    return uniform(-2.0, 2.0);
  };
  auto amplitude = [&]() {  // not negative; a -0.0 stays, as the store can hold one
    const double v = coefficient();
    return v < 0 ? -v : v;
  };

  Instrument in;
  const int stored = storedSlots >= 0 ? storedSlots : whole(0, kSlotCount);
  for (int n = 0; n < kSlotCount; ++n) {
    if (n >= stored) break;
    InstrumentSlot slot;
    for (InstrumentHarmonic& h : slot) h = {amplitude(), coefficient(), coefficient()};
    in.slots[static_cast<size_t>(whole(0, kSlotCount - 1))] = slot;  // some land on the same slot
  }
  in.timelineX[0] = 0;
  for (int n = 1; n < kSlotCount; ++n) in.timelineX[n] = in.timelineX[n - 1] + whole(10, 105);
  in.attack = whole(kAttackRange.minimum, kAttackRange.maximum);
  in.decay = whole(kDecayRange.minimum, kDecayRange.maximum);
  in.sustain = whole(kSustainRange.minimum, kSustainRange.maximum);
  in.release = whole(kReleaseRange.minimum, kReleaseRange.maximum);
  in.resolution = whole(kResolutionRange.minimum, kResolutionRange.maximum);
  in.logScale = whole(0, 1) == 1;
  InstrumentEditor& e = in.editor;
  e.rendered = whole(0, 1) == 1;
  e.drawnPoints.resize(static_cast<size_t>(whole(0, 40)));
  for (DrawnPoint& p : e.drawnPoints) p = {whole(0, kDrawnPointMaxX), whole(0, kDrawnPointMaxY)};
  for (double& v : e.waveTable) v = whole(0, 9) == 0 ? awkward[static_cast<size_t>(whole(0, 11))] : uniform(-1, 1);
  for (double& v : e.sineCoeff) v = coefficient();
  for (double& v : e.cosineCoeff) v = coefficient();
  for (double& v : e.harmonicAmp) v = amplitude();
  e.dcOffset = coefficient();
  e.spectrumShown = whole(0, 1) == 1;
  e.logEnabled = whole(0, 1) == 1;
  in.play.voices = kVoiceChoices[whole(0, 4)].value;
  in.play.bendRange = kBendRangeChoices[whole(0, 2)].value;
  in.play.velocity = whole(0, 1) == 1;
  in.play.bandLimit = whole(0, 1) == 1;
  return in;
}

// Every field equal, every double bit for bit. Reports the first difference.
inline ::testing::AssertionResult sameBits(const Instrument& a, const Instrument& b) {
  auto differ = [](const std::string& what) { return ::testing::AssertionFailure() << what << " differs"; };
  auto sameDouble = [](double x, double y) { return bitsOf(x) == bitsOf(y); };
  for (int n = 0; n < kSlotCount; ++n) {
    if (a.slots[n].has_value() != b.slots[n].has_value()) return differ("slot " + std::to_string(n + 1) + " free");
    if (!a.slots[n]) continue;
    for (int h = 0; h < kHarmonicCount; ++h) {
      const InstrumentHarmonic &x = (*a.slots[n])[h], &y = (*b.slots[n])[h];
      if (!sameDouble(x.amplitude, y.amplitude) || !sameDouble(x.sine, y.sine) || !sameDouble(x.cosine, y.cosine))
        return differ("slot " + std::to_string(n + 1) + " harmonic " + std::to_string(h + 1));
    }
  }
  for (int n = 0; n < kSlotCount; ++n)
    if (!sameDouble(a.timelineX[n], b.timelineX[n])) return differ("timeline point " + std::to_string(n + 1));
  if (a.attack != b.attack || a.decay != b.decay || a.sustain != b.sustain || a.release != b.release)
    return differ("envelope");
  if (a.resolution != b.resolution) return differ("resolution");
  if (a.logScale != b.logScale) return differ("log");
  const InstrumentEditor &e = a.editor, &f = b.editor;
  if (e.rendered != f.rendered) return differ("editor mode");
  if (e.drawnPoints.size() != f.drawnPoints.size()) return differ("number of drawn points");
  for (size_t i = 0; i < e.drawnPoints.size(); ++i)
    if (e.drawnPoints[i].x != f.drawnPoints[i].x || e.drawnPoints[i].y != f.drawnPoints[i].y)
      return differ("drawn point " + std::to_string(i));
  for (int i = 0; i < kTableSize; ++i)
    if (!sameDouble(e.waveTable[i], f.waveTable[i])) return differ("waveTable[" + std::to_string(i) + "]");
  for (int k = 0; k < kHarmonicCount; ++k) {
    if (!sameDouble(e.sineCoeff[k], f.sineCoeff[k])) return differ("editor sine " + std::to_string(k));
    if (!sameDouble(e.cosineCoeff[k], f.cosineCoeff[k])) return differ("editor cosine " + std::to_string(k));
    if (!sameDouble(e.harmonicAmp[k], f.harmonicAmp[k])) return differ("editor amplitude " + std::to_string(k));
  }
  if (!sameDouble(e.dcOffset, f.dcOffset)) return differ("editor dc");
  if (e.spectrumShown != f.spectrumShown) return differ("spectrumShown");
  if (e.logEnabled != f.logEnabled) return differ("logEnabled");
  if (!(a.play == b.play)) return differ("play");
  return ::testing::AssertionSuccess();
}

}  // namespace instrument_test
