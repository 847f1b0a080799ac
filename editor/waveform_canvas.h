// SPDX-License-Identifier: GPL-3.0-or-later
// Waveform canvas: sketching points, "render" into breakpoints, raw editing
// of the table, "clear", and the right-click pick-up. GUI thread only.
// Example: captures (50,10), (50,20), (20,5) render to the breakpoints
// (20,5), (50,10): the first capture of a column wins, then x ascends.
#pragma once

namespace gui { struct Event; }
struct AppState;

constexpr int kDrawnDotRadius = 1;  // a drawn point is a small blue dot, captured and shown again alike

void handleWaveCanvasEvent(AppState& s, const gui::Event& e);
void handleClearButton(AppState& s);
void handleRenderButton(AppState& s);
// The rendered sketch over the grid, into the current drawing target: the
// breakpoints joined by cyan lines and extended to both edges.
void drawRenderedSketch(const AppState& s);
