// SPDX-License-Identifier: GPL-3.0-or-later
// The instrument's value rules: finite numbers in range, the sliders' ranges,
// the timeline's rules, drawn points inside the canvas. Pure; any thread.
#include <cmath>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "core/instrument.h"
#include "core/instrument_text.h"

namespace instrument_text {

// Turns a number into message text by testing the special cases first: NaN and the infinities need
// words of their own, because a JSON dump writes them as null. Whole values take the integer
// route, so 11.0 reads "11" where the dump would give "11.0", and -0.0 reads "0".
std::string numberText(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "infinity" : "-infinity";
  constexpr double kPlainBelow = 1e15;  // every whole double below this prints exactly as an integer
  // The size test also guards the cast: converting a double beyond int64_t's range is undefined
  // behaviour.
  if (v == std::trunc(v) && std::fabs(v) < kPlainBelow) return std::to_string(static_cast<int64_t>(v));
  return nlohmann::json(v).dump();
}

}  // namespace instrument_text

namespace {

using instrument_text::FieldPath;
using instrument_text::numberText;
using instrument_text::quoted;

// Both limits themselves pass. The finite test has to be separate, since NaN compares false with
// everything and would slip through the range test.
Status magnitudeProblem(const FieldPath& path, double v) {
  if (!std::isfinite(v)) {
    return Failure{"The field " + quoted(path) + " is " + numberText(v) + "; it must be a finite number."};
  }
  if (std::fabs(v) > kMaxInstrumentMagnitude) {
    return Failure{"The field " + quoted(path) + " is " + numberText(v) + "; it must lie within " +
                   numberText(-kMaxInstrumentMagnitude) + " and " + numberText(kMaxInstrumentMagnitude) + "."};
  }
  return succeeded();
}

// The magnitude rule runs first, so negative infinity is reported as not finite rather than as
// negative. Zero passes, and so does -0.0.
Status amplitudeProblem(const FieldPath& path, double v) {
  Status magnitude = magnitudeProblem(path, v);
  if (!magnitude.ok()) return magnitude;
  if (v < 0) return Failure{"The field " + quoted(path) + " is " + numberText(v) + "; an amplitude is not negative."};
  return succeeded();
}

Status sliderProblem(const FieldPath& path, int32_t position, SliderRange range) {
  if (range.minimum <= position && position <= range.maximum) return succeeded();
  return Failure{"The field " + quoted(path) + " is " + std::to_string(position) + "; it must be a whole number from " +
                 std::to_string(range.minimum) + " to " + std::to_string(range.maximum) + "."};
}

// Works in three passes, each relying on the one before: all points whole, the first at 0, then
// the gaps. Messages give the document's index from 0 and the point's number from 1, so index 2 is
// point 3.
Status timelineProblem(const std::array<double, kSlotCount>& x) {
  for (int n = 0; n < kSlotCount; ++n) {
    const FieldPath path = FieldPath{"timeline"}[n];
    if (!std::isfinite(x[n]) || x[n] != std::trunc(x[n])) {
      return Failure{"The field " + quoted(path) + " is " + numberText(x[n]) +
                     "; timeline points lie on whole pixels."};
    }
  }
  if (x[0] != 0) {
    return Failure{"The field \"timeline[0]\" is " + numberText(x[0]) + "; timeline point 1 always lies at 0."};
  }
  for (int n = 1; n < kSlotCount; ++n) {
    // The gap keeps its sign: 52 followed by 40 gives -12, not 12.
    const double gap = x[n] - x[n - 1];
    // With point 1 fixed at 0, the gap limit also bounds every position, the last to at most
    // (kSlotCount - 1) * kTimelineMaximumGap, so no magnitude check is needed here.
    if (gap < kTimelineMinimumGap || gap > kTimelineMaximumGap) {
      return Failure{"Timeline point " + std::to_string(n + 1) + " (\"timeline[" + std::to_string(n) + "]\") lies " +
                     numberText(gap) + " pixels right of point " + std::to_string(n) + "; the gap must be " +
                     numberText(kTimelineMinimumGap) + " to " + numberText(kTimelineMaximumGap) + " pixels."};
    }
  }
  return succeeded();
}

template <size_t N>
Status listProblem(const FieldPath& path, const std::array<double, N>& values, bool amplitudes) {
  for (size_t i = 0; i < N; ++i) {
    // The index fills the path's first free place, so "editor.sine" becomes "editor.sine[4]" for i
    // = 4.
    const FieldPath at = path[static_cast<int>(i)];
    Status s = amplitudes ? amplitudeProblem(at, values[i]) : magnitudeProblem(at, values[i]);
    if (!s.ok()) return s;
  }
  return succeeded();
}

}  // namespace

// Reports only the first broken rule, in the order slots, timeline, sliders, drawn points, editor
// values.
Status validateInstrument(const Instrument& in) {
  for (int n = 0; n < kSlotCount; ++n) {
    // An empty slot has no values to judge, and must be skipped before the dereference below.
    if (!in.slots[n]) continue;
    for (int h = 0; h < kHarmonicCount; ++h) {
      const FieldPath at = FieldPath{"slots"}[n][h];
      const InstrumentHarmonic& harmonic = (*in.slots[n])[h];
      // The braced list runs all three checks before the loop looks at any result; its order
      // decides which failure is reported. The last index names the value: "slots[2][31][1]" is
      // the sine of harmonic index 31.
      for (Status s : {amplitudeProblem(at[0], harmonic.amplitude), magnitudeProblem(at[1], harmonic.sine),
                       magnitudeProblem(at[2], harmonic.cosine)}) {
        if (!s.ok()) return s;
      }
    }
  }
  if (Status s = timelineProblem(in.timelineX); !s.ok()) return s;
  for (Status s : {sliderProblem("envelope.attack", in.attack, kAttackRange),
                   sliderProblem("envelope.decay", in.decay, kDecayRange),
                   sliderProblem("envelope.sustain", in.sustain, kSustainRange),
                   sliderProblem("envelope.release", in.release, kReleaseRange),
                   sliderProblem("resolution", in.resolution, kResolutionRange)}) {
    if (!s.ok()) return s;
  }
  const InstrumentEditor& e = in.editor;
  // Checking the count first keeps the loop below to at most kMaxDrawnPoints rounds.
  if (e.drawnPoints.size() > kMaxDrawnPoints) {
    return Failure{"The field \"editor.drawnPoints\" holds " + std::to_string(e.drawnPoints.size()) +
                   " points; an instrument holds at most " + std::to_string(kMaxDrawnPoints) + "."};
  }
  for (size_t i = 0; i < e.drawnPoints.size(); ++i) {
    const DrawnPoint& p = e.drawnPoints[i];
    if (p.x < 0 || p.x > kDrawnPointMaxX || p.y < 0 || p.y > kDrawnPointMaxY) {
      return Failure{"The field \"editor.drawnPoints[" + std::to_string(i) + "]\" is (" + std::to_string(p.x) + ", " +
                     std::to_string(p.y) + "); drawn points lie inside the canvas, x 0 to " +
                     std::to_string(kDrawnPointMaxX) + " and y 0 to " + std::to_string(kDrawnPointMaxY) + "."};
    }
  }
  // Only the harmonic amplitudes pass true; samples and coefficients may be negative. The quoted
  // paths are the names a person sees and differ from the members, as "editor.dc" does from
  // dcOffset.
  for (Status s : {listProblem("editor.waveTable", e.waveTable, false), listProblem("editor.sine", e.sineCoeff, false),
                   listProblem("editor.cosine", e.cosineCoeff, false),
                   listProblem("editor.amplitude", e.harmonicAmp, true), magnitudeProblem("editor.dc", e.dcOffset)}) {
    if (!s.ok()) return s;
  }
  return succeeded();
}

