// SPDX-License-Identifier: GPL-3.0-or-later
// The timeline drag: pick-up by the hit box, the 10..105 pixel limits, moves
// outside the strip, and what the release rebuilds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "morph_fixture.h"

namespace {

// Start x of points 1 to 8. Both this list and pointXs() count from 0, so point n is at index n -
// 1.
const std::vector<double> kStart = {0, 52, 104, 156, 208, 260, 312, 364};

// Adds a whole press, move and release gesture to the base fixture; tests that need a drag left
// half done send the single events themselves.
class Timeline : public morph_test::MorphFixture {
 protected:
  // Left button down at (x0, y), then moves in steps of 2 pixels to x1, then release.
  void drag(int x0, int x1, int y) {
    timelineEvent(gui::EventType::LeftDown, x0, y, gui::kLeftButtonBit);
    // A point is picked up by a move and not by the press, so one move is sent before the pointer
    // leaves the start.
    timelineMove(x0, y);
    for (int x = x0; x != x1;) {
      // The last step is shortened to land exactly on x1: a distance of 3 becomes 2 and then 1.
      // With a fixed step of 2 an odd distance would jump over x1 and the loop would not end.
      x += (x1 > x) ? std::min(2, x1 - x) : -std::min(2, x - x1);
      timelineMove(x, y);
    }
    timelineRelease(x1, y);
  }
};

TEST_F(Timeline, DraggingPointTwoCarriesTheLaterPoints) {
  drag(52, 80, 15);
  // Point 2 moves by 28 and each later point by the same amount, such as 104 to 132 and 364 to
  // 392, so their gaps stay at 52.
  EXPECT_EQ(pointXs(), (std::vector<double>{0, 80, 132, 184, 236, 288, 340, 392}));
  EXPECT_EQ(s.dragSegment, DragSegment::Unpressed);
  // The strip shows the points where they are now.
  EXPECT_EQ(gui::canvasPixel(kTimelineCanvas, 80, 15), kGrey);
  EXPECT_EQ(gui::canvasPixel(kTimelineCanvas, 52, 15), kGrey);  // the line from 0 to 80
  // This was the top of point 2's disc before the drag; black shows that the old picture was
  // cleared.
  EXPECT_EQ(gui::canvasPixel(kTimelineCanvas, 52, 10), kBlack);
}

TEST_F(Timeline, HitBoxOfAPointIsStrictlyInsideFivePixels) {
  struct Case {
    int x, y;
    bool picks;
  };
  // Both distances from (52, 15) must be below 5, so 48 picks and 47 does not. The box is a
  // square: the corner (48, 11) picks although it is about 5.7 pixels away.
  const Case cases[] = {{48, 15, true},  {56, 15, true},  {47, 15, false}, {57, 15, false},
                        {52, 11, true},  {52, 19, true},  {52, 10, false}, {52, 20, false},
                        {48, 11, true},  {56, 19, true},  {30, 15, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    // Resets positions and drag origins together, so that no case inherits a shift from the one
    // before.
    for (int n = 1; n <= kSlotCount; ++n) s.timelinePoints[n].x = s.dragOriginX[n] = kStart[n - 1];
    timelineMove(c.x, c.y);
    EXPECT_EQ(s.dragSegment, c.picks ? DragSegment::FirstLine : DragSegment::Unpressed);
    timelineRelease(c.x, c.y);
  }
}

TEST_F(Timeline, SegmentNamesFollowThePoint) {
  const DragSegment names[] = {DragSegment::FirstLine, DragSegment::SecondLine, DragSegment::ThirdLine,
                               DragSegment::FourthLine, DragSegment::FifthLine,  DragSegment::SixthLine,
                               DragSegment::SeventhLine};
  // A segment is named after the line to the left of its point, so point 2 holds the first line
  // and point 8 the seventh.
  for (int n = 2; n <= 8; ++n) {
    timelineMove(static_cast<int>(kStart[n - 1]), 15);
    EXPECT_EQ(s.dragSegment, names[n - 2]);
    // Released far from the held point on purpose: the next pass expects its point still at its
    // start, so the place of the release must not move anything.
    timelineRelease(0, 15);
  }
  timelineMove(0, 15);  // point 1 is never picked up
  EXPECT_EQ(s.dragSegment, DragSegment::Unpressed);
}

TEST_F(Timeline, GapsToTheLeftStayWithinTenAndOneHundredAndFive) {
  // A pointer at 2 would leave a gap of 2, so point 2 stops at 10. That is a shift of -42, which
  // takes point 8 from 364 to 322.
  drag(52, 2, 15);
  EXPECT_EQ(pointXs()[1], 10);
  EXPECT_EQ(pointXs()[7], 322);
  drag(10, 300, 15);
  EXPECT_EQ(pointXs()[1], 105);
  // Point 4 is at 209 by now, so point 5 stops at 314 however far the pointer goes.
  drag(pointXs()[4], 700, 15);  // point 5 to the right stops 105 past point 4
  EXPECT_EQ(pointXs()[4], pointXs()[3] + 105);
  for (int n = 2; n <= 8; ++n) {
    EXPECT_GE(s.timelinePoints[n].x - s.timelinePoints[n - 1].x, 10);
    EXPECT_LE(s.timelinePoints[n].x - s.timelinePoints[n - 1].x, 105);
  }
}

TEST_F(Timeline, PressingOnPointOnePicksPointTwoWhenTheMousePassesIt) {
  timelineEvent(gui::EventType::LeftDown, 0, 15, gui::kLeftButtonBit);
  // 47 is exactly 5 away from point 2 and still outside its box; 48 is the first x that picks it
  // up.
  for (int x = 0; x <= 47; ++x) timelineMove(x, 15);
  EXPECT_EQ(s.dragSegment, DragSegment::Unpressed);
  EXPECT_EQ(pointXs(), kStart);
  timelineMove(48, 15);
  EXPECT_EQ(s.dragSegment, DragSegment::FirstLine);
  timelineMove(60, 15);
  timelineRelease(60, 15);
  // The point takes the pointer's x and does not keep the distance at pick-up, which would have
  // put it at 52 + 12 = 64.
  EXPECT_EQ(pointXs()[1], 60);
}

TEST_F(Timeline, MovesOutsideTheStripLeaveThePointsAndTheDragGoesOnInside) {
  timelineMove(104, 15);
  timelineMove(120, 15);
  EXPECT_EQ(pointXs()[2], 120);
  // Each position is past a different edge or well below the strip. The button is still held, so
  // the next move inside goes on with the same point.
  for (auto [x, y] : std::vector<std::pair<int, int>>{{140, -1}, {150, 31}, {-3, 15}, {761, 15}, {170, 40}}) {
    timelineMove(x, y);
    EXPECT_EQ(pointXs()[2], 120) << x << "," << y;
  }
  timelineMove(130, 30);  // the edge row belongs to the strip
  EXPECT_EQ(pointXs()[2], 130);
  timelineMove(140, 0);
  EXPECT_EQ(pointXs()[2], 140);
  timelineRelease(140, 0);
  // Point 3 went from 104 to 140, so point 4 follows by 36, from 156 to 192.
  EXPECT_EQ(pointXs()[3], 192);
}

TEST_F(Timeline, ADragOfPlusTwentyThenMinusTwentyReturnsEveryPoint) {
  drag(104, 124, 15);
  EXPECT_EQ(pointXs(), (std::vector<double>{0, 52, 124, 176, 228, 280, 332, 384}));
  // Starts where the first drag left the point. The gap before it goes from 52 to 72 and back,
  // inside the limits, so the two shifts cancel exactly.
  drag(124, 104, 15);
  EXPECT_EQ(pointXs(), kStart);
}

TEST_F(Timeline, MovesWithoutTheButtonAndOtherEventsChangeNothing) {
  // The pointer is right on point 2 in all three events, so it is the missing button or the kind
  // of event that prevents the pick-up.
  timelineEvent(gui::EventType::MouseMove, 52, 15, 0);
  timelineEvent(gui::EventType::RightDown, 52, 15, gui::kRightButtonBit);
  timelineEvent(gui::EventType::LeftDoubleClick, 52, 15, gui::kLeftButtonBit);
  EXPECT_EQ(s.dragSegment, DragSegment::Unpressed);
  EXPECT_EQ(pointXs(), kStart);
}

TEST_F(Timeline, ReleaseRebuildsTheScheduleAndTheRenderViewAndPublishes) {
  // A known old text shows that the release writes the clipboard even when there is nothing to
  // play.
  gui::setClipboardText("stale");
  timelineRelease(300, 15);  // no point held, none green
  EXPECT_EQ(gui::clipboardText(), "0\r");
  ASSERT_NE(s.morphPublished.load(), nullptr);

  storeInto(1, {{1, 0.0, 0.5}});
  storeInto(2, {{2, 0.0, 0.5}});
  drag(52, 62, 15);
  // The second key's offset follows its point's x at 440 samples per pixel: 62 * 440 = 27280.
  EXPECT_EQ(s.keySampleOffset, (std::vector<double>{0, 27280}));
  EXPECT_EQ(s.renderStep, 9);
  EXPECT_EQ(gui::clipboardText().substr(0, 20), "0;27280\r19485;27280\r");
  // Loaded again after the drag, as the checks below are about the unit published by this release.
  const MorphUnit* unit = s.morphPublished.load();
  EXPECT_EQ(unit->offsetCount, 2);
  EXPECT_EQ(unit->keySampleOffset[1], 27280);
  EXPECT_EQ(unit->keyframeCount, 64);
}

}  // namespace
