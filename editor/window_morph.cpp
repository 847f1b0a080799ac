// SPDX-License-Identifier: GPL-3.0-or-later
// The window's morph handed to its engine. GUI thread.
#include "editor/window_morph.h"

#include <algorithm>

#include "core/state.h"
#include "engine/morph_unit.h"

// Borrows the state's arrays by pointer, copying no elements, so the playback spectrum and the
// published morph read the same data.
MorphView morphViewOfState(const AppState& s) {
  MorphView view;
  view.keySampleOffset = s.keySampleOffset.data();
  // An empty schedule still counts as 1; two offsets count as 2.
  view.offsetCount = std::max<int>(1, static_cast<int>(s.keySampleOffset.size()));
  view.morphAmp = s.morphAmp.data();
  view.ampCount = static_cast<int>(s.morphAmp.size());
  view.phaseSin = s.phaseSin.data();
  view.phaseCos = s.phaseCos.data();
  view.keyframeCount = s.keyframeCount;
  return view;
}

// Calls the two-argument overload, so this does not recurse.
void publishMorph(AppState& s) { publishMorph(s, morphViewOfState(s)); }
