// The morph schedule, rebuilt on the GUI thread whenever the slots or the
// timeline change. GUI thread only.
//
// Example: points 2 and 5 green at x 52 and 208 give enabledKeyX {52, 208},
// keyOffsets {0, 68640} (the schedule starts at the first green point) and the
// clipboard text "0\r68640\r".
#include "morph/schedule.h"

#include <cmath>

#include "core/state.h"
#include "core/text_fields.h"
#include "platform/gui.h"

void rebuildSchedule(AppState& s) {
  s.enabledKeyX.clear();
  s.keyOffsets.clear();
  for (int n = 1; n <= kSlotCount; ++n) {
    if (pointColor(s, n) == kGreen) {
      s.enabledKeyX.push_back(static_cast<int32_t>(std::nearbyint(s.timelinePoints[n].x)));
    }
  }
  s.keyOffsets.push_back(0);
  if (s.enabledKeyX.size() >= 2) {
    const int32_t first = s.enabledKeyX.front();
    for (size_t i = 1; i < s.enabledKeyX.size(); ++i) {
      s.keyOffsets.push_back((s.enabledKeyX[i] - first) * kSamplesPerTimelinePixel);
    }
  }
  s.keySampleOffset.assign(s.keyOffsets.begin(), s.keyOffsets.end());

  std::string text;
  for (double offset : s.keySampleOffset) {
    text += formatDecimal(offset);
    text += '\r';
  }
  gui::setClipboardText(text);
}
