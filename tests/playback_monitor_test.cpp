// SPDX-License-Identifier: GPL-3.0-or-later
// Playback monitor: the thread's ticks through the GUI queue, the tick
// handler's bars read from the spectrum canvas, and the stop rules.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "core/state.h"
#include "editor/harmonic_spectrum.h"
#include "editor/playback_monitor.h"
#include "app/monitor_thread.h"
#include "platform/gui.h"
#include "platform/gui_probe.h"

namespace {

using Clock = std::chrono::steady_clock;

class PlaybackMonitor : public ::testing::Test {
 protected:
  void SetUp() override {
    gui::releaseToolkit();
    ASSERT_TRUE(gui::openMainWindow(kMainWindow, 795, 400, "t"));
    gui::createCanvas(kSpectrumCanvas, 270, 10, kCanvasWidth, kCanvasHeight, true);
    gui::createCheckBox(kLogCheckBox, 375, 165, 50, 20, "Log");
    s = std::make_unique<AppState>();
    initAppState(*s);
  }
  void TearDown() override {
    stopThread();
    gui::releaseToolkit();
  }

  // Slots 1 and 2 at x 0 and 52: keys at 0 and 22880.
  void twoKeys() {
    s->enabledKeyX = {0, 52};
    s->keySampleOffset = {0.0, 22880.0};
    s->morphAmp.assign(64, 0.0);
    for (int h = 0; h < 32; ++h) {
      s->morphAmp[h] = 1.0 / (h + 1);      // slot 1
      s->morphAmp[32 + h] = h / 31.0;      // slot 2
    }
  }
  void fillCanvas(uint32_t colour) {
    ASSERT_TRUE(gui::startDrawingCanvas(kSpectrumCanvas));
    gui::fillBox(0, 0, kCanvasWidth, kCanvasHeight, colour);
    gui::stopDrawing();
  }
  // The top of bar h as drawn: the highest cyan pixel in both of its columns.
  int drawnTop(int h) {
    int tops[2] = {-1, -1};
    for (int c = 0; c < 2; ++c) {
      for (int y = 0; y < kCanvasHeight; ++y) {
        if (gui::canvasPixel(kSpectrumCanvas, 16 + 7 * h + c, y) == kCyan) {
          tops[c] = y;
          break;
        }
      }
    }
    EXPECT_EQ(tops[0], tops[1]) << "bar " << h;
    return tops[0];
  }
  void startThread() { monitor = std::thread([this] { playbackMonitor(*s); }); }
  void stopThread() {
    if (!monitor.joinable()) return;
    s->monitorStopRequested.store(true);
    monitor.join();
  }
  // The event loop's part: handles every tick that arrives within ms; returns their count.
  int handleTicksFor(int ms) {
    int ticks = 0;
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
      const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
      const gui::Event e = gui::waitEventFor(std::max(1, left));
      if (e.kind == gui::EventKind::Custom && e.customCode == kMonitorTickCode) {
        ++ticks;
        handleMonitorTick(*s);
      }
    }
    return ticks;
  }

  std::unique_ptr<AppState> s;
  std::thread monitor;
};

TEST_F(PlaybackMonitor, BarsAtThePlayPositionInBothScales) {
  twoKeys();
  struct Case {
    int32_t position;
    bool log;
  };
  for (const Case c : {Case{0, false}, Case{11440, false}, Case{22880, false}, Case{90000, false}, Case{0, true},
                       Case{11440, true}, Case{30000, true}}) {
    SCOPED_TRACE(testing::Message() << "position " << c.position << (c.log ? " log" : " linear"));
    gui::setCheckBoxChecked(kLogCheckBox, c.log);
    s->playPosition = c.position;
    fillCanvas(kRed);
    drawPlaybackSpectrum(*s);
    for (int h = 0; h < 32; ++h) {
      const double w = c.position >= 22880 ? 1.0 : c.position / 22880.0;
      const double a = (h / 31.0 - 1.0 / (h + 1)) * w + 1.0 / (h + 1);
      const int top = c.log ? logBarTop(a) : linearBarTop(a);
      EXPECT_EQ(drawnTop(h), std::max(top, 0)) << "bar " << h;
      EXPECT_EQ(gui::canvasPixel(kSpectrumCanvas, 16 + 7 * h, 150), kCyan);
      EXPECT_EQ(gui::canvasPixel(kSpectrumCanvas, 18 + 7 * h, 150), kBlack);  // between bars
    }
    EXPECT_EQ(gui::canvasPixel(kSpectrumCanvas, 0, 0), kBlack);  // the old picture is gone
  }
  // Spot values: linear 1 reaches y 0; log 0.1 tops at y 60 and 0 at y 131.
  s->morphAmp.assign(32, 0.0);
  s->morphAmp[0] = 1.0;
  s->morphAmp[1] = 0.1;
  s->keySampleOffset = {0.0};
  gui::setCheckBoxChecked(kLogCheckBox, false);
  drawPlaybackSpectrum(*s);
  EXPECT_EQ(drawnTop(0), 0);
  EXPECT_EQ(drawnTop(2), 150);
  gui::setCheckBoxChecked(kLogCheckBox, true);
  drawPlaybackSpectrum(*s);
  EXPECT_EQ(drawnTop(1), 60);
  EXPECT_EQ(drawnTop(2), 131);
}

TEST_F(PlaybackMonitor, NoGreenPointLeavesTheCanvasAndStillStops) {
  fillCanvas(kRed);
  s->pastLastKey = 0;
  s->playPosition = 5;
  handleMonitorTick(*s);
  EXPECT_EQ(gui::canvasPixel(kSpectrumCanvas, 16, 150), kRed);
  EXPECT_EQ(s->pastLastKey.load(), 1);  // one offset, 0: past it at once
}

TEST_F(PlaybackMonitor, StopTestComparesWithTheLastKey) {
  twoKeys();
  for (const auto& [position, past] : {std::pair{0, 0}, {22880, 0}, {22881, 1}}) {
    s->pastLastKey = 0;
    s->playPosition = position;
    handleMonitorTick(*s);
    EXPECT_EQ(s->pastLastKey.load(), past) << position;
  }
}

// Ticks start with the gate, keep coming while it is held (even past the last
// key), stop at the first redraw past the last key after the release, and the
// thread ends promptly when asked.
TEST_F(PlaybackMonitor, TicksFollowTheGate) {
  twoKeys();
  startThread();
  EXPECT_EQ(handleTicksFor(350), 0);  // idle after startup
  s->gate = 1;
  s->playPosition = 1000;
  const int held = handleTicksFor(1000);
  EXPECT_GE(held, 7);
  EXPECT_LE(held, 11);
  s->playPosition = 50000;  // past the last key while held: the ticks go on
  EXPECT_GE(handleTicksFor(450), 3);
  s->playPosition = 10000;  // redraws before the last key leave pastLastKey at 0
  EXPECT_GE(handleTicksFor(250), 1);
  s->gate = 0;
  EXPECT_GE(handleTicksFor(350), 2);  // trailing: the position has not passed 22880
  EXPECT_EQ(s->pastLastKey.load(), 0);
  s->playPosition = 22881;
  EXPECT_GE(handleTicksFor(250), 1);
  EXPECT_EQ(s->pastLastKey.load(), 1);
  EXPECT_EQ(handleTicksFor(400), 0);

  const auto asked = Clock::now();
  stopThread();
  EXPECT_LT(Clock::now() - asked, std::chrono::milliseconds(250));
}

}  // namespace
