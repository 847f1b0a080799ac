// SPDX-License-Identifier: GPL-3.0-or-later
// The morph schedule, rebuilt on the GUI thread whenever the slots or the
// timeline change. GUI thread only.
//
// Example: points 2 and 5 green at x 52 and 208 give enabledKeyX {52, 208},
// keySampleOffset {0, 68640} (the schedule starts at the first green point)
// and the clipboard text "0\r68640\r".
#include "morph/schedule.h"

#include "core/state.h"
#include "core/text_fields.h"
#include "editor/canvas_geometry.h"
#include "morph/morph_rules.h"
#include "platform/gui.h"

void rebuildSchedule(AppState& s) {
  s.enabledKeyX.clear();
  for (int n = 1; n <= kSlotCount; ++n) {
    if (pointColor(s, n) == kGreen) s.enabledKeyX.push_back(roundToPixel(s.timelinePoints[n].x));
  }
  s.keySampleOffset = keyOffsetsOf(s.enabledKeyX);

  std::string text;
  for (double offset : s.keySampleOffset) {
    text += formatDecimal(offset);
    text += '\r';
  }
  gui::setClipboardText(text);
}
