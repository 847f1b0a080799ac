// Resynthesis: the 32 harmonics (and optionally DC) back into waveTable,
// scaled down when it peaks above 1, drawn over the waveform grid. GUI thread.
#pragma once

struct AppState;

void resynthesize(AppState& s, int addDc);
void normalizeTable(AppState& s);
void drawWaveformGrid();      // into the current drawing target
void drawWaveTable(const AppState& s);  // cyan polyline into the current drawing target
