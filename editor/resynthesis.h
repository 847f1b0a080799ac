// Resynthesis: the 32 harmonics (and optionally DC) back into waveTable,
// scaled down when it peaks above 1, drawn over the waveform grid. GUI thread.
// Example: sineCoeff[0] = 2 and nothing else gives a sine peaking at 2, so
// normalizeGain becomes 0.5 and the table peaks at +1 (x 64) and -1 (x 192).
#pragma once

struct AppState;

// Nearest integer, ties to even, as every double -> pixel conversion; values
// far outside any surface are clamped so the conversion stays defined.
int roundToPixel(double value);
// Canvas row of a table value: y = round((1 - v) * 75); +1 is row 0, -1 row 150.
int valueToCanvasY(double value);

void resynthesize(AppState& s, int addDc);
void normalizeTable(AppState& s);
void drawWaveformGrid();      // into the current drawing target
void drawWaveTable(const AppState& s);  // cyan polyline into the current drawing target
