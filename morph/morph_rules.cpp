// SPDX-License-Identifier: GPL-3.0-or-later
// Stored slots and timeline points as the voice reads them. Pure, any thread.
#include "morph/morph_rules.h"

#include <algorithm>
#include <cmath>

#include "editor/canvas_geometry.h"

void keyframeArraysOf(const KeyframeSlots& slots, int32_t& keyframeCount, std::vector<double>& morphAmp,
                      std::array<double, kHarmonicCount>& phaseSin, std::array<double, kHarmonicCount>& phaseCos) {
  const HarmonicSet* lowest = nullptr;
  int stored = 0;
  for (int n = 1; n <= kSlotCount; ++n) {
    if (!slots[n]) continue;
    if (lowest == nullptr) lowest = &*slots[n];
    stored += 1;
  }
  keyframeCount = stored * kHarmonicCount;
  if (lowest == nullptr) return;  // the arrays keep describing the last stored sets
  for (int h = 0; h < kHarmonicCount; ++h) {
    const double sine = lowest->sine[h], cosine = lowest->cosine[h];
    // A harmonic without a phase (both coefficients zero, of either sign) is a
    // pure cosine; atan2 would turn a -0 cosine into half a turn.
    const double theta = (sine == 0.0 && cosine == 0.0) ? 0.0 : std::atan2(sine, cosine);
    phaseSin[h] = std::sin(theta);
    phaseCos[h] = std::cos(theta);
  }
  morphAmp.resize(static_cast<size_t>(keyframeCount));
  auto amp = morphAmp.begin();
  for (int n = 1; n <= kSlotCount; ++n) {
    if (slots[n]) amp = std::copy(slots[n]->amplitude.begin(), slots[n]->amplitude.end(), amp);
  }
}

std::vector<double> keyOffsetsOf(const std::vector<int32_t>& enabledKeyX) {
  std::vector<double> offsets(1, 0.0);
  for (size_t i = 1; i < enabledKeyX.size(); ++i) {
    const int32_t samples = (enabledKeyX[i] - enabledKeyX.front()) * kSamplesPerTimelinePixel;
    offsets.push_back(samples);
  }
  return offsets;
}

HarmonicSet harmonicSetOf(const InstrumentSlot& slot) {
  HarmonicSet set;
  for (int h = 0; h < kHarmonicCount; ++h) {
    set.amplitude[h] = slot[h].amplitude;
    set.sine[h] = slot[h].sine;
    set.cosine[h] = slot[h].cosine;
  }
  return set;
}

MorphView InstrumentMorph::view() const {
  MorphView v;
  v.keySampleOffset = keySampleOffset.data();
  v.offsetCount = std::max<int>(1, static_cast<int>(keySampleOffset.size()));
  v.morphAmp = morphAmp.data();
  v.ampCount = static_cast<int>(morphAmp.size());
  v.phaseSin = phaseSin.data();
  v.phaseCos = phaseCos.data();
  v.keyframeCount = keyframeCount;
  return v;
}

InstrumentMorph morphOfInstrument(const Instrument& instrument) {
  InstrumentMorph morph;
  KeyframeSlots slots;
  std::vector<int32_t> enabledKeyX;
  for (int n = 1; n <= kSlotCount; ++n) {
    if (!instrument.slots[n - 1]) continue;
    slots[n] = harmonicSetOf(*instrument.slots[n - 1]);
    enabledKeyX.push_back(roundToPixel(instrument.timelineX[n - 1]));  // a stored slot's point is green
  }
  keyframeArraysOf(slots, morph.keyframeCount, morph.morphAmp, morph.phaseSin, morph.phaseCos);
  morph.keySampleOffset = keyOffsetsOf(enabledKeyX);
  return morph;
}
