// SPDX-License-Identifier: GPL-3.0-or-later
// The morph timeline strip: eight points, one per slot, on the timeline
// canvas; points 2..8 are dragged with the mouse and set when the voice
// reaches each slot. GUI thread only.
#pragma once

namespace gui { struct Event; }
struct AppState;

void drawTimeline(AppState& s);        // black strip, grey lines, the eight circles
void drawTimelinePoints(AppState& s);  // the eight circles alone
void handleTimelineEvent(AppState& s, const gui::Event& e);

// One mouse move with the left button held, at canvas (mx, my): picks up the
// first point 2..8 under the pointer while none is held, then drags the held
// point within 10..105 pixels of its left neighbour, the later points keeping
// their gaps. Moves outside the strip leave the points where they are.
void dragTimeline(AppState& s, int mx, int my);
// The point that dragSegment names (2..8), 0 while none is held.
int draggedTimelinePoint(const AppState& s);
