// The morph timeline strip: eight points, one per slot, on the timeline
// canvas. GUI thread only.
#pragma once

namespace gui { struct Event; }
struct AppState;

void drawTimeline(AppState& s);        // black strip, grey lines, the eight circles
void drawTimelinePoints(AppState& s);  // the eight circles alone
void handleTimelineEvent(AppState& s, const gui::Event& e);
