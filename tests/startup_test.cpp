// SPDX-License-Identifier: GPL-3.0-or-later
// The first window: every widget where and as startup puts it, the initial
// pictures read back from the pixels, and the state right after startup.
#include <gtest/gtest.h>

#include "shell_fixture.h"

namespace {

// One expected widget per row. The first test looks up each row by its number and compares the
// live widget with it, so a widget that is moved, renamed or given a new range needs its row
// changed too.
struct WidgetRow {
  int number;
  const char* kind;
  int x, y, w, h;
  const char* text;
  // Compared just for widgets that report the kind "slider"; the zeros in the other rows are
  // fillers and are not checked.
  int minimum, maximum, value;
  bool enabled;
};

// Numbers, geometry, texts, ranges and start positions of the main window.
const WidgetRow kWidgetTable[] = {
    {kEnvelopeFrame, "frame", 10, 300, 485, 40, "Volume Envelope", 0, 0, 0, true},
    {kMidiFrame, "frame", 570, 300, 200, 40, "MIDI Device", 0, 0, 0, true},
    {kClearButton, "button", 140, 165, 60, 20, "clear", 0, 0, 0, true},
    {kRenderButton, "button", 70, 165, 60, 20, "render", 0, 0, 0, true},
    {kWaveCanvas, "canvas", 10, 10, 257, 151, "", 0, 0, 0, true},
    {kSpectrumCanvas, "canvas", 270, 10, 257, 151, "", 0, 0, 0, true},
    {kRenderCanvas, "canvas", 530, 10, 257, 151, "", 0, 0, 0, true},
    {kTimelineCanvas, "canvas", 10, 260, 760, 30, "", 0, 0, 0, true},
    {kLogCheckBox, "checkbox", 375, 165, 50, 20, "Log", 0, 0, 0, false},
    {kAttackSlider, "slider", 30, 315, 100, 20, "", 1, 2000, 1, true},
    {kDecaySlider, "slider", 150, 315, 100, 20, "", 1, 5000, 1000, true},
    {kSustainSlider, "slider", 270, 315, 100, 20, "", 0, 100, 50, true},
    {kReleaseSlider, "slider", 390, 315, 100, 20, "", 1, 5000, 1500, true},
    {kLabelA, "label", 20, 315, 10, 20, "A", 0, 0, 0, true},
    {kLabelD, "label", 140, 315, 10, 20, "D", 0, 0, 0, true},
    {kLabelS, "label", 260, 315, 10, 20, "S", 0, 0, 0, true},
    {kLabelR, "label", 380, 315, 10, 20, "R", 0, 0, 0, true},
    {kResolutionSlider, "slider", 630, 165, 100, 20, "", 3, 50, 43, true},
    {kResolutionLabel, "label", 580, 165, 60, 20, "Resolution", 0, 0, 0, true},
    {1, "image", 10, 200, 86, 50, "", 0, 0, 0, true},
    {2, "image", 106, 200, 86, 50, "", 0, 0, 0, true},
    {3, "image", 202, 200, 86, 50, "", 0, 0, 0, true},
    {4, "image", 298, 200, 86, 50, "", 0, 0, 0, true},
    {5, "image", 394, 200, 86, 50, "", 0, 0, 0, true},
    {6, "image", 490, 200, 86, 50, "", 0, 0, 0, true},
    {7, "image", 586, 200, 86, 50, "", 0, 0, 0, true},
    {8, "image", 682, 200, 86, 50, "", 0, 0, 0, true},
    {kMidiCombo, "combo", 600, 315, 140, 20, "", 0, 0, 0, true},
};

using StartupTest = ShellTest;

TEST_F(StartupTest, EveryWidgetHasItsNumberGeometryTextAndRange) {
  for (const WidgetRow& row : kWidgetTable) {
    // Adds the widget number to each failure message, as the comparisons below would not say which
    // row they belong to.
    SCOPED_TRACE(row.number);
    gui::WidgetInfo info = gui::widgetInfo(row.number);
    // ASSERT, not EXPECT: the fields of a widget that does not exist mean nothing, so the test
    // ends here and the later rows are not looked at.
    ASSERT_TRUE(info.exists);
    EXPECT_EQ(info.kind, row.kind);
    EXPECT_EQ(info.x, row.x);
    EXPECT_EQ(info.y, row.y);
    EXPECT_EQ(info.w, row.w);
    EXPECT_EQ(info.h, row.h);
    EXPECT_EQ(info.text, row.text);
    EXPECT_EQ(info.enabled, row.enabled);
    if (info.kind == "slider") {
      EXPECT_EQ(info.minimum, row.minimum);
      EXPECT_EQ(info.maximum, row.maximum);
      EXPECT_EQ(info.value, row.value);
    }
  }
  // The table has no column for the check mark, so it is asked for separately: the box starts both
  // disabled and unchecked.
  EXPECT_FALSE(gui::widgetInfo(kLogCheckBox).checked);
  EXPECT_EQ(gui::windowTitle(), "Sonaquill Sound Synthsizer");
  EXPECT_EQ(gui::menuTitles(), (std::vector<std::string>{"File", "Edit", "Play", "?"}));  // Edit and Play between File and "?"
}

TEST_F(StartupTest, WaveformCanvasShowsTheRedGridOnBlack) {
  // The canvas is 257 by 151 pixels, so y runs from 0 to 150 and x from 0 to 256. The columns 64,
  // 128 and 192 cut the width into quarters, and row 75 is the middle one.
  for (int y = 0; y <= 150; ++y) {
    EXPECT_EQ(gui::canvasPixel(kWaveCanvas, 64, y), kRed);
    EXPECT_EQ(gui::canvasPixel(kWaveCanvas, 128, y), kRed);
    EXPECT_EQ(gui::canvasPixel(kWaveCanvas, 192, y), kRed);
  }
  for (int x = 0; x <= 256; ++x) EXPECT_EQ(gui::canvasPixel(kWaveCanvas, x, 75), kRed);
  // The loops above prove that the grid is there; this count proves that nothing else is red. The
  // expected total is 453 + 257 - 3 = 707, as each crossing pixel lies on a column and on the row
  // but is counted once.
  int red = 0;
  for (int y = 0; y < 151; ++y)
    for (int x = 0; x < 257; ++x) {
      uint32_t p = gui::canvasPixel(kWaveCanvas, x, y);
      EXPECT_TRUE(p == kRed || p == kBlack);
      red += p == kRed;
    }
  EXPECT_EQ(red, 3 * 151 + 257 - 3);  // three columns and one row, crossing three times
}

TEST_F(StartupTest, SpectrumAndRenderCanvasesAreBlack) {
  // ASSERT stops at the first wrong pixel; with EXPECT, a canvas of the wrong colour would report
  // up to 38807 failures.
  for (int canvas : {kSpectrumCanvas, kRenderCanvas})
    for (int y = 0; y < 151; ++y)
      for (int x = 0; x < 257; ++x) ASSERT_EQ(gui::canvasPixel(canvas, x, y), kBlack) << canvas;
}

TEST_F(StartupTest, TimelineShowsEightGreyPointsJoinedByGreyLines) {
  // Point centres lie 52 pixels apart, from x 0 to x 364. The first disc is cut by the left edge,
  // but its centre column is x 0 and so can still be read.
  for (int n = 0; n < 8; ++n) {
    int x = 52 * n;
    EXPECT_EQ(gui::canvasPixel(kTimelineCanvas, x, 15), kGrey);
    EXPECT_EQ(gui::canvasPixel(kTimelineCanvas, x, 10), kGrey);  // radius 5 reaches y 10 and 20
    EXPECT_EQ(gui::canvasPixel(kTimelineCanvas, x, 20), kGrey);
    EXPECT_EQ(gui::canvasPixel(kTimelineCanvas, x, 9), kBlack);
    EXPECT_EQ(gui::canvasPixel(kTimelineCanvas, x, 21), kBlack);
  }
  // Covers the centres and the lines between them without a gap, up to the last centre at 7 * 52 =
  // 364.
  for (int x = 0; x <= 364; ++x) EXPECT_EQ(gui::canvasPixel(kTimelineCanvas, x, 15), kGrey) << x;
  // The last disc reaches 364 + 5 = 369, so 370 is the first column past it.
  EXPECT_EQ(gui::canvasPixel(kTimelineCanvas, 370, 15), kBlack);  // nothing after point 8
  // Halfway between the first two points and one row above the line, where neither a disc nor a
  // thicker line may reach.
  EXPECT_EQ(gui::canvasPixel(kTimelineCanvas, 26, 14), kBlack);
  EXPECT_EQ(gui::canvasPixel(kTimelineCanvas, 759, 29), kBlack);
}

TEST_F(StartupTest, SlotPicturesAreWhiteAndTheOtherImagesExist) {
  // A sample of every fifth column and seventh row is enough here, and it still includes the far
  // corner, as 85 is a multiple of 5 and 49 of 7.
  for (int n = 1; n <= 8; ++n)
    for (int y = 0; y < 50; y += 7)
      for (int x = 0; x < 86; x += 5) ASSERT_EQ(gui::imagePixel(n, x, y), kWhite) << n;
  EXPECT_EQ(gui::imagePixel(kBlankSlotImage, 85, 49), kWhite);
  // For these two images just their existence is checked, not their size or content.
  EXPECT_TRUE(gui::imageExists(kScratchImage));
  EXPECT_TRUE(gui::imageExists(kThumbnailImage));
}

TEST_F(StartupTest, StateStartsInItsInitialForm) {
  EXPECT_EQ(s.freeSlots, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  // A value-initialized array holds empty optionals, so this one comparison checks that no slot
  // has a keyframe yet.
  EXPECT_EQ(s.keyframes, (std::array<std::optional<HarmonicSet>, kSlotCount + 1>{}));
  EXPECT_EQ(s.keyframeCount, 0);
  EXPECT_TRUE(s.drawnPoints.empty());
  EXPECT_TRUE(s.enabledKeyX.empty());
  // The lists start with a single zero and not empty, unlike the point lists above.
  EXPECT_EQ(s.keySampleOffset, std::vector<double>{0.0});
  EXPECT_EQ(s.morphAmp, std::vector<double>{0.0});
  EXPECT_EQ(s.pastLastKey.load(), 1);
  EXPECT_EQ(s.fadeFrequency.load(), 100.0);
  // These four values must agree with the slider positions in the table: attack 1 gives 0.001 s,
  // decay 1000 gives 1.0 s, sustain 50 gives 0.5 and release 1500 gives 1.5 s. Changing a start
  // position means changing both.
  EXPECT_EQ(s.attackSeconds.load(), 0.001);
  EXPECT_EQ(s.decaySeconds.load(), 1.0);
  EXPECT_EQ(s.sustainLevel.load(), 0.5);
  EXPECT_EQ(s.releaseSeconds.load(), 1.5);
  EXPECT_EQ(s.normalizeGain, 1.0);
  EXPECT_EQ(s.dragSegment, DragSegment::Unpressed);
  for (int n = 1; n <= 8; ++n) {
    EXPECT_EQ(s.timelinePoints[n].x, 52.0 * (n - 1));
    EXPECT_EQ(s.timelinePoints[n].y, 15.0);
    EXPECT_EQ(pointColor(s, n), kGrey);
  }
  // The drag origins match the drawn positions from the start. Point 1 is left out, as it cannot
  // be dragged.
  for (int n = 2; n <= 8; ++n) EXPECT_EQ(s.dragOriginX[n], 52.0 * (n - 1));
}

TEST_F(StartupTest, StatusBarShowsTheMidiStateAndAnEmptyGateField) {
  // Replaces whatever startup chose, so that the result is the same on machines with and without
  // MIDI hardware.
  s.midiDeviceIndex = -1;  // no device: the open fails
  openMidiInput(s);
  EXPECT_EQ(gui::statusFieldText(kMidiStatusField), "No MIDI IN");
  EXPECT_EQ(gui::statusFieldText(kGateField), "");
  EXPECT_EQ(s.midiInHandle, nullptr);
}

TEST_F(StartupTest, ComboListsOneItemPerReadableDeviceAndMapsPositionsToDevices) {
  // The devices differ from machine to machine, so the test checks how the list, the map and the
  // chosen index agree, and not fixed names or counts.
  gui::WidgetInfo combo = gui::widgetInfo(kMidiCombo);
  EXPECT_EQ(combo.items.size(), s.comboDevice.size());
  if (combo.items.empty()) {
    EXPECT_EQ(s.midiDeviceIndex, -1);
  } else {
    EXPECT_EQ(combo.value, 0);
    // The combo's position goes through the map: position 0 is the first listed device, whose own
    // index need not be 0.
    EXPECT_EQ(s.midiDeviceIndex, s.comboDevice[0]);
  }
}

// The "Resolution" label overlaps the left 10 pixels of its slider: presses
// there reach the slider, and the label keeps its place and text.
TEST_F(StartupTest, PressesOnTheLabelOverTheResolutionSliderReachTheSlider) {
  // The label covers x 580 to 639 and the slider starts at 630, so 632 and 639 lie on both
  // widgets, while 700 lies on the slider alone.
  EXPECT_EQ(gui::widgetAtPoint(632, 175), kResolutionSlider);
  EXPECT_EQ(gui::widgetAtPoint(639, 175), kResolutionSlider);
  EXPECT_EQ(gui::widgetAtPoint(700, 175), kResolutionSlider);
  // The images end at y 249 and the timeline starts at 260, so this point is in the gap between
  // them, where the answer is 0.
  EXPECT_EQ(gui::widgetAtPoint(20, 250), 0);
  EXPECT_EQ(gui::widgetAtPoint(30, 220), 1);
}

}  // namespace
