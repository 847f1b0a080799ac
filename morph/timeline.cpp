// SPDX-License-Identifier: GPL-3.0-or-later
// The morph timeline strip and its mouse handler. GUI thread only.
// Points sit at (round(x), round(y)); lines join point k to k + 1 in grey and
// each point is a filled circle of radius 5 in its colour, point 8 drawn last.
//
// A drag, worked through: with the points at their start (0, 52, 104, ...),
// the left button goes down at (52, 15) and moves to x 80. The first move picks
// point 2 (segment FirstLine); the drag sets point 2 to 80 and points 3..8 to their
// positions at the last release plus the same 28 pixels (132, 184, ... 392).
// Point 2 stays within 10..105 pixels of point 1, and the gaps to its right
// never change, so point 8 never passes 7 * 105 = 735. The release makes the
// new positions the origins of the next drag and rebuilds the schedule.
#include "morph/timeline.h"

#include "core/state.h"
#include "editor/canvas_geometry.h"
#include "editor/window_morph.h"
#include "engine/morph_unit.h"
#include "morph/render_view.h"
#include "morph/schedule.h"
#include "platform/gui.h"

namespace {
constexpr int kPointRadius = 5;
constexpr int kHitHalfWidth = 5;    // a point is hit strictly inside x +- 5, y +- 5
constexpr double kMinimumGap = 10;  // pixels to the point on the left
constexpr double kMaximumGap = 105;

void drawCircle(const TimelinePoint& p) {
  gui::fillCircle(roundToPixel(p.x), roundToPixel(p.y), kPointRadius, p.color);
}

void drawCircles(AppState& s) {
  for (int n = 1; n <= kSlotCount; ++n) drawCircle(s.timelinePoints[n]);
}

void drawStrip(AppState& s) {
  gui::fillBox(0, 0, kTimelineWidth, kTimelineHeight, kBlack);
  for (int k = 1; k < kSlotCount; ++k) {
    const TimelinePoint& a = s.timelinePoints[k];
    const TimelinePoint& b = s.timelinePoints[k + 1];
    gui::drawLine(roundToPixel(a.x), roundToPixel(a.y), roundToPixel(b.x), roundToPixel(b.y), kGrey);
  }
  drawCircles(s);
}

bool isHit(const TimelinePoint& p, int mx, int my) {
  return roundToPixel(p.x - kHitHalfWidth) < mx && mx < roundToPixel(p.x + kHitHalfWidth) &&
         roundToPixel(p.y - kHitHalfWidth) < my && my < roundToPixel(p.y + kHitHalfWidth);
}

}  // namespace

int draggedTimelinePoint(const AppState& s) { return static_cast<int>(s.dragSegment); }

void dragTimeline(AppState& s, int mx, int my) {
  if (s.dragSegment == DragSegment::Unpressed) {
    for (int n = 1; n <= kSlotCount; ++n) {
      if (!isHit(s.timelinePoints[n], mx, my)) continue;
      if (n >= 2) s.dragSegment = static_cast<DragSegment>(n);  // point 1 never moves
      break;
    }
  }
  const int k = draggedTimelinePoint(s);
  if (k == 0 || mx < 0 || mx > kTimelineWidth || my < 0 || my > kTimelineHeight) return;
  const double left = s.timelinePoints[k - 1].x;
  double x = mx;
  if (x - left < kMinimumGap) x = roundToPixel(left + kMinimumGap);
  if (x - left > kMaximumGap) x = roundToPixel(left + kMaximumGap);
  const double delta = roundToPixel(x - s.dragOriginX[k]);
  s.timelinePoints[k].x = x;
  for (int j = k + 1; j <= kSlotCount; ++j) s.timelinePoints[j].x = s.dragOriginX[j] + delta;
}

void drawTimeline(AppState& s) {
  if (!gui::startDrawingCanvas(kTimelineCanvas)) return;
  drawStrip(s);
  gui::stopDrawing();
}

void drawTimelinePoints(AppState& s) {
  if (!gui::startDrawingCanvas(kTimelineCanvas)) return;
  drawCircles(s);
  gui::stopDrawing();
}

void handleTimelineEvent(AppState& s, const gui::Event& e) {
  if (e.type == gui::EventType::MouseMove && (e.buttons & gui::kLeftButtonBit)) {
    if (!gui::startDrawingCanvas(kTimelineCanvas)) return;
    dragTimeline(s, e.mouseX, e.mouseY);
    drawStrip(s);
    gui::stopDrawing();
  } else if (e.type == gui::EventType::LeftUp) {
    s.dragSegment = DragSegment::Unpressed;
    for (int k = 2; k <= kSlotCount; ++k) s.dragOriginX[k] = s.timelinePoints[k].x;
    resetRenderStep(s);
    rebuildSchedule(s);
    if (!s.enabledKeyX.empty()) renderMorphView(s);
    publishMorph(s);  // the voice follows the new offsets from its next buffer
  }
}
