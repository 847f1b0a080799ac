// SPDX-License-Identifier: GPL-3.0-or-later
// The toolkit layer: exact rasterisation, the posted-event queue that other
// threads use, drops carrying images, and canvas pointer confinement.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>
#include <utility>

#include "core/state.h"
#include "platform/gui.h"
#include "platform/gui_probe.h"
#include "platform/posted_events.h"

namespace {

class GuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gui::releaseToolkit();  // an empty queue, whatever earlier tests posted
    ASSERT_TRUE(gui::openMainWindow(kMainWindow, 795, 400, "test"));
    gui::createCanvas(kWaveCanvas, 10, 10, 257, 151, true);
    gui::createCanvas(kTimelineCanvas, 10, 260, 760, 30, false);
  }
  void TearDown() override { gui::releaseToolkit(); }

  static std::set<std::pair<int, int>> pixelsOf(int canvas, uint32_t colour) {
    std::set<std::pair<int, int>> found;
    for (int y = 0; y < 151; ++y)
      for (int x = 0; x < 257; ++x)
        if (gui::canvasPixel(canvas, x, y) == colour) found.insert({x, y});
    return found;
  }
};

TEST_F(GuiTest, LinesIncludeBothEndPointsInEveryDirection) {
  struct Case { int x1, y1, x2, y2; size_t pixels; };
  const Case cases[] = {
      {5, 5, 5, 5, 1},      {0, 75, 256, 75, 257}, {64, 0, 64, 150, 151}, {10, 10, 20, 15, 11},
      {20, 15, 10, 10, 11}, {10, 10, 15, 30, 21},  {15, 30, 10, 10, 21},  {0, 150, 150, 0, 151},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(gui::startDrawingCanvas(kWaveCanvas));
    gui::fillBox(0, 0, 257, 151, kBlack);
    gui::drawLine(c.x1, c.y1, c.x2, c.y2, kCyan);
    gui::stopDrawing();
    auto cyan = pixelsOf(kWaveCanvas, kCyan);
    EXPECT_EQ(cyan.size(), c.pixels) << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2;
    EXPECT_TRUE(cyan.count({c.x1, c.y1})) << "start point missing";
    EXPECT_TRUE(cyan.count({c.x2, c.y2})) << "end point missing";
    // One pixel per step along the major axis: a connected, gap-free line.
    for (auto [x, y] : cyan) {
      bool neighbour = c.x1 == c.x2 && c.y1 == c.y2;
      for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
          if ((dx || dy) && cyan.count({x + dx, y + dy})) neighbour = true;
      EXPECT_TRUE(neighbour) << "isolated pixel at " << x << "," << y;
    }
  }
}

TEST_F(GuiTest, BoxesAndCirclesClipAndKeepTheirColourBytes) {
  ASSERT_TRUE(gui::startDrawingCanvas(kWaveCanvas));
  gui::fillBox(-10, -10, 500, 500, 0x123456);  // larger than the canvas: clipped, not refused
  gui::fillBox(250, 140, 20, 20, kRed);
  gui::fillCircle(0, 0, 5, kGreen);  // three quarters fall outside
  gui::fillCircle(100, 100, 1, kBlue);
  gui::stopDrawing();
  EXPECT_EQ(gui::canvasPixel(kWaveCanvas, 128, 75), 0x123456u);  // 0x00BBGGRR survives the round trip
  EXPECT_EQ(gui::canvasPixel(kWaveCanvas, 256, 150), kRed);
  EXPECT_EQ(gui::canvasPixel(kWaveCanvas, 249, 150), 0x123456u);
  EXPECT_EQ(gui::canvasPixel(kWaveCanvas, 5, 0), kGreen);
  EXPECT_EQ(gui::canvasPixel(kWaveCanvas, 3, 4), kGreen);
  EXPECT_EQ(gui::canvasPixel(kWaveCanvas, 4, 4), 0x123456u);  // 32 > 25: outside radius 5
  EXPECT_EQ(pixelsOf(kWaveCanvas, kBlue), (std::set<std::pair<int, int>>{{100, 99}, {99, 100}, {100, 100}, {101, 100}, {100, 101}}));
}

TEST_F(GuiTest, DrawingNeedsATargetThatExists) {
  EXPECT_FALSE(gui::startDrawingCanvas(kSpectrumCanvas));
  EXPECT_FALSE(gui::startDrawingImage(77));
  gui::drawLine(0, 0, 10, 10, kRed);  // no target: ignored, nothing crashes
  ASSERT_TRUE(gui::createImage(77, 86, 50));
  ASSERT_TRUE(gui::startDrawingImage(77));
  gui::fillBox(0, 0, 86, 50, kWhite);
  gui::stopDrawing();
  EXPECT_EQ(gui::imagePixel(77, 85, 49), kWhite);
  gui::copyImage(77, 78);
  gui::resizeImageSmooth(78, 43, 25);
  EXPECT_EQ(gui::imagePixel(78, 42, 24), kWhite);
  EXPECT_EQ(gui::imagePixel(78, 43, 25), 0xFFFFFFFFu);  // outside the shrunk image
  gui::freeImage(78);
  EXPECT_FALSE(gui::imageExists(78));
}

TEST_F(GuiTest, PostedEventsWakeTheBlockingWaitInOrder) {
  std::thread poster([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    gui::postCustomEvent(kGateTextCode, "On");
    gui::postCustomEvent(kMonitorTickCode, nullptr);
    gui::postCustomEvent(kGateTextCode, "a text longer than fifteen");
  });
  gui::Event first = gui::waitEvent();  // blocks until the poster runs
  poster.join();
  EXPECT_EQ(first.kind, gui::EventKind::Custom);
  EXPECT_EQ(first.customCode, kGateTextCode);
  EXPECT_STREQ(first.text, "On");
  EXPECT_EQ(gui::waitEvent().customCode, kMonitorTickCode);
  EXPECT_STREQ(gui::waitEvent().text, "a text longer t");  // cut to 15 characters
  EXPECT_EQ(gui::waitEventFor(20).kind, gui::EventKind::None);
}

// A quit request (what SIGINT and SIGTERM post) while a message box waits for
// its click: the box closes, the call that opened it returns, and the request
// is the next event.
TEST_F(GuiTest, AQuitRequestClosesAnOpenMessageBox) {
  gui::setMessageBoxHook(nullptr);
  gui::closeModalsOn(kQuitRequestCode);
  std::thread signal([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    postLatest(kQuitRequestCode, nullptr);
  });
  const auto start = std::chrono::steady_clock::now();
  gui::messageBox("About", "nobody clicks");
  const auto took = std::chrono::steady_clock::now() - start;
  signal.join();
  gui::closeModalsOn(-1);
  EXPECT_LT(took, std::chrono::seconds(1));
  bool quitRequested = false;  // the window's own events (focus) may come first
  for (gui::Event e = gui::waitEventFor(100); e.kind != gui::EventKind::None && !quitRequested; e = gui::waitEventFor(100))
    quitRequested = e.kind == gui::EventKind::Custom && e.customCode == kQuitRequestCode;
  EXPECT_TRUE(quitRequested);
}

TEST_F(GuiTest, AFullQueueDropsInsteadOfBlocking) {
  int accepted = 0;
  while (gui::postCustomEvent(kMonitorTickCode, nullptr) && accepted < 5000) ++accepted;
  EXPECT_EQ(accepted, 1024);
  int taken = 0;
  while (gui::waitEventFor(0).kind == gui::EventKind::Custom) ++taken;
  EXPECT_EQ(taken, 1024);
  EXPECT_TRUE(gui::postCustomEvent(kMonitorTickCode, nullptr));  // room again after draining
  EXPECT_EQ(gui::waitEventFor(0).customCode, kMonitorTickCode);
}

TEST_F(GuiTest, ADropHandsOverACopyOfItsImageOnce) {
  ASSERT_TRUE(gui::createImage(5, 86, 50));
  ASSERT_TRUE(gui::startDrawingImage(5));
  gui::fillBox(0, 0, 86, 50, kGreen);
  gui::stopDrawing();
  gui::injectDrop(kWaveCanvas, 5);
  gui::injectDrop(kWaveCanvas, -1);
  gui::Event withImage = gui::waitEventFor(0);
  gui::Event withoutImage = gui::waitEventFor(0);
  ASSERT_EQ(withImage.kind, gui::EventKind::Drop);
  EXPECT_EQ(withImage.object, kWaveCanvas);
  int copy = gui::imageFromDrop(withImage);
  ASSERT_GE(copy, 0);
  EXPECT_NE(copy, 5);
  EXPECT_EQ(gui::imagePixel(copy, 40, 20), kGreen);
  EXPECT_EQ(gui::imageFromDrop(withImage), -1);  // taken already
  EXPECT_EQ(gui::imageFromDrop(withoutImage), -1);
  gui::freeImage(copy);
}

// A wheel turned over the drop-down list while another widget has the focus
// leaves the list alone and reports nothing (a report reopens the MIDI
// input); with the focus, the wheel steps through the items.
TEST_F(GuiTest, TheWheelChangesTheListOnlyWithTheFocus) {
  gui::createButton(kClearButton, 140, 165, 60, 20, "clear");
  gui::createCombo(kMidiCombo, 600, 315, 140, 20);
  for (const char* name : {"first", "second", "third"}) gui::appendComboItem(kMidiCombo, name);
  gui::setComboSelection(kMidiCombo, 0);
  gui::focusWidget(kClearButton);
  ASSERT_TRUE(gui::widgetHasFocus(kClearButton));

  gui::injectWheel(kMidiCombo, 1);
  EXPECT_EQ(gui::comboSelection(kMidiCombo), 0);
  EXPECT_FALSE(gui::widgetHasFocus(kMidiCombo));
  EXPECT_EQ(gui::waitEventFor(0).kind, gui::EventKind::None);

  gui::focusWidget(kMidiCombo);
  ASSERT_TRUE(gui::widgetHasFocus(kMidiCombo));
  gui::injectWheel(kMidiCombo, 1);
  EXPECT_EQ(gui::comboSelection(kMidiCombo), 1);
  gui::Event changed = gui::waitEventFor(0);
  EXPECT_EQ(changed.kind, gui::EventKind::Widget);
  EXPECT_EQ(changed.object, kMidiCombo);
}

// The window's own events name it by the number the caller gave at the open,
// whatever that number is.
TEST(GuiMainWindow, ItsEventsCarryTheNumberItWasOpenedWith) {
  gui::releaseToolkit();
  ASSERT_TRUE(gui::openMainWindow(42, 795, 400, "numbered"));
  EXPECT_FALSE(gui::sendKeyToWidget(kMainWindow, "H", true, false)) << "no window or widget has that number now";
  ASSERT_TRUE(gui::sendKeyToWidget(42, "H", true, false));
  gui::sendWindowDeactivate();
  gui::sendWindowClose();

  const gui::EventKind kinds[] = {gui::EventKind::Key, gui::EventKind::FocusLost, gui::EventKind::Close};
  for (gui::EventKind kind : kinds) {
    gui::Event e = gui::waitEventFor(0);
    EXPECT_EQ(e.kind, kind);
    EXPECT_EQ(e.object, 42);
    if (kind == gui::EventKind::Key) {
      EXPECT_EQ(e.key, 'H');
    }
  }
  EXPECT_EQ(gui::waitEventFor(0).kind, gui::EventKind::None);
  gui::releaseToolkit();
}

}  // namespace
