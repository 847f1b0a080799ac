// SPDX-License-Identifier: GPL-3.0-or-later
// Instruments compared bit for bit: a -0 differs from a 0 (it gives the
// opposite phase to a harmonic of a negative cosine), so "the same" here
// means the same sound and the same pixels. Pure; any thread.
#include <cstring>

#include "core/instrument.h"

namespace {

static_assert(sizeof(InstrumentHarmonic) == 3 * sizeof(double), "a harmonic is three doubles, no padding");
static_assert(sizeof(DrawnPoint) == 2 * sizeof(int32_t), "a drawn point is two whole numbers, no padding");

template <typename T>
bool sameBits(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

}  // namespace

bool sameSlot(const std::optional<InstrumentSlot>& a, const std::optional<InstrumentSlot>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a.has_value() || sameBits(*a, *b);
}

bool sameEditor(const InstrumentEditor& a, const InstrumentEditor& b) {
  return a.rendered == b.rendered && a.spectrumShown == b.spectrumShown && a.logEnabled == b.logEnabled &&
         a.drawnPoints.size() == b.drawnPoints.size() &&
         (a.drawnPoints.empty() ||
          std::memcmp(a.drawnPoints.data(), b.drawnPoints.data(), a.drawnPoints.size() * sizeof(DrawnPoint)) == 0) &&
         sameBits(a.waveTable, b.waveTable) && sameBits(a.sineCoeff, b.sineCoeff) &&
         sameBits(a.cosineCoeff, b.cosineCoeff) && sameBits(a.harmonicAmp, b.harmonicAmp) &&
         sameBits(a.dcOffset, b.dcOffset);
}

bool sameInstrument(const Instrument& a, const Instrument& b) {
  for (int n = 0; n < kSlotCount; ++n)
    if (!sameSlot(a.slots[n], b.slots[n])) return false;
  return sameBits(a.timelineX, b.timelineX) && a.attack == b.attack && a.decay == b.decay &&
         a.sustain == b.sustain && a.release == b.release && a.resolution == b.resolution &&
         a.logScale == b.logScale && a.play == b.play && sameEditor(a.editor, b.editor);
}
