// SPDX-License-Identifier: GPL-3.0-or-later
// The keyframe store. GUI thread only.
//
// Each slot holds its set or nothing, so the sets always stand in slot order:
// slots 5, 2 and 7 stored in that order are read back as 2, 5, 7, and
// morphAmp is slot 2's 32 amplitudes, then slot 5's, then slot 7's. Moving and
// exchanging hand whole sets from slot to slot; no number is rounded again.
#include "morph/keyframes.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <utility>

#include "core/state.h"
#include "core/text_fields.h"
#include "morph/morph_rules.h"

namespace {

// The editor's harmonics as a slot keeps them. The amplitude comes from the
// unrounded coefficients; then each of the three numbers keeps ten decimals.
HarmonicSet storedSet(const AppState& s) {
  HarmonicSet set;
  for (int h = 0; h < kHarmonicCount; ++h) {
    const double sine = s.sineCoeff[h], cosine = s.cosineCoeff[h];
    set.amplitude[h] = keyframeValue(std::pow(sine * sine + cosine * cosine + 0.0, 0.5));
    set.sine[h] = keyframeValue(sine);
    set.cosine[h] = keyframeValue(cosine);
  }
  return set;
}

void rebuildMorphArrays(AppState& s) {
  keyframeArraysOf(s.keyframes, s.keyframeCount, s.morphAmp, s.phaseSin, s.phaseCos);
}

}  // namespace

double keyframeValue(double value) {
  // The cases that formatDecimal writes as words, or as "0" for either sign.
  if (value == 0.0) return 0.0;
  if (std::isnan(value)) return NAN;
  if (std::isinf(value)) return value;
  // Its digits, then the nearest double to them: "-0.0000000000" reads as -0.
  char text[kLongestFixedText];
  const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, kDecimalPlaces);
  double kept = 0.0;
  std::from_chars(text, written.ptr, kept);
  return kept;
}

void editKeyframes(AppState& s, KeyframeEdit edit, int32_t a, int32_t b) {
  assert(isSlotNumber(a) && "keyframe edits name slots 1..8");
  auto& slots = s.keyframes;
  switch (edit) {
    case KeyframeEdit::Store:
      slots[a] = storedSet(s);
      break;
    case KeyframeEdit::Delete:
      slots[a].reset();
      break;
    case KeyframeEdit::Move:
      assert(isSlotNumber(b) && "keyframe edits name slots 1..8");
      if (a == b || !slots[a]) break;
      assert(!slots[b] && "a set moves only onto a free slot");
      slots[b] = std::exchange(slots[a], std::nullopt);
      break;
    case KeyframeEdit::Exchange:
      assert(isSlotNumber(b) && "keyframe edits name slots 1..8");
      std::swap(slots[a], slots[b]);
      break;
  }
  rebuildMorphArrays(s);
}

void placeKeyframes(AppState& s, const KeyframeSlots& sets) {
  for (int n = 1; n <= kSlotCount; ++n) s.keyframes[n] = sets[n];
  s.keyframes[0].reset();
  rebuildMorphArrays(s);
  if (s.keyframeCount == 0) {
    s.morphAmp.assign(1, 0.0);
    s.phaseSin.fill(0.0);
    s.phaseCos.fill(0.0);
  }
}

void loadSlotIntoEditor(AppState& s, int32_t slot) {
  assert(isSlotNumber(slot) && "slots are 1..8");
  if (!s.keyframes[slot]) return;
  const HarmonicSet& set = *s.keyframes[slot];
  for (int k = 0; k < kHarmonicCount; ++k) {
    const double amplitude = set.amplitude[k];
    s.harmonicAmp[k] = amplitude;
    s.cosineCoeff[k] = amplitude * s.phaseCos[k];
    s.sineCoeff[k] = amplitude * s.phaseSin[k];
  }
}
