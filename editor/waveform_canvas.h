// Waveform canvas: sketching points, "render" into breakpoints, raw editing
// of the table, "clear", and the right-click pick-up. GUI thread only.
#pragma once

namespace gui { struct Event; }
struct AppState;

void handleWaveCanvasEvent(AppState& s, const gui::Event& e);
void handleClearButton(AppState& s);
void handleRenderButton(AppState& s);
