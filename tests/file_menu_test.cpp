// SPDX-License-Identifier: GPL-3.0-or-later
// The File menu through the event loop's dispatch: Save and Save As through
// the file dialog, the caption, Open of a refused file (a message box naming
// it, nothing changed), New, Export Wavetable's enabling and its file (and the
// message when it had to be scaled down), a wavetable imported back, a dropped
// file, and a single cycle imported into the editor.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/file_menu.h"
#include "app/instrument_session.h"
#include "app/play_menu.h"
#include "engine/note_handoff.h"
#include "morph_fixture.h"
#include "platform/gui_probe.h"
#include "platform/wav_file.h"
#include "midi_bytes.h"

namespace {

// A mono WAV of 64-bit float samples, as an editor of sounds saves one: no
// "clm " chunk, so a short one is a single cycle.
std::string doubleWav(const std::vector<double>& samples, uint32_t rate) {
  auto u16 = [](std::string& out, uint16_t v) { out += char(v & 0xFF), out += char(v >> 8); };
  auto u32 = [&](std::string& out, uint32_t v) { u16(out, uint16_t(v & 0xFFFF)), u16(out, uint16_t(v >> 16)); };
  std::string body = "WAVEfmt ";
  u32(body, 16);
  u16(body, 3);  // IEEE float
  u16(body, 1);
  u32(body, rate);
  u32(body, rate * 8);
  u16(body, 8);
  u16(body, 64);
  body += "data";
  u32(body, static_cast<uint32_t>(samples.size() * 8));
  for (double v : samples) {
    char bytes[8];
    std::memcpy(bytes, &v, 8);
    body.append(bytes, 8);
  }
  std::string wav = "RIFF";
  u32(wav, static_cast<uint32_t>(body.size()));
  return wav + body;
}

std::vector<uint32_t> canvasPixels(int canvas) {
  std::vector<uint32_t> p;
  for (int y = 0; y < kCanvasHeight; ++y)
    for (int x = 0; x < kCanvasWidth; ++x) p.push_back(gui::canvasPixel(canvas, x, y));
  return p;
}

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
  // The item, then the file dialog's answer it asked for, as the loop takes them.
  void menu(int item) {
    dispatchEvent(s, test_events::event(gui::EventKind::Menu, item));
    for (gui::Event e; gui::takeEventNow(e);) dispatchEvent(s, e);
  }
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

// The export of a stored slot, imported back (dropped from a file manager,
// its name's suffix in any case), fills all eight slots with that slot's
// amplitudes.
TEST_F(FileMenu, AnExportedSlotImportsBackIntoAllEightSlots) {
  storeInto(3, {{1, 0.0, 0.5}, {4, 0.2, 0.1}});
  const HarmonicSet stored = *s.keyframes[3];
  const std::string path = folder + "/Table.Wav";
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

// An import refused for a sample that would overflow names the file and the
// sample; one cancelled in its progress box says nothing. Neither changes
// the window.
TEST_F(FileMenu, ARefusedOrCancelledImportChangesNothing) {
  storeInto(2, {{1, 0.0, 0.5}});
  const std::string before = writeInstrument(captureInstrument(s));
  std::vector<double> cycle(64);
  for (size_t i = 0; i < cycle.size(); ++i) cycle[i] = 0.5 * std::sin(kTwoPi * static_cast<double>(i) / 64);
  std::ofstream(folder + "/plain.wav", std::ios::binary) << doubleWav(cycle, 44100);
  cycle[3] = 1.7e308;
  std::ofstream(folder + "/huge.wav", std::ios::binary) << doubleWav(cycle, 44100);

  dialogAnswer() = folder + "/huge.wav";
  menu(kImportItem);
  ASSERT_EQ(shownBoxes().size(), 1u);
  EXPECT_EQ(shownBoxes()[0].title, "Import Wave");
  EXPECT_EQ(shownBoxes()[0].text,
            "\"huge.wav\" cannot be imported.\rSample 3 is 1.7e+308, beyond the largest sample that can be imported "
            "(3.40282e+38); nothing was imported.");
  EXPECT_EQ(writeInstrument(captureInstrument(s)), before);

  shownBoxes().clear();
  gui::setProgressBoxHook([](WorkProgress& work) { work.cancelRequested = true; });
  dialogAnswer() = folder + "/plain.wav";
  menu(kImportItem);
  gui::setProgressBoxHook(nullptr);
  EXPECT_TRUE(shownBoxes().empty());
  EXPECT_EQ(writeInstrument(captureInstrument(s)), before);
}

// A morph that peaks above 1 is exported scaled down to peak 1, and a message
// says by how much; one within -1..+1 is written as it is, without a word.
TEST_F(FileMenu, ExportScaledDownSaysSoInAMessage) {
  struct Case {
    const char* name;
    double sine;         // of harmonic 1 in the one stored slot: the morph's peak
    const char* message;  // the part of the message that names the scaling; null: no message
  };
  const Case cases[] = {
      {"loud.wav", 1.5, "The morph peaks at 1.5, so the wavetable was scaled down by 0.6667 to stay within -1..+1."},
      {"quiet.wav", 0.5, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    menu(kNewItem);
    storeInto(1, {{1, c.sine, 0.0}});
    shownBoxes().clear();
    dialogAnswer() = folder + "/" + c.name;
    menu(kExportItem);
    const Result<WaveSamples> back = readWavFile(dialogAnswer(), 8 << 20);
    ASSERT_TRUE(back.ok()) << back.error();
    double peak = 0.0;
    for (double v : back.value().samples) peak = std::fmax(peak, std::fabs(v));
    if (c.message == nullptr) {
      EXPECT_TRUE(shownBoxes().empty());
      EXPECT_NEAR(peak, c.sine, 1e-6);
    } else {
      ASSERT_EQ(shownBoxes().size(), 1u);
      EXPECT_EQ(shownBoxes()[0].title, "Export Wavetable");
      EXPECT_EQ(shownBoxes()[0].text, std::string("\"") + c.name + "\" was written.\r" + c.message);
      EXPECT_NEAR(peak, 1.0, 1e-6);
    }
  }
}

// A cycle made in another program comes into the editor as if it had been
// drawn and rendered here: the cycle a sketch renders to, saved as a WAV of
// 256 samples and imported into a new window, gives that window's editor the
// same table, coefficients and DC, the same waveform and spectrum pixels, the
// Log box enabled and "render" done, and a pick-up stores the same harmonics.
TEST_F(FileMenu, ASingleCycleWaveImportsAsIfDrawnAndRendered) {
  const int sketch[][2] = {{0, 75}, {40, 50}, {90, 60}, {128, 80}, {170, 110}, {220, 95}, {256, 75}};
  for (size_t i = 0; i < std::size(sketch); ++i) {
    const auto& [x, y] = sketch[i];
    dispatchEvent(s, i == 0 ? test_events::leftDown(kWaveCanvas, x, y) : test_events::leftDrag(kWaveCanvas, x, y));
  }
  dispatchEvent(s, test_events::widgetEvent(kRenderButton, gui::EventType::Changed));
  ASSERT_EQ(s.editorMode, EditorMode::Rendered);
  ASSERT_EQ(s.normalizeGain, 1.0) << "a sketch within -1..+1, so the rendered table is the resynthesis itself";
  const auto table = s.waveTable;
  const auto sine = s.sineCoeff, cosine = s.cosineCoeff, amplitude = s.harmonicAmp;
  const double dc = s.dcOffset;
  const std::vector<uint32_t> wavePixels = canvasPixels(kWaveCanvas), spectrumPixels = canvasPixels(kSpectrumCanvas);

  const std::string path = folder + "/cycle.wav";
  std::ofstream(path, std::ios::binary) << doubleWav(std::vector<double>(table.begin(), table.end() - 1), 48000);
  menu(kNewItem);
  ASSERT_NE(canvasPixels(kWaveCanvas), wavePixels);
  dialogAnswer() = path;
  menu(kImportItem);

  EXPECT_TRUE(shownBoxes().empty());
  EXPECT_EQ(s.editorMode, EditorMode::Rendered);
  EXPECT_TRUE(gui::widgetEnabled(kLogCheckBox));
  EXPECT_FALSE(gui::widgetEnabled(kRenderButton));
  // An import names no instrument file, and no file holds what it brought.
  EXPECT_EQ(gui::windowTitle(), "*Sonaquill Sound Synthsizer");
  for (int j = 0; j < kTableSize; ++j) ASSERT_NEAR(s.waveTable[j], table[j], 1e-12) << j;
  for (int h = 0; h < kHarmonicCount; ++h) {
    EXPECT_NEAR(s.sineCoeff[h], sine[h], 1e-12) << h;
    EXPECT_NEAR(s.cosineCoeff[h], cosine[h], 1e-12) << h;
    EXPECT_NEAR(s.harmonicAmp[h], amplitude[h], 1e-12) << h;
  }
  EXPECT_NEAR(s.dcOffset, dc, 1e-12);
  EXPECT_EQ(canvasPixels(kWaveCanvas), wavePixels);
  EXPECT_EQ(canvasPixels(kSpectrumCanvas), spectrumPixels);

  // The pick-up from the spectrum (the waveform canvas arms one only over drawn points).
  dispatchEvent(s, test_events::rightDown(kSpectrumCanvas, 100, 50));
  slotEvent(4, gui::EventType::LeftClick);
  ASSERT_TRUE(s.keyframes[4].has_value());
  for (int h = 0; h < kHarmonicCount; ++h) EXPECT_NEAR(s.keyframes[4]->amplitude[h], amplitude[h], 1e-9) << h;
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

  handOverKeyMessage(s, midiBytes(0x90 | 69u << 8 | 100u << 16));  // a key held in the one voice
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

// The Play menu's items read as they always have, the table of parameters
// giving them, and a host's list its words for the same values.
TEST(PlayMenuTexts, EachItemAsTheMenuShowsIt) {
  const struct {
    int item;
    const char* text;
  } cases[] = {
      {kVoices1Item, "1 Voice"},          {kVoices1Item + 1, "2 Voices"},         {kVoices1Item + 2, "4 Voices"},
      {kVoices1Item + 3, "8 Voices"},     {kVoices16Item, "16 Voices"},           {kBendOffItem, "Pitch Bend Off"},
      {kBendOffItem + 1, "Pitch Bend \u00b12"}, {kBend12Item, "Pitch Bend \u00b112"}, {kVelocityOffItem, "Velocity Off"},
      {kVelocityOnItem, "Velocity On"},   {kBandLimitOffItem, "Band Limit Off"},  {kBandLimitOnItem, "Band Limit On"},
      {kVoices1Item - 1, ""},             {kVoices16Item + 1, ""},                {kBend12Item + 1, ""},
      {kBandLimitOnItem + 1, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(playMenuItemText(c.item), c.text) << "item " << c.item;
}
