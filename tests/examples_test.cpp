// SPDX-License-Identifier: GPL-3.0-or-later
// The example instruments: found beside the program (the build tree holds a
// copy in share/sonaquill/examples, as an install does), each one read by
// the instrument reader, with stored slots on its timeline, and sounding when
// a note is played; File > Examples lists them by name and opens one as
// File > Open does, leaving Save to ask for a new name.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/event_loop.h"
#include "app/examples_menu.h"
#include "app/instrument_session.h"
#include "engine/morph_unit.h"
#include "engine/note_input.h"
#include "engine/voice.h"
#include "event_builder.h"
#include "platform/gui_probe.h"
#include "platform/midi_in.h"
#include "shell_fixture.h"
#include "midi_bytes.h"

namespace {

constexpr size_t kExamplesShipped = 9;

double rms(const std::vector<float>& samples) {
  double sum = 0.0;
  for (float v : samples) sum += double{v} * v;
  return std::sqrt(sum / static_cast<double>(samples.size()));
}

class Examples : public ShellTest {
 protected:
  void TearDown() override {
    freeAllMorphUnits(s);  // every open published a unit; later tests count them
    ShellTest::TearDown();
  }
  // Note 60 held for half a second: the samples of its last 0.2 s.
  std::vector<float> playNote() {
    midiInputCallback(nullptr, midiBytes(0x90 | 60 << 8 | 100 << 16), &s, 0);
    std::vector<float> out(22050);
    for (size_t done = 0; done < out.size(); done += 256)
      audioCallback(out.data() + done, std::min<size_t>(256, out.size() - done), &s);
    return std::vector<float>(out.end() - 8820, out.end());
  }
};

TEST(ExampleTitles, TitleOfFileName) {
  const struct {
    const char* path;
    const char* title;
  } cases[] = {{"/usr/share/sonaquill/examples/saw-to-square.sonaquill", "Saw to square"},
               {"bell.sonaquill", "Bell"},
               {"x/Organ.sonaquill", "Organ"}};
  for (const auto& c : cases) EXPECT_EQ(exampleTitle(c.path), c.title) << c.path;
}

// The program in the build tree (share/ beside it) and installed (share/
// beside its bin/), in a folder of this test's own.
TEST(ExampleFolder, BesideTheProgramOrOneAbove) {
  const std::filesystem::path root = std::filesystem::temp_directory_path() / ("sonaquill-examples-" + std::to_string(getpid()));
  auto touch = [&](const std::string& relative) {
    std::filesystem::create_directories((root / relative).parent_path());
    std::ofstream(root / relative) << "{}";
  };
  touch("build/share/sonaquill/examples/organ.sonaquill");
  touch("build/share/sonaquill/examples/bell.sonaquill");
  touch("build/share/sonaquill/examples/notes.txt");
  touch("usr/share/sonaquill/examples/pluck.sonaquill");
  std::filesystem::create_directories(root / "usr/bin");
  std::filesystem::create_directories(root / "elsewhere/bin");
  const struct {
    const char* programFolder;
    std::vector<std::string> found;
  } cases[] = {
      {"build", {"build/share/sonaquill/examples/bell.sonaquill", "build/share/sonaquill/examples/organ.sonaquill"}},
      {"usr/bin", {"usr/share/sonaquill/examples/pluck.sonaquill"}},
      {"elsewhere/bin", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> expected;
    for (const std::string& relative : c.found) expected.push_back((root / relative).string());
    EXPECT_EQ(exampleInstrumentPathsBeside((root / c.programFolder).string()), expected) << c.programFolder;
  }
  EXPECT_TRUE(exampleInstrumentPathsBeside("").empty());
  std::filesystem::remove_all(root);
}

TEST_F(Examples, EachOpensAndPlaysANote) {
  const std::vector<std::string> paths = exampleInstrumentPaths();
  ASSERT_EQ(paths.size(), kExamplesShipped);
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    const Result<Instrument> read = loadInstrumentFile(path);
    ASSERT_TRUE(read.ok()) << read.error();
    int stored = 0;
    for (const auto& slot : read.value().slots) stored += slot.has_value();
    EXPECT_GE(stored, 2) << "an example morphs between at least two slots";
    EXPECT_TRUE(read.value().editor.rendered);

    const Status opened = openInstrumentFile(s, path);
    ASSERT_TRUE(opened.ok()) << opened.error();
    EXPECT_GT(rms(playNote()), 0.02);
    midiInputCallback(nullptr, midiBytes(0xB0 | 120 << 8), &s, 0);  // All Sound Off before the next
    std::vector<float> rest(4096);
    audioCallback(rest.data(), rest.size(), &s);
  }
}

TEST_F(Examples, TheMenuListsThemByNameAndOpensOneForANewName) {
  const std::vector<std::string> paths = exampleInstrumentPaths();
  ASSERT_EQ(paths.size(), kExamplesShipped);
  EXPECT_EQ(gui::menuItemText(kFirstExampleItem), "Bell");
  EXPECT_EQ(gui::menuItemText(kFirstExampleItem + static_cast<int>(kExamplesShipped) - 1), "Vowel sweep");
  EXPECT_EQ(gui::menuItemText(kFirstExampleItem + static_cast<int>(kExamplesShipped)), "");

  dispatchEvent(s, test_events::event(gui::EventKind::Menu, kFirstExampleItem));
  EXPECT_TRUE(shownBoxes().empty());
  EXPECT_EQ(gui::windowTitle(), "bell.sonaquill \u2013 Sonaquill Sound Synthsizer");
  EXPECT_EQ(s.instrumentPath, "") << "Save asks for a name: the example stays as it came";
  EXPECT_EQ(writeInstrument(captureInstrument(s)), writeInstrument(loadInstrumentFile(paths[0]).value()));
}

}  // namespace
