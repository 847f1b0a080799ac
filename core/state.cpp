// SPDX-License-Identifier: GPL-3.0-or-later
// Initial form of the state record. GUI thread, at startup, before any
// callback or thread exists (also used by tests on each fresh record).
#include "core/state.h"

namespace {

// Neighbouring points start 52 pixels apart: 22880 samples, about 0.52 s.
constexpr double kStartSpacing = 52.0;

}  // namespace

void initAppState(AppState& s) {
  for (int n = 1; n <= kSlotCount; ++n) {
    s.timelinePoints[n].x = kStartSpacing * (n - 1);
    s.dragOriginX[n] = kStartSpacing * (n - 1);
  }
}
