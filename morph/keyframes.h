// SPDX-License-Identifier: GPL-3.0-or-later
// The keyframe store: the harmonic set of each slot (or none), and the arrays
// the voice, the playback view and the render view read (morphAmp, phaseSin,
// phaseCos), rebuilt after every change. Pure: it reads and writes the state
// record only, and draws nothing. GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "core/state.h"
#include "morph/morph_rules.h"  // KeyframeSlots and the rules of the arrays

enum class KeyframeEdit {
  Store,     // slot a takes the editor's coefficients (sineCoeff, cosineCoeff)
  Delete,    // slot a becomes free
  Move,      // slot b takes slot a's set, slot a becomes free (a free slot a changes nothing)
  Exchange,  // slots a and b swap what they hold, either of them may be free
};

// Each stored number keeps ten decimals, correctly rounded, as its text with
// ten decimals would read back: 1/3 is kept as 0.3333333333, -1e-12 as -0,
// 2.5e-11 as 0, and a zero of either sign as +0.
double keyframeValue(double value);

// One edit of slots a and b (1..8), then what the voice reads rebuilt:
// keyframeCount, 32 per stored slot; morphAmp, the amplitudes of the stored
// slots in slot order; the phases, from the lowest stored slot. With no slot
// stored, keyframeCount is 0 and the three arrays keep what they held.
// Example: slots 5, 2 and 7 stored give 96 amplitudes, slot 2's first, and
// slot 2's phases. A set moves only onto a free slot (the slot bar exchanges
// with a stored one).
void editKeyframes(AppState& s, KeyframeEdit edit, int32_t a, int32_t b = 0);

// Every slot at once, as an instrument file holds them (index 1..8; index 0
// is not read): each set is kept exactly as given, not rounded again, then
// the arrays are rebuilt as after an edit. With no slot stored the arrays
// become those of a fresh record, as at startup.
void placeKeyframes(AppState& s, const KeyframeSlots& sets);

// The slot's amplitudes into the editor (harmonicAmp), with the phases of
// the lowest stored slot (sineCoeff, cosineCoeff); nothing for a free slot.
void loadSlotIntoEditor(AppState& s, int32_t slot);
