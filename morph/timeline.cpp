// The morph timeline strip. GUI thread only.
// Points sit at (round(x), round(y)); lines join point k to k + 1 in grey and
// each point is a filled circle of radius 5 in its colour, point 8 drawn last.
#include "morph/timeline.h"

#include <cmath>

#include "app/state.h"
#include "platform/gui.h"

namespace {
constexpr int kPointRadius = 5;

int pixel(double v) { return static_cast<int>(std::nearbyint(v)); }  // ties to even

void drawCircles(AppState& s) {
  for (int n = 1; n <= kSlotCount; ++n) {
    const TimelinePoint& p = s.timelinePoints[n];
    gui::fillCircle(pixel(p.x), pixel(p.y), kPointRadius, p.color);
  }
}
}  // namespace

void drawTimeline(AppState& s) {
  if (!gui::startDrawingCanvas(kTimelineCanvas)) return;
  gui::fillBox(0, 0, kTimelineWidth, kTimelineHeight, kBlack);
  for (int k = 1; k < kSlotCount; ++k) {
    const TimelinePoint& a = s.timelinePoints[k];
    const TimelinePoint& b = s.timelinePoints[k + 1];
    gui::drawLine(pixel(a.x), pixel(a.y), pixel(b.x), pixel(b.y), kGrey);
  }
  drawCircles(s);
  gui::stopDrawing();
}

void drawTimelinePoints(AppState& s) {
  if (!gui::startDrawingCanvas(kTimelineCanvas)) return;
  drawCircles(s);
  gui::stopDrawing();
}

// Dragging the points arrives with the slot bar and the render view.
void handleTimelineEvent(AppState&, const gui::Event&) {}
