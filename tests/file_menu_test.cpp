// The File menu through the event loop's dispatch: Save and Save As through
// the file dialog, the caption, Open of a refused file (a message box naming
// it, nothing changed), New, Export Wavetable's enabling and its file, a
// wavetable imported back, and a dropped file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/file_menu.h"
#include "app/instrument_session.h"
#include "app/play_menu.h"
#include "engine/note_handoff.h"
#include "morph_fixture.h"

namespace {

std::string& dialogAnswer() {
  static std::string answer;
  return answer;
}

class FileMenu : public morph_test::MorphFixture {
 protected:
  const std::string folder = ::testing::TempDir() + "file_menu_test";
  void SetUp() override {
    MorphFixture::SetUp();
    std::filesystem::create_directories(folder);
    gui::setFileDialogHook([](bool, const char*) { return dialogAnswer(); });
  }
  void TearDown() override {
    gui::setFileDialogHook(nullptr);
    std::filesystem::remove_all(folder);
    MorphFixture::TearDown();
  }
  void menu(int item) { dispatchEvent(s, test_events::event(gui::EventKind::Menu, item)); }
  void storeTwoSlots() {
    storeInto(2, {{1, 0.0, 0.5}});
    storeInto(5, {{3, 0.4, 0.0}, {1, 0.0, 0.1}});
  }
};

TEST_F(FileMenu, SaveAsNamesTheFileInTheCaptionAndOpenOfABadFileChangesNothing) {
  EXPECT_FALSE(gui::menuItemEnabled(kExportItem));
  storeTwoSlots();
  EXPECT_TRUE(gui::menuItemEnabled(kExportItem));
  dialogAnswer() = folder + "/mine.sonaquill";
  menu(kSaveItem);  // no file yet: asks for a name
  ASSERT_TRUE(std::filesystem::exists(dialogAnswer()));
  EXPECT_EQ(gui::windowTitle(), "mine.sonaquill \u2013 Sonaquill Sound Synthsizer");

  const std::string before = writeInstrument(captureInstrument(s));
  const MorphUnit* unit = s.morphPublished.load();
  const std::string clipboard = gui::clipboardText();
  const std::vector<uint32_t> timeline = [] {
    std::vector<uint32_t> p;
    for (int x = 0; x < kTimelineWidth; ++x) p.push_back(gui::canvasPixel(kTimelineCanvas, x, 15));
    return p;
  }();
  struct Bad {
    const char* name;
    std::string contents;
  };
  const Bad bad[] = {{"not-json.sonaquill", "hello"},
                     {"newer.sonaquill", R"({"format": "sonaquill-instrument", "version": 3})"},
                     {"empty.sonaquill", ""}};
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    std::ofstream(folder + "/" + b.name) << b.contents;
    shownBoxes().clear();
    dialogAnswer() = folder + "/" + b.name;
    menu(kOpenItem);
    ASSERT_EQ(shownBoxes().size(), 1u);
    EXPECT_NE(shownBoxes()[0].text.find(b.name), std::string::npos) << shownBoxes()[0].text;
    EXPECT_EQ(writeInstrument(captureInstrument(s)), before);
    EXPECT_EQ(s.morphPublished.load(), unit);
    EXPECT_EQ(gui::clipboardText(), clipboard);
    for (int x = 0; x < kTimelineWidth; ++x) ASSERT_EQ(gui::canvasPixel(kTimelineCanvas, x, 15), timeline[x]);
    EXPECT_EQ(gui::windowTitle(), "mine.sonaquill \u2013 Sonaquill Sound Synthsizer");
  }

  menu(kNewItem);
  EXPECT_EQ(gui::windowTitle(), "Sonaquill Sound Synthsizer");
  EXPECT_EQ(s.keyframeCount, 0);
  EXPECT_FALSE(gui::menuItemEnabled(kExportItem));

  dialogAnswer() = folder + "/mine.sonaquill";
  menu(kOpenItem);
  EXPECT_EQ(writeInstrument(captureInstrument(s)), before);
  EXPECT_EQ(gui::clipboardText(), clipboard);
}

// The export of a stored slot, imported back (dropped from a file manager),
// fills all eight slots with that slot's amplitudes.
TEST_F(FileMenu, AnExportedSlotImportsBackIntoAllEightSlots) {
  storeInto(3, {{1, 0.0, 0.5}, {4, 0.2, 0.1}});
  const HarmonicSet stored = *s.keyframes[3];
  const std::string path = folder + "/table.wav";
  ASSERT_TRUE(exportWavetableFile(s, path));
  const std::vector<double> xs = pointXs();
  menu(kNewItem);
  gui::injectFileDrop(path);
  dispatchEvent(s, gui::waitEvent());
  EXPECT_TRUE(shownBoxes().empty());
  EXPECT_EQ(pointXs(), xs);
  for (int n = 1; n <= kSlotCount; ++n) {
    ASSERT_TRUE(s.keyframes[n].has_value()) << n;
    EXPECT_EQ(pointColor(s, n), kGreen);
    for (int h = 0; h < kHarmonicCount; ++h) EXPECT_NEAR(s.keyframes[n]->amplitude[h], stored.amplitude[h], 1e-6) << n << " " << h;
  }
}

}  // namespace

// The Play menu: each choice ticks its item alone in its group and reaches
// the note input and the audio thread; a new voice count releases the notes
// held under the old one; the choices go into the file and come back with it.
TEST_F(FileMenu, PlayMenuChoicesTickReachTheEngineAndComeBackWithTheFile) {
  const auto ticked = [](int first, int last) {
    std::vector<int> items;
    for (int item = first; item <= last; ++item)
      if (gui::menuItemChecked(item)) items.push_back(item);
    return items;
  };
  EXPECT_EQ(ticked(kVoices1Item, kVoices16Item), std::vector<int>{kVoices1Item});
  EXPECT_EQ(ticked(kBendOffItem, kBend12Item), std::vector<int>{kBendOffItem + 1});  // +-2
  EXPECT_EQ(ticked(kVelocityOffItem, kBandLimitOnItem), (std::vector<int>{kVelocityOffItem, kBandLimitOffItem}));

  handOverKeyMessage(s, 0x90 | 69u << 8 | 100u << 16);  // a key held in the one voice
  EXPECT_EQ(s.gate.load(), 1);
  menu(kVoices1Item + 2);  // 4 voices
  EXPECT_EQ(s.voicesChosen.load(), 4);
  EXPECT_EQ(s.gate.load(), 0);  // released before any note takes a voice of the chord
  EXPECT_EQ(s.voicesInUse, 4);
  menu(kBend12Item);
  menu(kVelocityOnItem);
  menu(kBandLimitOnItem);
  EXPECT_EQ(s.bendRange.load(), 12);
  EXPECT_EQ(s.velocityOn.load(), 1);
  EXPECT_EQ(s.bandLimitOn.load(), 1);
  EXPECT_EQ(ticked(kVoices1Item, kVoices16Item), std::vector<int>{kVoices1Item + 2});
  EXPECT_EQ(ticked(kBendOffItem, kBend12Item), std::vector<int>{kBend12Item});
  EXPECT_EQ(ticked(kVelocityOffItem, kBandLimitOnItem), (std::vector<int>{kVelocityOnItem, kBandLimitOnItem}));

  dialogAnswer() = folder + "/played.sonaquill";
  menu(kSaveAsItem);
  menu(kNewItem);  // the defaults again
  EXPECT_EQ(playSettingsOf(s), PlaySettings{});
  EXPECT_EQ(ticked(kVoices1Item, kVoices16Item), std::vector<int>{kVoices1Item});
  ASSERT_TRUE(openFile(s, folder + "/played.sonaquill"));
  EXPECT_EQ(playSettingsOf(s), (PlaySettings{4, 12, true, true}));
  EXPECT_EQ(ticked(kBendOffItem, kBend12Item), std::vector<int>{kBend12Item});
}
