// SPDX-License-Identifier: GPL-3.0-or-later
// The slot bar: eight slot widgets that store, clear, move, exchange and load
// keyframe sets. GUI thread only.
#pragma once

namespace gui { struct Event; }
struct AppState;

// Slot picture n drawn again from what the slot holds: the thumbnail of its
// stored amplitudes, or the blank picture of a free slot.
void showSlotPicture(const AppState& s, int slot);

void handleSlotDoubleClick(AppState& s, int slot);
void handleSlotEvent(AppState& s, int slot, const gui::Event& e);
void handleSlotDrop(AppState& s, const gui::Event& e);
