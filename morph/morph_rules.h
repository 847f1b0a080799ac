// SPDX-License-Identifier: GPL-3.0-or-later
// The rules that turn stored slots and timeline points into what the voice
// reads, shared by the window (morph/keyframes, morph/schedule) and by an
// instrument played without a window (the LV2 instrument). Pure, any thread;
// touches no toolkit.
//
// Example: slots 2, 5 and 7 stored, their points at x 52, 208 and 260: 96
// amplitudes (slot 2's first), slot 2's phases, key offsets 0, 68640, 91520
// window samples.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/instrument.h"
#include "engine/morph_view.h"

// Slots 1..8 at index 1..8 (index 0 is not read).
using KeyframeSlots = std::array<std::optional<HarmonicSet>, kSlotCount + 1>;

// The amplitudes of the stored slots in slot order and the phases of the
// lowest stored slot; keyframeCount is 32 per stored slot. With no slot
// stored only keyframeCount changes (to 0): the arrays keep what they held.
void keyframeArraysOf(const KeyframeSlots& slots, int32_t& keyframeCount, std::vector<double>& morphAmp,
                      std::array<double, kHarmonicCount>& phaseSin, std::array<double, kHarmonicCount>& phaseCos);

// The schedule of the green points' rounded x (left to right as numbered):
// window samples from the first of them, 440 a pixel; {0} for none or one.
std::vector<double> keyOffsetsOf(const std::vector<int32_t>& enabledKeyX);

// A slot of the instrument file as the keyframe store holds it.
HarmonicSet harmonicSetOf(const InstrumentSlot& slot);

// What an instrument plays: its slots and its timeline through the rules
// above, as a window that opened it would hold them.
struct InstrumentMorph {
  int32_t keyframeCount = 0;
  std::vector<double> morphAmp{0.0};
  std::array<double, kHarmonicCount> phaseSin{}, phaseCos{};
  std::vector<double> keySampleOffset{0.0};
  MorphView view() const;  // valid while this record lives unchanged
};
InstrumentMorph morphOfInstrument(const Instrument& instrument);
