// SPDX-License-Identifier: GPL-3.0-or-later
// Dispatch: injected events reach the right handler or state change, in the
// order they arrived; Escape and the close box end the loop.
#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include "app/event_loop.h"
#include "editor_fixture.h"
#include "event_builder.h"
#include "engine/note_input.h"
#include "platform/midi_in.h"
#include "platform/posted_events.h"
#include "shell_fixture.h"
#include "midi_bytes.h"

namespace {

using test_events::menuEvent;
using test_events::widgetEvent;

using EventLoopTest = ShellTest;

TEST_F(EventLoopTest, EscapeAndTheCloseBoxEndTheLoop) {
  gui::injectEvent(widgetEvent(kClearButton, gui::EventType::Changed));
  gui::injectEvent(menuEvent(kQuitItem));
  gui::injectEvent(menuEvent(kAboutItem));  // after the quit: never taken
  runEventLoop(s);
  EXPECT_TRUE(s.quitRequested);
  EXPECT_TRUE(shownBoxes().empty());

  s.quitRequested = false;
  gui::releaseToolkit();
  ASSERT_TRUE(buildMainWindow(s));
  gui::injectEvent(test_events::closeEvent());
  runEventLoop(s);
  EXPECT_TRUE(s.quitRequested);
}

TEST_F(EventLoopTest, AboutShowsThreeLinesAndKeepsTheLoopRunning) {
  dispatchEvent(s, menuEvent(kAboutItem));
  ASSERT_EQ(shownBoxes().size(), 1u);
  EXPECT_EQ(shownBoxes()[0].title, "About");
  EXPECT_EQ(shownBoxes()[0].text, "Sonaquill v1.01\rWaveform Harmonics Morphing\rSound Synthesizer");
  EXPECT_FALSE(s.quitRequested);
  EXPECT_EQ(s.lastEventObject, kAboutItem);
}

TEST_F(EventLoopTest, EnvelopeSlidersPublishSecondsAndLevels) {
  struct Case { int slider, position; std::atomic<double> AppState::*field; double expected; };
  const Case cases[] = {
      {kAttackSlider, 2000, &AppState::attackSeconds, 2.0},  {kAttackSlider, 1, &AppState::attackSeconds, 0.001},
      {kDecaySlider, 5000, &AppState::decaySeconds, 5.0},    {kDecaySlider, 250, &AppState::decaySeconds, 0.25},
      {kSustainSlider, 0, &AppState::sustainLevel, 0.0},     {kSustainSlider, 100, &AppState::sustainLevel, 1.0},
      {kSustainSlider, 37, &AppState::sustainLevel, 0.37},   {kReleaseSlider, 1, &AppState::releaseSeconds, 0.001},
      {kReleaseSlider, 5000, &AppState::releaseSeconds, 5.0},
  };
  for (const Case& c : cases) {
    gui::setSliderPosition(c.slider, c.position);
    dispatchEvent(s, widgetEvent(c.slider, gui::EventType::Changed));
    EXPECT_EQ((s.*c.field).load(), c.expected) << c.slider << " at " << c.position;
    EXPECT_EQ(s.lastEventObject, c.slider);
  }
}

TEST_F(EventLoopTest, ResolutionSliderSetsTheRenderStep) {
  for (int position : {3, 43, 50}) {
    gui::setSliderPosition(kResolutionSlider, position);
    dispatchEvent(s, widgetEvent(kResolutionSlider, gui::EventType::Changed));
    EXPECT_EQ(s.renderStep, 53 - position);
  }
}

TEST_F(EventLoopTest, GateTextPostedByAnotherThreadShowsInTheGateField) {
  std::thread midi([] { gui::postCustomEvent(kGateTextCode, "On"); });
  midi.join();
  dispatchEvent(s, gui::waitEvent());
  EXPECT_EQ(gui::statusFieldText(kGateField), "On");
  EXPECT_EQ(gui::statusFieldText(kMidiStatusField), "");  // the MIDI field is not touched
}

// The GUI thread stalls while the event ring is full of monitor ticks and the
// MIDI thread floods it with notes and clock messages; a SIGTERM arrives in
// the middle. Once the GUI thread runs again, the gate field shows the text in
// force after the last message, and the quit request is there.
TEST_F(EventLoopTest, AStalledLoopGetsTheLatestGateTextAndTheQuitRequest) {
  quitOnTerminationSignals();
  while (gui::postCustomEvent(kMonitorTickCode, nullptr)) {
  }
  std::thread midi([this] {
    for (int i = 0; i < 30000; ++i) {
      const uint32_t note = 40 + i % 50;
      midiInputCallback(nullptr, midiBytes(0x90 | note << 8 | 100 << 16), &s, 0);
      midiInputCallback(nullptr, midiBytes(0xF8), &s, 0);
      if (i == 15000) std::raise(SIGTERM);
      if (i + 1 < 30000) midiInputCallback(nullptr, midiBytes(0x80 | note << 8), &s, 0);
    }
  });
  midi.join();
  ASSERT_STREQ(s.gateText.load(), "On");
  for (gui::Event e = gui::waitEventFor(0); e.kind != gui::EventKind::None; e = gui::waitEventFor(0))
    dispatchEvent(s, e);
  EXPECT_EQ(gui::statusFieldText(kGateField), "On");
  EXPECT_TRUE(s.quitRequested);
}

// A closed terminal or a logout (SIGHUP) ends the program as SIGTERM does,
// through the loop and so through the last session's final write; SIGQUIT
// keeps its default.
TEST_F(EventLoopTest, AHangUpAsksToQuitAndSigquitKeepsItsDefault) {
  quitOnTerminationSignals();
  for (gui::Event e = gui::waitEventFor(0); e.kind != gui::EventKind::None; e = gui::waitEventFor(0))
    dispatchEvent(s, e);
  ASSERT_FALSE(s.quitRequested);
  std::raise(SIGHUP);
  for (gui::Event e = gui::waitEventFor(0); e.kind != gui::EventKind::None; e = gui::waitEventFor(0))
    dispatchEvent(s, e);
  EXPECT_TRUE(s.quitRequested);
  struct sigaction quit {};
  ASSERT_EQ(sigaction(SIGQUIT, nullptr, &quit), 0);
  EXPECT_EQ(quit.sa_handler, SIG_DFL);
}

TEST_F(EventLoopTest, MonitorTickStopsOncePastTheLastKey) {
  s.pastLastKey.store(0);
  s.playPosition.store(10);  // the only key starts at 0
  gui::postCustomEvent(kMonitorTickCode, nullptr);
  dispatchEvent(s, gui::waitEvent());
  EXPECT_EQ(s.pastLastKey.load(), 1);
}

TEST_F(EventLoopTest, CanvasButtonAndCheckBoxEventsReachTheEditorInOrder) {
  using gui::EventType;
  const int left = gui::kLeftButtonBit;
  gui::injectEvent(widgetEvent(kWaveCanvas, EventType::LeftDown, 30, 40, left));
  gui::injectEvent(widgetEvent(kWaveCanvas, EventType::MouseMove, 20, 50, left));
  gui::injectEvent(widgetEvent(kWaveCanvas, EventType::MouseMove, 25, 50, 0));  // no button: no point
  for (int i = 0; i < 3; ++i) dispatchEvent(s, gui::waitEventFor(0));
  EXPECT_EQ(s.drawnPoints, (std::vector<std::string>{"30;40", "20;50"}));

  dispatchEvent(s, widgetEvent(kRenderButton, EventType::Changed));
  EXPECT_EQ(s.editorMode, EditorMode::Rendered);
  EXPECT_FALSE(gui::widgetEnabled(kRenderButton));
  EXPECT_TRUE(gui::widgetEnabled(kLogCheckBox));

  dispatchEvent(s, widgetEvent(kSpectrumCanvas, EventType::RightDown, 100, 100, gui::kRightButtonBit));
  EXPECT_TRUE(s.pickupPending);

  gui::setCheckBoxChecked(kLogCheckBox, true);
  dispatchEvent(s, widgetEvent(kLogCheckBox, EventType::Changed));
  EXPECT_EQ(gui::canvasPixel(kSpectrumCanvas, 16, 140), kCyan);  // every log bar keeps its stub to y 131

  dispatchEvent(s, widgetEvent(kClearButton, EventType::Changed));
  EXPECT_EQ(s.editorMode, EditorMode::Drawing);
  EXPECT_TRUE(s.drawnPoints.empty());
  EXPECT_TRUE(gui::widgetEnabled(kRenderButton));
  EXPECT_FALSE(gui::widgetEnabled(kLogCheckBox));
}

TEST_F(EventLoopTest, ChoosingADeviceClosesAndReopensTheInput) {
  // The combo may be empty here (no MIDI source); the reopen still reports its outcome.
  dispatchEvent(s, widgetEvent(kMidiCombo, gui::EventType::Changed));
  int position = gui::comboSelection(kMidiCombo);
  if (position < 0) {
    EXPECT_EQ(s.midiDeviceIndex, -1);
    EXPECT_EQ(gui::statusFieldText(kMidiStatusField), "No MIDI IN");
  } else {
    EXPECT_EQ(s.midiDeviceIndex, s.comboDevice[position]);
  }
}

TEST_F(EventLoopTest, EventsOfWidgetsWithoutAHandlerChangeNothing) {
  for (int n : {kRenderCanvas, kEnvelopeFrame, kLabelA, kMainWindow}) {
    dispatchEvent(s, widgetEvent(n, gui::EventType::LeftDown, 5, 5, gui::kLeftButtonBit));
    EXPECT_EQ(s.lastEventObject, n);
  }
  EXPECT_FALSE(s.quitRequested);
  EXPECT_TRUE(s.drawnPoints.empty());
  EXPECT_EQ(gui::canvasPixel(kRenderCanvas, 5, 5), kBlack);
}

}  // namespace
