// SPDX-License-Identifier: GPL-3.0-or-later
// Test entry for the unit and handler tests: the Qt toolkit runs offscreen,
// created once for the whole binary.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/gui.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::testing::InitGoogleTest(&argc, argv);
  if (!gui::initToolkit()) return 1;
  return RUN_ALL_TESTS();
}
