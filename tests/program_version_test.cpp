// SPDX-License-Identifier: GPL-3.0-or-later
// One version: the About box shows the version that project() gives the
// Debian package (tests/release/debian_package.sh checks the package's side).
#include <gtest/gtest.h>

#include <string>

#include "app/event_loop.h"
#include "core/program_version.h"
#include "shell_fixture.h"

namespace {

using ProgramVersion = ShellTest;

TEST_F(ProgramVersion, AboutShowsThePackagesVersion) {
  EXPECT_EQ(std::string(kProgramVersion), "1.01");
  showAbout();
  ASSERT_EQ(shownBoxes().size(), 1u);
  const std::string& text = shownBoxes()[0].text;
  EXPECT_EQ(text.substr(0, text.find('\r')), std::string("Sonaquill v") + kProgramVersion);
  EXPECT_EQ(text, "Sonaquill v1.01\rWaveform Harmonics Morphing\rSound Synthesizer");
}

}  // namespace
