// SPDX-License-Identifier: GPL-3.0-or-later
// Pixel rounding, the black canvas and the drawing gesture shared by the
// canvases. GUI thread.
#include "editor/canvas_geometry.h"

#include <cmath>

#include "core/state.h"
#include "platform/gui.h"

int valueToCanvasY(double value) { return roundToPixel((1 - value) * kRowsPerUnit); }

void fillCanvasBlack() { gui::fillBox(0, 0, kCanvasWidth, kCanvasHeight, kBlack); }

void blankCanvas(int canvas) {
  if (!gui::startDrawingCanvas(canvas)) return;
  fillCanvasBlack();
  gui::stopDrawing();
}

bool isDrawingGesture(const gui::Event& e) {
  return e.type == gui::EventType::LeftDown ||
         (e.type == gui::EventType::MouseMove && (e.buttons & gui::kLeftButtonBit));
}
