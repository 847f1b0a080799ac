// SPDX-License-Identifier: GPL-3.0-or-later
// The window's instrument controls and their places. GUI thread.
#include "app/window_layout.h"

#include "core/parameters.h"
#include "core/state.h"
#include "editor/canvas_geometry.h"
#include "editor/resynthesis.h"
#include "morph/timeline.h"
#include "platform/gui.h"

namespace {

// Creates the instrument's widgets at fixed pixel places, draws their first pictures and lists
// every slot as free. Order matters in buildInstrumentControls: a canvas exists before something
// is drawn on it, and the blank slot picture is filled before it is copied. A slot's number serves
// at once as its image, its widget and its entry in freeSlots.
constexpr int kSlotWidgetX0 = 10, kSlotWidgetPitch = 96, kSlotWidgetY = 200;

// An envelope slider at x on the envelope row, with its parameter's range and default.
void createParameterSlider(int slider, int x, ParameterId id) {
  const Parameter& p = parameter(id);
  gui::createSlider(slider, x, 315, 100, 20, p.minimum, p.maximum);
  gui::setSliderPosition(slider, p.defaultValue);
}

void drawInitialPictures(AppState& s) {
  drawTimeline(s);
  // stopDrawing belongs only to a start that succeeded, so both stay inside the if.
  if (gui::startDrawingCanvas(kWaveCanvas)) {
    drawWaveformGrid();
    gui::stopDrawing();
  }
  for (int canvas : {kSpectrumCanvas, kRenderCanvas}) blankCanvas(canvas);
}

}  // namespace

void buildInstrumentControls(AppState& s) {
  gui::createFrame(kEnvelopeFrame, 10, 300, 485, 40, "Volume Envelope");
  gui::createButton(kClearButton, 140, 165, 60, 20, "clear");
  gui::createButton(kRenderButton, 70, 165, 60, 20, "render");
  gui::createCanvas(kWaveCanvas, 10, 10, kCanvasWidth, kCanvasHeight, true);
  gui::createCanvas(kSpectrumCanvas, 270, 10, kCanvasWidth, kCanvasHeight, true);
  gui::createCanvas(kRenderCanvas, 530, 10, kCanvasWidth, kCanvasHeight, true);
  gui::createCanvas(kTimelineCanvas, 10, 260, kTimelineWidth, kTimelineHeight, false);
  drawInitialPictures(s);
  gui::createCheckBox(kLogCheckBox, 375, 165, 50, 20, "Log");
  gui::setWidgetEnabled(kLogCheckBox, false);
  // Sliders stand 120 pixels apart and are 100 wide; each label's 10 pixels end where its slider
  // begins, so A covers 20 to 30 and its slider 30 to 130. Move both together.
  createParameterSlider(kAttackSlider, 30, ParameterId::Attack);
  createParameterSlider(kDecaySlider, 150, ParameterId::Decay);
  createParameterSlider(kSustainSlider, 270, ParameterId::Sustain);
  createParameterSlider(kReleaseSlider, 390, ParameterId::Release);
  gui::createLabel(kLabelA, 20, 315, 10, 20, "A");
  gui::createLabel(kLabelD, 140, 315, 10, 20, "D");
  gui::createLabel(kLabelS, 260, 315, 10, 20, "S");
  gui::createLabel(kLabelR, 380, 315, 10, 20, "R");
  // Set up by hand because createParameterSlider fixes the envelope row's y of 315.
  const Parameter& resolution = parameter(ParameterId::Resolution);
  gui::createSlider(kResolutionSlider, 630, 165, 100, 20, resolution.minimum, resolution.maximum);
  gui::setSliderPosition(kResolutionSlider, resolution.defaultValue);
  gui::createLabel(kResolutionLabel, 580, 165, 60, 20, "Resolution");

  gui::createImage(kScratchImage, kCanvasWidth, kCanvasHeight);
  gui::createImage(kBlankSlotImage, kSlotPictureWidth, kSlotPictureHeight);
  if (gui::startDrawingImage(kBlankSlotImage)) {
    gui::fillBox(0, 0, kSlotPictureWidth, kSlotPictureHeight, kWhite);
    gui::stopDrawing();
  }
  for (int n = 1; n <= kSlotCount; ++n) gui::copyImage(kBlankSlotImage, n);

  // Slot 3 lands at x = 10 + 96 * 2 = 202.
  for (int n = 1; n <= kSlotCount; ++n)
    gui::createImageWidget(n, kSlotWidgetX0 + kSlotWidgetPitch * (n - 1), kSlotWidgetY, kSlotPictureWidth,
                           kSlotPictureHeight, n);
  for (int n = 1; n <= kSlotCount; ++n) gui::acceptImageDrops(n);
  gui::acceptImageDrops(kSpectrumCanvas);
  gui::acceptImageDrops(kWaveCanvas);

  // Appends without clearing, so a second call on the same state would list each slot twice.
  for (int n = 1; n <= kSlotCount; ++n) s.freeSlots.push_back(n);
}
