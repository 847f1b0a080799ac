// SPDX-License-Identifier: GPL-3.0-or-later
// Rebuilding the editor's 257-point cycle from its harmonics, scaling it down
// to the -1..+1 range, and the waveform canvas pictures (grid and table).
// GUI thread only.
#include "editor/resynthesis.h"

#include <cmath>

#include "core/state.h"
#include "editor/analysis.h"
#include "platform/gui.h"

namespace {

constexpr int kGridColumns[] = {64, 128, 192};  // quarter, half and three quarters of the cycle

}  // namespace

void drawWaveformGrid() {
  fillCanvasBlack();
  for (int x : kGridColumns) gui::drawLine(x, 0, x, kCanvasHeight - 1, kRed);
  gui::drawLine(0, kCentreRow, kCanvasWidth, kCentreRow, kRed);
}

void drawWaveTable(const AppState& s) {
  int previousY = valueToCanvasY(s.waveTable[0]);
  for (int i = 1; i < kTableSize; ++i) {
    const int y = valueToCanvasY(s.waveTable[i]);
    gui::drawLine(i - 1, previousY, i, y, kCyan);
    previousY = y;
  }
}

void normalizeTable(AppState& s) {
  double peak = 0.0;
  for (double v : s.waveTable) peak = std::fmax(peak, std::fabs(v));
  if (peak > 1.0) {
    s.normalizeGain = 1.0 / peak;
    for (double& v : s.waveTable) v *= s.normalizeGain;
  }
}

void resynthesize(AppState& s, int addDc) {
  const bool drawing = gui::startDrawingCanvas(kWaveCanvas);
  if (drawing) drawWaveformGrid();

  const HarmonicTable& t = harmonicTable();
  for (int i = 0; i < kTableSize; ++i) {
    double sum = 0.0;
    for (int k = 0; k < kHarmonicCount; ++k) {
      sum = sum + s.sineCoeff[k] * t.sine[k][i] + s.cosineCoeff[k] * t.cosine[k][i];
    }
    if (addDc == 1) sum = sum + s.dcOffset;
    s.waveTable[i] = sum;
  }
  normalizeTable(s);

  if (drawing) {
    drawWaveTable(s);
    gui::stopDrawing();
  }
}
