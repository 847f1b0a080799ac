// SPDX-License-Identifier: GPL-3.0-or-later
// A fresh state record and the real main window, built offscreen the way
// startup builds it, with message boxes recorded instead of shown.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/midi_device.h"
#include "app/startup.h"
#include "core/state.h"
#include "platform/gui.h"
#include "platform/gui_probe.h"
#include "app/monitor_thread.h"

struct ShownBox {
  std::string title, text;
};

inline std::vector<ShownBox>& shownBoxes() {
  static std::vector<ShownBox> boxes;
  return boxes;
}

class ShellTest : public ::testing::Test {
 protected:
  std::unique_ptr<AppState> state = std::make_unique<AppState>();
  AppState& s = *state;

  void SetUp() override {
    gui::releaseToolkit();
    shownBoxes().clear();
    gui::setMessageBoxHook([](const char* title, const char* text) { shownBoxes().push_back({title, text}); });
    initAppState(s);
    s.gateTextChanged = postGateTextQuietly;  // as startup shows it
    ASSERT_TRUE(gui::createImage(kThumbnailImage, kCanvasWidth, kCanvasHeight));
    ASSERT_TRUE(buildMainWindow(s));
  }
  void TearDown() override {
    closeMidiInput(s);
    gui::setMessageBoxHook(nullptr);
    gui::releaseToolkit();
  }
};
