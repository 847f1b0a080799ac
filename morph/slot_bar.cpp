// SPDX-License-Identifier: GPL-3.0-or-later
// The slot bar's handlers: store the editor's harmonics into a slot, clear a
// slot, move or exchange slots by dragging one picture onto another, and load
// a slot into the editor by dropping it on a canvas. GUI thread only.
//
// The handlers draw, read the widgets and call the pure keyframe store in
// between. The voice sees a whole action or nothing of it: each handler
// rebuilds the schedule and the keyframes, then publishes the morph arrays
// once. Invariant after every handler: slot n is free exactly when its point
// is grey and it holds no set.
//
// Example: slot 2 stored, slot 5 free. Dragging slot 2's picture onto slot 5
// gives slot 5 the picture and the set, point 5 green and point 2 grey, slot 2
// the blank picture, and freeSlots 2 where 5 stood.
#include "morph/slot_bar.h"

#include <algorithm>

#include "core/state.h"
#include "editor/analysis.h"
#include "editor/canvas_geometry.h"
#include "editor/harmonic_spectrum.h"
#include "editor/resynthesis.h"
#include "editor/window_morph.h"
#include "engine/morph_unit.h"
#include "morph/keyframes.h"
#include "morph/render_view.h"
#include "morph/schedule.h"
#include "morph/timeline.h"
#include "platform/gui.h"

namespace {

bool isFree(const AppState& s, int n) {
  return std::find(s.freeSlots.begin(), s.freeSlots.end(), n) != s.freeSlots.end();
}

// Slot picture n becomes a copy of the image, and slot widget n shows it.
void setSlotPicture(int slot, int image) {
  gui::copyImage(image, slot);  // slot picture n is image n
  gui::setImageWidgetPicture(slot, slot);
}

// The thumbnail image shrunk with averaging, so that thin bars stay visible
// as lighter columns, into slot picture n.
void showThumbnailInSlot(int n) {
  gui::copyImage(kThumbnailImage, kScratchImage);
  gui::resizeImageSmooth(kScratchImage, kSlotPictureWidth, kSlotPictureHeight);
  setSlotPicture(n, kScratchImage);
}

// Slot picture n from what the slot holds: the thumbnail of its amplitudes,
// or the blank picture.
void drawSlotPicture(const AppState& s, int n) {
  if (!s.keyframes[n]) {
    setSlotPicture(n, kBlankSlotImage);
    return;
  }
  if (gui::startDrawingImage(kThumbnailImage)) {
    fillCanvasBlack();
    drawHarmonicBars(s.keyframes[n]->amplitude.data(), BarScale::Thumbnail);
    gui::stopDrawing();
  }
  showThumbnailInSlot(n);
}

// The editor's harmonics into slot n, after a right-click pick-up. The table
// is analysed again first: after spectrum edits the coefficients describe the
// table before its scaling, and the slot keeps what the table holds (the
// store reads the coefficients, not the bars). The voice gets the new morph
// first; the drawing follows, and its steps on different widgets may come in
// any order, since nothing is repainted before the handler returns. The
// clipboard gets the schedule's text, then the render view's table.
void storeIntoSlot(AppState& s, int n) {
  std::erase(s.freeSlots, n);
  pointColor(s, n) = kGreen;
  s.pickupPending = false;
  analyzeHarmonics(s, AnalysisSource::Table);
  editKeyframes(s, KeyframeEdit::Store, n);
  rebuildSchedule(s);
  publishMorph(s);

  // Every circle again, in order: a neighbour 10 pixels away shares a pixel
  // with this one, and the whole strip draws the later point over it.
  drawTimelinePoints(s);
  drawSpectrum(s);
  resetRenderStep(s);
  renderMorphView(s);  // its table replaces the schedule's on the clipboard
  // The picture of what the slot keeps (its ten-decimal amplitudes), so that
  // an instrument file, which keeps the same numbers, draws it again alike.
  drawSlotPicture(s, n);
}

// A drop that carries the picture of a slot drag started in this window, from
// a slot that holds a set. Anything else (an image from another program, a
// drop while the remembered source is free) changes nothing: it has no set
// behind it, and moving it would turn a point green with nothing stored.
bool isSlotDrag(const AppState& s, const gui::Event& e) {
  const int source = s.dragSourceSlot;
  return e.dropFromOwnDrag && isSlotNumber(source) && !isFree(s, source);
}

void dropOnSlot(AppState& s, int t, const gui::Event& e) {
  s.droppedImage = gui::imageFromDrop(e);
  if (s.droppedImage < 0) return;  // no image data: nothing changes
  const int source = s.dragSourceSlot;
  if (isSlotDrag(s, e)) {
    if (source != t) setSlotPicture(source, t);
    setSlotPicture(t, s.droppedImage);
    if (isFree(s, t)) {
      std::replace(s.freeSlots.begin(), s.freeSlots.end(), t, source);
      pointColor(s, t) = kGreen;
      pointColor(s, source) = kGrey;
      drawTimelinePoints(s);
      rebuildSchedule(s);
      editKeyframes(s, KeyframeEdit::Move, source, t);
    } else {
      editKeyframes(s, KeyframeEdit::Exchange, source, t);
    }
    resetRenderStep(s);
    renderMorphView(s);
    publishMorph(s);
  }
  gui::freeImage(s.droppedImage);
  s.droppedImage = -1;
}

}  // namespace

void showSlotPicture(const AppState& s, int n) {
  if (!isSlotNumber(n)) return;
  drawSlotPicture(s, n);
}

void handleSlotDoubleClick(AppState& s, int n) {
  if (!isSlotNumber(n)) return;
  setSlotPicture(n, kBlankSlotImage);
  if (!isFree(s, n)) s.freeSlots.push_back(n);
  pointColor(s, n) = kGrey;
  drawTimelinePoints(s);
  rebuildSchedule(s);
  resetRenderStep(s);
  editKeyframes(s, KeyframeEdit::Delete, n);
  if (s.keyframeCount > 0) {
    renderMorphView(s);
  } else {
    // With nothing drawn either, the editor has no spectrum left to show.
    if (s.drawnPoints.empty()) {
      gui::setWidgetEnabled(kLogCheckBox, false);
      blankSpectrum(s);
    }
    blankCanvas(kRenderCanvas);
  }
  publishMorph(s);
}

void handleSlotEvent(AppState& s, int n, const gui::Event& e) {
  if (!isSlotNumber(n)) return;
  if (e.type == gui::EventType::LeftClick) {
    if (s.pickupPending && s.editorMode == EditorMode::Rendered) storeIntoSlot(s, n);
  } else if (e.type == gui::EventType::DragStart) {
    s.dragSourceSlot = n;
    if (!isFree(s, n)) gui::startImageDrag(n);  // its drop arrives as an event once the drag is over
  }
}

void handleSlotDrop(AppState& s, const gui::Event& e) {
  const int target = e.object;
  if (isSlotNumber(target)) {
    dropOnSlot(s, target, e);
  } else if (target == kSpectrumCanvas || target == kWaveCanvas) {
    const int carried = gui::imageFromDrop(e);  // not looked at: the source slot says what to load
    if (carried >= 0) gui::freeImage(carried);
    if (!isSlotDrag(s, e)) return;
    s.editorMode = EditorMode::Rendered;
    gui::setWidgetEnabled(kRenderButton, false);
    // The slot's amplitudes with the lowest slot's phases, shown as bars and as the cycle.
    loadSlotIntoEditor(s, s.dragSourceSlot);
    drawSpectrum(s);
    resynthesize(s, 0);
  }
}
