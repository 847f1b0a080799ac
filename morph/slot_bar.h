// The slot bar: eight slot widgets that store, clear, move, exchange and load
// keyframe sets. GUI thread only.
#pragma once

namespace gui { struct Event; }
struct AppState;

void handleSlotDoubleClick(AppState& s, int slot);
void handleSlotEvent(AppState& s, int slot, const gui::Event& e);
void handleSlotDrop(AppState& s, const gui::Event& e);
