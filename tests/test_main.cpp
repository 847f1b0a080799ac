// SPDX-License-Identifier: GPL-3.0-or-later
// Test entry for the unit and handler tests: the Qt toolkit runs offscreen,
// created once for the whole binary. Each run has a temporary folder of its
// own (GoogleTest's TempDir), removed at the end, so that runs side by side
// (ctest's shards, two builds at once) never share a file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/gui.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  std::string folder = (std::filesystem::temp_directory_path() / "sonaquill-unit-XXXXXX").string();
  if (mkdtemp(folder.data()) == nullptr) return 1;
  setenv("TEST_TMPDIR", (folder + "/").c_str(), 1);
  ::testing::InitGoogleTest(&argc, argv);
  int status = 1;
  if (gui::initToolkit()) status = RUN_ALL_TESTS();
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return status;
}
