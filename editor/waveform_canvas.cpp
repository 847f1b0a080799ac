// SPDX-License-Identifier: GPL-3.0-or-later
// The waveform canvas (widget 19) and its "clear" and "render" buttons:
// point capture in drawing mode, rendering the sketch into breakpoints,
// raw editing of waveTable in rendered mode, and the right-click pick-up.
// GUI thread only, called from the event loop.
#include "editor/waveform_canvas.h"

#include <algorithm>
#include <cassert>

#include "core/state.h"
#include "core/text_fields.h"
#include "editor/analysis.h"
#include "editor/canvas_geometry.h"
#include "editor/harmonic_spectrum.h"
#include "editor/resynthesis.h"
#include "platform/gui.h"

namespace {


void capturePoint(AppState& s, int x, int y) {
  if (!gui::startDrawingCanvas(kWaveCanvas)) return;  // nothing recorded either
  gui::fillCircle(x, y, kDrawnDotRadius, kBlue);
  s.drawnPoints.push_back(formatDecimal(x) + ";" + formatDecimal(y));
  gui::stopDrawing();
}

// One raw edit: the column under the pointer takes the pointer's value, and
// the analysis and the spectrum follow at once.
void editTableColumn(AppState& s, int x, int y) {
  // The canvas confines the pointer while the button is held; clamping keeps
  // the index in the table should a position ever arrive from outside.
  x = std::clamp(x, 0, kRightEdge);
  y = std::clamp(y, 0, kBottomRow);
  const bool drawing = gui::startDrawingCanvas(kWaveCanvas);
  if (drawing) drawWaveformGrid();
  s.waveTable[x] = canvasYToValue(y);
  if (drawing) {
    drawWaveTable(s);
    gui::stopDrawing();
  }
  analyzeHarmonics(s, AnalysisSource::Table);
  drawSpectrum(s);
}

// Keeps the first capture of each column: for every element, later elements
// with the same x text go.
void removeDuplicateColumns(std::vector<std::string>& points) {
  for (size_t p = 0; p < points.size(); ++p) {
    const std::string x = textField(points[p], 1, ';');
    points.erase(std::remove_if(points.begin() + p + 1, points.end(),
                                [&](const std::string& q) { return textField(q, 1, ';') == x; }),
                 points.end());
  }
}

}  // namespace

void drawRenderedSketch(const AppState& s) {
  const auto& bx = s.breakX;
  const auto& by = s.breakY;
  assert(!bx.empty() && bx.size() == by.size() && "render draws at least one breakpoint");
  drawWaveformGrid();
  for (size_t k = 1; k < bx.size(); ++k) {
    gui::drawLine(roundToPixel(bx[k - 1]), roundToPixel(by[k - 1]), roundToPixel(bx[k]), roundToPixel(by[k]),
                  kCyan);
  }
  const int firstX = roundToPixel(bx.front()), firstY = roundToPixel(by.front());
  const int leadInY = bx.front() < kFlatLeadInBelow ? firstY : kCentreRow;
  gui::drawLine(0, leadInY, firstX, firstY, kCyan);
  const int lastX = roundToPixel(bx.back()), lastY = roundToPixel(by.back());
  const int tailY = bx.back() > kFlatTailAbove ? lastY : kCentreRow;
  gui::drawLine(lastX, lastY, kRightEdge, tailY, kCyan);
}

void handleWaveCanvasEvent(AppState& s, const gui::Event& e) {
  if (s.editorMode == EditorMode::Drawing) {
    if (isDrawingGesture(e)) capturePoint(s, e.mouseX, e.mouseY);
  } else {
    if (isDrawingGesture(e)) {
      editTableColumn(s, e.mouseX, e.mouseY);
    } else if (e.type == gui::EventType::LeftUp) {
      resynthesize(s, 1);  // the hand-edited table becomes its 32-harmonic version
    }
  }
  if (e.type == gui::EventType::RightDown && !s.drawnPoints.empty()) s.pickupPending = true;
}

void handleClearButton(AppState& s) {
  s.editorMode = EditorMode::Drawing;
  if (gui::startDrawingCanvas(kWaveCanvas)) {
    s.drawnPoints.clear();
    drawWaveformGrid();
    gui::stopDrawing();
  }
  blankSpectrum(s);
  gui::setWidgetEnabled(kRenderButton, true);
  if (s.keyframeCount == 0) gui::setWidgetEnabled(kLogCheckBox, false);  // its tick stays
}

void handleRenderButton(AppState& s) {
  if (s.drawnPoints.empty()) return;
  gui::setWidgetEnabled(kLogCheckBox, true);
  s.editorMode = EditorMode::Rendered;
  removeDuplicateColumns(s.drawnPoints);
  sortByField(s.drawnPoints, 1);

  const size_t n = s.drawnPoints.size();
  s.breakX.resize(n);
  s.breakY.resize(n);
  for (size_t k = 0; k < n; ++k) {
    s.breakX[k] = static_cast<double>(parseInteger(textField(s.drawnPoints[k], 1, ';')));
    s.breakY[k] = static_cast<double>(parseInteger(textField(s.drawnPoints[k], 2, ';')));
  }

  if (gui::startDrawingCanvas(kWaveCanvas)) {
    drawRenderedSketch(s);
    gui::stopDrawing();
  }
  analyzeHarmonics(s, AnalysisSource::Sketch);
  resynthesize(s, 1);
  drawSpectrum(s);
  gui::setWidgetEnabled(kRenderButton, false);
}
