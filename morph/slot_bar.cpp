// The slot bar's handlers. GUI thread only.
// The keyframe store behind them is not built yet: until it is, the slots
// take no gesture and the dispatch reaches these empty handlers.
#include "morph/slot_bar.h"

void handleSlotDoubleClick(AppState&, int) {}
void handleSlotEvent(AppState&, int, const gui::Event&) {}
void handleSlotDrop(AppState&, const gui::Event&) {}
