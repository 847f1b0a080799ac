// SPDX-License-Identifier: GPL-3.0-or-later
// Shared set-up of the editor's handler tests: the real widgets the editor
// draws into and enables, built offscreen in a fresh main window for each
// test, a fresh state record, and a helper for pixels.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/state.h"
#include "editor/resynthesis.h"
#include "event_builder.h"
#include "platform/gui.h"
#include "platform/gui_probe.h"

namespace editor_test {

// Which of the editor's widgets a test gets; leaving a canvas out makes
// drawing on it fail, as when the toolkit cannot start drawing.
struct EditorWidgets {
  bool waveCanvas = true;
  bool spectrumCanvas = true;
};

class EditorFixture : public ::testing::Test {
 protected:
  void SetUp() override { build(EditorWidgets{}); }
  void TearDown() override { gui::releaseToolkit(); }

  // Layout and start pictures as the main window has them.
  void build(EditorWidgets widgets) {
    gui::releaseToolkit();
    ASSERT_TRUE(gui::openMainWindow(kMainWindow, 795, 400, "t"));
    if (widgets.waveCanvas) {
      gui::createCanvas(kWaveCanvas, 10, 10, kCanvasWidth, kCanvasHeight, true);
      ASSERT_TRUE(gui::startDrawingCanvas(kWaveCanvas));
      drawWaveformGrid();
      gui::stopDrawing();
    }
    if (widgets.spectrumCanvas) gui::createCanvas(kSpectrumCanvas, 270, 10, kCanvasWidth, kCanvasHeight, true);
    gui::createButton(kClearButton, 140, 165, 60, 20, "clear");
    gui::createButton(kRenderButton, 70, 165, 60, 20, "render");
    gui::createCheckBox(kLogCheckBox, 375, 165, 50, 20, "Log");
    gui::setWidgetEnabled(kLogCheckBox, false);
    if (!gui::imageExists(kThumbnailImage)) {
      ASSERT_TRUE(gui::createImage(kThumbnailImage, kCanvasWidth, kCanvasHeight));
    }
    s = std::make_unique<AppState>();
    initAppState(*s);
  }

  std::unique_ptr<AppState> s;
};

// Every pixel of a canvas, row by row.
inline std::vector<uint32_t> canvasPixels(int canvas) {
  std::vector<uint32_t> pixels;
  for (int y = 0; y < kCanvasHeight; ++y)
    for (int x = 0; x < kCanvasWidth; ++x) pixels.push_back(gui::canvasPixel(canvas, x, y));
  return pixels;
}

}  // namespace editor_test
