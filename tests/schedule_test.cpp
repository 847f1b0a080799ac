// SPDX-License-Identifier: GPL-3.0-or-later
// Morph schedule: green timeline points become key offsets, in the state and
// on the clipboard.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/state.h"
#include "morph/schedule.h"
#include "platform/gui.h"

namespace {

// The cases expect 440 samples per pixel, measured from the first green point: points 2 and 5 at x
// 52 and 208 give 0 and (208 - 52) * 440 = 68640.
TEST(Schedule, OffsetsFromGreenPoints) {
  struct Case {
    const char* name;
    std::vector<int> green;       // slot numbers
    std::vector<double> pointX;   // x of points 1..8 (initial spacing when empty)
    // Rounded x of the green points alone; empty when none is green, although offsets still holds
    // a single 0.
    std::vector<int32_t> keyX;
    // Rounding comes before the subtraction: x 0.5 and 103.5 become 0 and 104, giving 45760, where
    // the unrounded distance of 103 would give 45320.
    std::vector<double> offsets;
    // One whole number per offset, each ended by a carriage return, the last one too.
    std::string clipboard;
  };
  const std::vector<Case> cases = {
      {"no green point", {}, {}, {}, {0}, "0\r"},
      {"one green point anywhere", {6}, {}, {260}, {0}, "0\r"},
      {"points 1 to 3", {1, 2, 3}, {}, {0, 52, 104}, {0, 22880, 45760}, "0\r22880\r45760\r"},
      {"points 2 and 5: from the first green point", {2, 5}, {}, {52, 208}, {0, 68640}, "0\r68640\r"},
      {"after a drag of point 2 by 10 pixels", {1, 2, 3}, {0, 62, 114, 166, 218, 270, 322, 374}, {0, 62, 114},
       {0, 27280, 50160}, "0\r27280\r50160\r"},
      {"all eight", {1, 2, 3, 4, 5, 6, 7, 8}, {}, {0, 52, 104, 156, 208, 260, 312, 364},
       {0, 22880, 45760, 68640, 91520, 114400, 137280, 160160},
       "0\r22880\r45760\r68640\r91520\r114400\r137280\r160160\r"},
      {"x rounds half to even", {1, 2, 3}, {0.5, 52.5, 103.5, 156, 208, 260, 312, 364}, {0, 52, 104},
       {0, 22880, 45760}, "0\r22880\r45760\r"},
      {"the far end of the timeline", {1, 8}, {0, 52, 104, 156, 208, 260, 312, 759.4}, {0, 759}, {0, 333960},
       "0\r333960\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = std::make_unique<AppState>();
    initAppState(*s);
    s->enabledKeyX = {99};  // stale values are replaced
    s->keySampleOffset = {1, 2};
    // Index 0 is skipped, so pointX[0] moves point 1; an empty pointX keeps the positions from
    // initAppState.
    for (size_t i = 0; i < c.pointX.size(); ++i) s->timelinePoints[i + 1].x = c.pointX[i];
    for (int n : c.green) pointColor(*s, n) = kGreen;
    // Matches no expected text, so a rebuild that left the clipboard alone would fail, even with
    // no green point.
    gui::setClipboardText("stale");
    rebuildSchedule(*s);
    EXPECT_EQ(s->enabledKeyX, c.keyX);
    EXPECT_EQ(s->keySampleOffset, c.offsets);
    EXPECT_EQ(gui::clipboardText(), c.clipboard);
  }
}

}  // namespace
