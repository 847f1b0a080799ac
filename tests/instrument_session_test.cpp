// SPDX-License-Identifier: GPL-3.0-or-later
// Instruments captured from the window and put in place again: windows made
// by seeded random sequences of what a person does are saved and opened into
// a fresh record and window, and must sound (the published unit), read (the
// clipboard) and look (every canvas and slot picture) the same.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/instrument_session.h"
#include "morph/render_view.h"
#include "morph_fixture.h"

namespace {


// What a person sees, hears and can paste.
struct WindowSnapshot {
  std::vector<uint32_t> pixels;
  std::string clipboard;
  MorphUnit unit;
  bool logChecked = false, logEnabled = false, renderEnabled = false;
  std::vector<int> sliders;
};

WindowSnapshot snapshot(const AppState& s) {
  WindowSnapshot w;
  for (int canvas : {kWaveCanvas, kSpectrumCanvas, kRenderCanvas})
    for (int y = 0; y < kCanvasHeight; ++y)
      for (int x = 0; x < kCanvasWidth; ++x) w.pixels.push_back(gui::canvasPixel(canvas, x, y));
  for (int y = 0; y < kTimelineHeight; ++y)
    for (int x = 0; x < kTimelineWidth; ++x) w.pixels.push_back(gui::canvasPixel(kTimelineCanvas, x, y));
  for (int n = 1; n <= kSlotCount; ++n)
    for (int y = 0; y < kSlotPictureHeight; ++y)
      for (int x = 0; x < kSlotPictureWidth; ++x) w.pixels.push_back(gui::imagePixel(n, x, y));
  w.clipboard = gui::clipboardText();
  if (const MorphUnit* unit = s.morphPublished.load()) w.unit = *unit;
  w.logChecked = gui::checkBoxChecked(kLogCheckBox);
  w.logEnabled = gui::widgetEnabled(kLogCheckBox);
  w.renderEnabled = gui::widgetEnabled(kRenderButton);
  for (int n : {kAttackSlider, kDecaySlider, kSustainSlider, kReleaseSlider, kResolutionSlider})
    w.sliders.push_back(gui::sliderPosition(n));
  return w;
}

// The unit the voice plays: with no slot stored it is silent, and the arrays
// it carries (left from earlier slots) are never read.
::testing::AssertionResult sameSound(const MorphUnit& a, const MorphUnit& b) {
  if (a.keyframeCount != b.keyframeCount || a.offsetCount != b.offsetCount)
    return ::testing::AssertionFailure() << "counts differ: " << a.keyframeCount << "/" << b.keyframeCount;
  if (std::memcmp(a.keySampleOffset, b.keySampleOffset, sizeof a.keySampleOffset) != 0)
    return ::testing::AssertionFailure() << "offsets differ";
  if (a.keyframeCount == 0) return ::testing::AssertionSuccess();
  if (a.ampCount != b.ampCount || std::memcmp(a.morphAmp, b.morphAmp, sizeof a.morphAmp) != 0 ||
      std::memcmp(a.phaseSin, b.phaseSin, sizeof a.phaseSin) != 0 ||
      std::memcmp(a.phaseCos, b.phaseCos, sizeof a.phaseCos) != 0)
    return ::testing::AssertionFailure() << "arrays differ";
  return ::testing::AssertionSuccess();
}

class InstrumentSession : public morph_test::MorphFixture {
 protected:
  std::mt19937 random{1};
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); }
  void send(const gui::Event& e) { dispatchEvent(s, e); }
  void slider(int n, int position) {
    gui::setSliderPosition(n, position);
    send(test_events::widgetEvent(n, gui::EventType::Changed));
  }

  // One of the things a person does with the mouse: the slot bar's gestures,
  // the timeline, drawing, render, clear, spectrum edits, the Log box, sliders.
  void randomAction() {
    const int slot = pick(1, 8);
    switch (pick(0, 12)) {
      case 0:  // sketch (while drawing), render, pick up, store
        if (s.editorMode == EditorMode::Drawing) {
          for (int k = pick(1, 5); k > 0; --k) send(test_events::leftDown(kWaveCanvas, pick(0, 256), pick(0, 150)));
          send(test_events::widgetEvent(kRenderButton, gui::EventType::Changed));
        }
        send(test_events::rightDown(pick(0, 1) ? kWaveCanvas : kSpectrumCanvas, 100, 50));
        slotEvent(slot, gui::EventType::LeftClick);
        break;
      case 1: doubleClick(slot); break;
      case 2: dragSlot(slot, pick(1, 8)); break;
      case 3: dragSlot(slot, pick(0, 1) ? kSpectrumCanvas : kWaveCanvas); break;
      case 4: {
        const int from = pick(-10, 770), to = pick(-20, 780);
        timelineMove(from, 15);
        timelineMove(to, pick(0, 30));
        timelineRelease(to, 15);
        break;
      }
      case 5:
        for (int k = pick(1, 6); k > 0; --k) send(test_events::leftDrag(kWaveCanvas, pick(0, 256), pick(0, 150)));
        send(test_events::leftUp(kWaveCanvas, pick(0, 256), pick(0, 150)));
        break;
      case 6: send(test_events::widgetEvent(kRenderButton, gui::EventType::Changed)); break;
      case 7: send(test_events::widgetEvent(kClearButton, gui::EventType::Changed)); break;
      case 8:
        send(test_events::leftDown(kSpectrumCanvas, pick(14, 240), pick(0, 150)));
        break;
      case 9:
        if (gui::widgetEnabled(kLogCheckBox)) {
          gui::setCheckBoxChecked(kLogCheckBox, !gui::checkBoxChecked(kLogCheckBox));
          send(test_events::widgetEvent(kLogCheckBox, gui::EventType::Changed));
        }
        break;
      case 10: slider(kResolutionSlider, pick(3, 50)); break;
      case 11: slider(kAttackSlider + pick(0, 3), pick(1, 100) * 20); break;
      case 12:
        send(test_events::rightDown(pick(0, 1) ? kWaveCanvas : kSpectrumCanvas, 100, 50));
        if (pick(0, 1)) slotEvent(slot, gui::EventType::LeftClick);
        break;
    }
  }

  // A fresh record in a fresh window, as the program starts.
  void restart() {
    TearDown();
    std::destroy_at(&s);  // s is bound to this record: a new one in its place
    std::construct_at(&s);
    SetUp();
  }
};

TEST_F(InstrumentSession, ASavedWindowOpensIntoAFreshOneTheSameInSoundPicturesAndClipboard) {
  const std::string path = ::testing::TempDir() + "instrument_session_roundtrip.sonaquill";
  int withSlots = 0;
  for (unsigned seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    random.seed(seed);
    restart();
    for (int step = pick(20, 250); step > 0; --step) randomAction();
    const WindowSnapshot saved = snapshot(s);
    const Instrument captured = captureInstrument(s);
    const Status save = saveInstrumentFile(s, path);
    ASSERT_TRUE(save.ok()) << save.error();
    withSlots += saved.unit.keyframeCount > 0;

    restart();
    const Status open = openInstrumentFile(s, path);
    ASSERT_TRUE(open.ok()) << open.error();
    const WindowSnapshot opened = snapshot(s);
    EXPECT_TRUE(sameSound(saved.unit, opened.unit));
    ASSERT_NE(s.morphPublished.load(), nullptr);
    if (saved.unit.keyframeCount > 0) {
      EXPECT_EQ(opened.clipboard, saved.clipboard);
    } else {
      EXPECT_EQ(opened.clipboard, "0\r");  // the schedule of no key
    }
    EXPECT_EQ(opened.sliders, saved.sliders);
    EXPECT_EQ(opened.logChecked, saved.logChecked);
    EXPECT_EQ(opened.logEnabled, saved.logEnabled);
    EXPECT_EQ(opened.renderEnabled, saved.renderEnabled);
    size_t differing = 0;
    for (size_t i = 0; i < saved.pixels.size(); ++i) {
      if (saved.pixels[i] != opened.pixels[i] && differing++ < 4) ADD_FAILURE() << "pixel " << i << " " << std::hex << saved.pixels[i] << " " << opened.pixels[i];
    }
    EXPECT_EQ(differing, 0u);
    // And the window opened captures as the same instrument, so it saves the same file.
    EXPECT_EQ(writeInstrument(captureInstrument(s)), writeInstrument(captured));
    // The invariant of the slot bar.
    for (int n = 1; n <= kSlotCount; ++n) {
      const bool isFree = std::count(s.freeSlots.begin(), s.freeSlots.end(), n) == 1;
      EXPECT_EQ(isFree, !s.keyframes[n].has_value()) << n;
      EXPECT_EQ(pointColor(s, n), isFree ? kGrey : kGreen) << n;
    }
  }
  EXPECT_GE(withSlots, 6);  // the sequences reach stored slots often enough to test something
  std::filesystem::remove(path);
}

// New: the default instrument puts back the first window, pixel for pixel.
TEST_F(InstrumentSession, TheDefaultInstrumentGivesTheFirstWindow) {
  const WindowSnapshot first = snapshot(s);
  random.seed(99);
  for (int step = 0; step < 200; ++step) randomAction();
  applyInstrument(s, Instrument{});
  const WindowSnapshot again = snapshot(s);
  EXPECT_EQ(again.pixels, first.pixels);
  EXPECT_EQ(again.sliders, first.sliders);
  EXPECT_EQ(again.logChecked, first.logChecked);
  EXPECT_EQ(again.logEnabled, first.logEnabled);
  EXPECT_TRUE(again.renderEnabled);
  ASSERT_NE(s.morphPublished.load(), nullptr);
  EXPECT_EQ(s.morphPublished.load()->keyframeCount, 0);
  EXPECT_EQ(s.freeSlots, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
}

}  // namespace
