// SPDX-License-Identifier: GPL-3.0-or-later
// Resynthesis: the 32 harmonics (and optionally DC) back into waveTable,
// scaled down when it peaks above 1, drawn over the waveform grid. GUI thread.
// Example: sineCoeff[0] = 2 and nothing else gives a sine peaking at 2, so
// normalizeGain becomes 0.5 and the table peaks at +1 (x 64) and -1 (x 192).
#pragma once

#include "editor/canvas_geometry.h"  // roundToPixel and valueToCanvasY, which the drawing uses

struct AppState;


void resynthesize(AppState& s, int addDc);
void normalizeTable(AppState& s);
void drawWaveformGrid();      // into the current drawing target
void drawWaveTable(const AppState& s);  // cyan polyline into the current drawing target
