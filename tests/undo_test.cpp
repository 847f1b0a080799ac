// SPDX-License-Identifier: GPL-3.0-or-later
// Undo and redo through the event loop's dispatch, in the real window built
// offscreen: a table of (what a person does, undos and redos, the window
// expected) cases, each window compared in every pixel of every canvas and
// slot picture, the clipboard, the published morph, the controls, the menus,
// the caption and the record's editor; the step names in the Edit menu; one
// step per burst of a slider's keys; the redo branch dropped by a new step;
// the caption's mark; notes that sound on through an undo; the shortcuts;
// and seeded random sessions undone to their first window and redone to
// their last, step by step.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/edit_menu.h"
#include "app/instrument_session.h"
#include "app/last_session.h"
#include "app/undo_steps.h"
#include "core/instrument.h"
#include "engine/note_input.h"
#include "engine/voice.h"
#include "midi_bytes.h"
#include "morph/wavetable.h"
#include "morph_fixture.h"
#include "platform/gui_probe.h"
#include "platform/midi_in.h"
#include "platform/wav_file.h"

namespace {

using Clock = std::chrono::steady_clock;

// What a person sees, hears and can paste, and what the record decides next.
struct Seen {
  std::vector<std::vector<uint32_t>> canvases;   // wave, spectrum, render, timeline
  std::vector<std::vector<uint32_t>> pictures;   // slot pictures 1..8
  std::string clipboard;
  std::optional<MorphUnit> unit;
  std::vector<int> controls;                     // slider positions, the Log box, buttons, menu items
  std::vector<double> engine;                    // what the sound engine reads of the window
  std::string caption;
  // The record: the editor and the slot bar.
  EditorMode mode = EditorMode::Drawing;
  bool pickup = false;
  std::vector<std::string> drawnPoints;
  KeyframeSlots keyframes;
  std::vector<double> numbers;                   // timeline, table, coefficients, amplitudes, DC, bits compared
  std::vector<int32_t> bars;
  std::string files;
};

constexpr int kCanvases[] = {kWaveCanvas, kSpectrumCanvas, kRenderCanvas, kTimelineCanvas};
constexpr const char* kCanvasNames[] = {"waveform canvas", "spectrum canvas", "render view", "timeline"};

Seen see(const AppState& s) {
  Seen w;
  for (int canvas : kCanvases) w.canvases.push_back(gui::canvasPixels(canvas));
  for (int n = 1; n <= kSlotCount; ++n) w.pictures.push_back(gui::imagePixels(n));
  w.clipboard = gui::clipboardText();
  if (const MorphUnit* unit = s.morphPublished.load()) w.unit = *unit;
  for (int slider : {kAttackSlider, kDecaySlider, kSustainSlider, kReleaseSlider, kResolutionSlider})
    w.controls.push_back(gui::sliderPosition(slider));
  w.controls.push_back(gui::checkBoxChecked(kLogCheckBox));
  w.controls.push_back(gui::widgetEnabled(kLogCheckBox));
  w.controls.push_back(gui::widgetEnabled(kRenderButton));
  w.controls.push_back(gui::menuItemEnabled(kExportItem));
  for (int item = kVoices1Item; item <= kBandLimitOnItem; ++item) w.controls.push_back(gui::menuItemChecked(item));
  w.engine = {s.attackSeconds.load(), s.decaySeconds.load(), s.sustainLevel.load(), s.releaseSeconds.load(),
              double(s.voicesChosen.load()), double(s.bendRange.load()), double(s.velocityOn.load()),
              double(s.bandLimitOn.load())};
  w.caption = gui::windowTitle();
  w.mode = s.editorMode;
  w.pickup = s.pickupPending;
  w.drawnPoints = s.drawnPoints;
  w.keyframes = s.keyframes;
  for (int n = 1; n <= kSlotCount; ++n) w.numbers.push_back(s.timelinePoints[n].x);
  w.numbers.insert(w.numbers.end(), s.waveTable.begin(), s.waveTable.end());
  for (const auto* a : {&s.sineCoeff, &s.cosineCoeff, &s.harmonicAmp}) w.numbers.insert(w.numbers.end(), a->begin(), a->end());
  w.numbers.push_back(s.dcOffset);
  w.bars.assign(s.spectrumBarTops.begin(), s.spectrumBarTops.end());
  w.bars.push_back(s.spectrumShown);
  w.files = s.instrumentPath + "|" + s.captionPath;
  return w;
}

// The voice's morph: with no slot stored it is silent whatever its arrays hold.
bool sameSound(const std::optional<MorphUnit>& a, const std::optional<MorphUnit>& b) {
  const int32_t countA = a ? a->keyframeCount : 0, countB = b ? b->keyframeCount : 0;
  if (countA != countB) return false;
  if (countA == 0) return true;
  return a->offsetCount == b->offsetCount && a->ampCount == b->ampCount &&
         std::memcmp(a->keySampleOffset, b->keySampleOffset, sizeof a->keySampleOffset) == 0 &&
         std::memcmp(a->morphAmp, b->morphAmp, sizeof a->morphAmp) == 0 &&
         std::memcmp(a->phaseSin, b->phaseSin, sizeof a->phaseSin) == 0 &&
         std::memcmp(a->phaseCos, b->phaseCos, sizeof a->phaseCos) == 0;
}

bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

::testing::AssertionResult sameWindow(const Seen& want, const Seen& got) {
  std::string differ;
  auto check = [&](bool same, const std::string& what) {
    if (!same) differ += " " + what + ";";
  };
  for (size_t i = 0; i < want.canvases.size(); ++i) check(want.canvases[i] == got.canvases[i], kCanvasNames[i]);
  for (size_t n = 0; n < want.pictures.size(); ++n)
    check(want.pictures[n] == got.pictures[n], "slot picture " + std::to_string(n + 1));
  // The clipboard holds the render view's table while a slot is stored; with
  // none, the schedule's text of no key, or what it held before.
  const bool stored = want.unit && want.unit->keyframeCount > 0;
  check(want.clipboard == got.clipboard || (!stored && got.clipboard == "0\r"),
        "clipboard '" + got.clipboard + "' for '" + want.clipboard + "'");
  check(sameSound(want.unit, got.unit), "published morph");
  for (size_t i = 0; i < want.controls.size() && i < got.controls.size(); ++i)
    check(want.controls[i] == got.controls[i], "control " + std::to_string(i) + " (sliders, Log box, buttons, menu items)");
  check(want.engine == got.engine, "engine values");
  check(want.caption == got.caption, "caption '" + got.caption + "' for '" + want.caption + "'");
  check(want.mode == got.mode, "editor mode");
  check(want.pickup == got.pickup, "pick-up");
  check(want.drawnPoints == got.drawnPoints, "drawn points");
  check(want.keyframes == got.keyframes, "stored sets");
  check(sameBits(want.numbers, got.numbers), "timeline or editor numbers");
  check(want.bars == got.bars, "spectrum bars");
  check(want.files == got.files, "files named");
  if (differ.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "differs in" << differ;
}

std::string& dialogAnswer() {
  static std::string answer;
  return answer;
}

class UndoTest : public morph_test::MorphFixture {
 public:
  const std::string folder = ::testing::TempDir() + "undo_test";
  Clock::time_point clock = Clock::time_point{} + std::chrono::hours(1);  // the events' own time

  void SetUp() override {
    MorphFixture::SetUp();
    std::filesystem::create_directories(folder);
    gui::setFileDialogHook([](bool, const char*) { return dialogAnswer(); });
    // The last session of this test's own, in its folder.
    const char* xdg = std::getenv("XDG_STATE_HOME");
    savedXdg = xdg != nullptr ? std::optional<std::string>(xdg) : std::nullopt;
    setenv("XDG_STATE_HOME", folder.c_str(), 1);
  }
  void TearDown() override {
    savedXdg ? setenv("XDG_STATE_HOME", savedXdg->c_str(), 1) : unsetenv("XDG_STATE_HOME");
    gui::setFileDialogHook(nullptr);
    std::filesystem::remove_all(folder);
    MorphFixture::TearDown();
  }
  std::optional<std::string> savedXdg;

  // A fresh record in a fresh window, as the program starts.
  void restart() {
    TearDown();
    std::destroy_at(&s);  // s is bound to this record: a new one in its place
    std::construct_at(&s);
    SetUp();
  }

  void send(gui::Event e) {
    e.time = clock;
    dispatchEvent(s, e);
  }
  void widget(int n, gui::EventType type) { send(test_events::widgetEvent(n, type)); }
  // The item, then the file dialog's answer it asked for, as the loop takes them.
  void menu(int item) {
    send(test_events::menuEvent(item));
    for (gui::Event e; gui::takeEventNow(e);) send(e);
  }
  void undo() { menu(kUndoItem); }
  void redo() { menu(kRedoItem); }
  // The Edit menu's items as the menu shows them, "(greyed)" after one that cannot be chosen.
  std::string undoText() const { return itemText(kUndoItem); }
  std::string redoText() const { return itemText(kRedoItem); }
  static std::string itemText(int item) {
    return gui::menuItemText(item) + (gui::menuItemEnabled(item) ? "" : " (greyed)");
  }

  // --- What a person does ------------------------------------------------------------
  void stroke(const std::vector<std::pair<int, int>>& points, int canvas = kWaveCanvas) {
    for (size_t i = 0; i < points.size(); ++i) {
      const auto [x, y] = points[i];
      send(i == 0 ? test_events::leftDown(canvas, x, y) : test_events::leftDrag(canvas, x, y));
    }
    send(test_events::leftUp(canvas, points.back().first, points.back().second));
  }
  void sketch() { stroke({{10, 40}, {60, 20}, {128, 75}, {200, 130}, {250, 90}}); }
  void otherSketch() { stroke({{0, 75}, {64, 10}, {128, 140}, {192, 60}, {256, 75}}); }
  void render() { widget(kRenderButton, gui::EventType::Changed); }
  void clear() { widget(kClearButton, gui::EventType::Changed); }
  void pickUp() { send(test_events::rightDown(kWaveCanvas, 100, 50)); }
  void click(int slot) { widget(slot, gui::EventType::LeftClick); }
  void doubleClick(int slot) { widget(slot, gui::EventType::LeftDoubleClick); }
  void toggleLog() {
    gui::setCheckBoxChecked(kLogCheckBox, !gui::checkBoxChecked(kLogCheckBox));
    widget(kLogCheckBox, gui::EventType::Changed);
  }
  void barDrag(int harmonic, int y) { stroke({{16 + 7 * (harmonic - 1), y}}, kSpectrumCanvas); }
  void rawEdit() { stroke({{30, 20}, {31, 25}, {32, 30}, {90, 140}}); }
  void pointDrag(int point, int toX) {
    send(test_events::leftDown(kTimelineCanvas, static_cast<int>(s.timelinePoints[point].x), 15));
    send(test_events::leftDrag(kTimelineCanvas, static_cast<int>(s.timelinePoints[point].x), 15));
    send(test_events::leftDrag(kTimelineCanvas, toX, 15));
    send(test_events::leftUp(kTimelineCanvas, toX, 15));
  }
  // The thumb taken, moved through the positions, let go.
  void sliderDrag(int slider, const std::vector<int>& positions) {
    widget(slider, gui::EventType::LeftDown);
    for (int p : positions) {
      gui::setSliderPosition(slider, p);
      widget(slider, gui::EventType::Changed);
    }
    widget(slider, gui::EventType::LeftUp);
  }
  // A key on the focused slider: one position more, msAfter milliseconds after the last event.
  void sliderKey(int slider, int position, int msAfter) {
    clock += std::chrono::milliseconds(msAfter);
    gui::setSliderPosition(slider, position);
    widget(slider, gui::EventType::Changed);
  }
  // Press on slot `from`, move past the drag distance, release over `target`:
  // a stored slot's picture is dropped there, a free slot starts no drag.
  void dragSlotTo(int from, int target) {
    const size_t drags = morph_test::startedDrags().size();
    send(test_events::widgetEvent(from, gui::EventType::DragStart));
    if (morph_test::startedDrags().size() == drags) return;
    gui::injectDrop(target, from, true);
    send(gui::waitEvent());
  }
  // Drawn, rendered, picked up and stored in the slot.
  void storeSketch(int slot, bool other = false) {
    clear();
    other ? otherSketch() : sketch();
    render();
    pickUp();
    click(slot);
  }
  std::string writeFile(const std::string& name, const Instrument& in) {
    const std::string path = folder + "/" + name;
    std::ofstream(path) << writeInstrument(in);
    return path;
  }
  // A wavetable of eight frames, each a sine of its own number of cycles.
  std::string writeWavetable(const std::string& name) {
    std::vector<float> samples;
    for (int frame = 1; frame <= kSlotCount; ++frame)
      for (int i = 0; i < kWavetableFrameLength; ++i)
        samples.push_back(static_cast<float>(0.5 * std::sin(kTwoPi * frame * i / kWavetableFrameLength)));
    const std::string path = folder + "/" + name;
    EXPECT_TRUE(writeWavetableFile(path, samples, kSampleRate, kWavetableFrameLength).ok());
    return path;
  }
  // A two-slot instrument with its own timeline and sliders, to open.
  Instrument twoSlotInstrument() {
    Instrument in;
    for (int n : {2, 6}) {
      InstrumentSlot slot{};
      for (int h = 0; h < kHarmonicCount; ++h) slot[h] = {0.5 / (h + n), 0.0, 0.5 / (h + n)};
      in.slots[n - 1] = slot;
    }
    in.timelineX = {0, 40, 95, 150, 200, 290, 340, 400};
    in.attack = 250;
    in.resolution = 20;
    return in;
  }
};

using Action = void (*)(UndoTest&);

struct UndoCase {
  const char* name;
  std::vector<Action> actions;  // the window after action i is state i + 1; state 0 is the first window
  const char* moves;            // 'U' undo, 'R' redo
  size_t expected;              // the state the window then shows
  const char* undoText;         // the Edit menu's items then
  const char* redoText;
};

TEST_F(UndoTest, EachCaseEndsInTheExpectedWindow) {
  const Action stroke = [](UndoTest& t) { t.sketch(); };
  const Action render = [](UndoTest& t) { t.render(); };
  const Action clear = [](UndoTest& t) { t.clear(); };
  const Action pickUp = [](UndoTest& t) { t.pickUp(); };
  const Action store1 = [](UndoTest& t) { t.storeSketch(1); };
  const Action store2 = [](UndoTest& t) { t.storeSketch(2, true); };
  const UndoCase cases[] = {
      {"a stroke", {stroke}, "U", 0, "Undo (greyed)", "Redo Draw Stroke"},
      {"a stroke again", {stroke}, "UR", 1, "Undo Draw Stroke", "Redo (greyed)"},
      {"render takes back its sort", {stroke, render}, "U", 1, "Undo Draw Stroke", "Redo Render"},
      {"two strokes, one at a time", {stroke, [](UndoTest& t) { t.otherSketch(); }}, "U", 1,
       "Undo Draw Stroke", "Redo Draw Stroke"},
      {"clear", {stroke, render, clear}, "U", 2, "Undo Render", "Redo Clear"},
      {"a raw edit of the cycle", {stroke, render, [](UndoTest& t) { t.rawEdit(); }}, "U", 2, "Undo Render",
       "Redo Edit Cycle"},
      {"the Log box", {stroke, render, [](UndoTest& t) { t.toggleLog(); }}, "U", 2, "Undo Render",
       "Redo Log Scale"},
      {"a bar drag", {stroke, render, [](UndoTest& t) { t.barDrag(3, 40); }}, "UUR", 2, "Undo Render",
       "Redo Change Harmonic 3"},
      // In the Log scale a bar dragged below row 131 is floored to 0 but shows down to the pointer.
      {"a floored log bar", {stroke, render, [](UndoTest& t) { t.toggleLog(); }, [](UndoTest& t) { t.barDrag(4, 140); }},
       "UR", 4, "Undo Change Harmonic 4", "Redo (greyed)"},
      {"a store arms the pick-up again", {stroke, render, pickUp, [](UndoTest& t) { t.click(3); }}, "U", 3,
       "Undo Render", "Redo Store in Slot 3"},
      {"a store redone", {stroke, render, pickUp, [](UndoTest& t) { t.click(3); }}, "UR", 4,
       "Undo Store in Slot 3", "Redo (greyed)"},
      {"two stores, back to the first", {store1, store2}, "UUUU", 1, "Undo Store in Slot 1",
       "Redo Clear"},
      {"two stores, all the way back", {store1, store2}, "UUUUUUUU", 0, "Undo (greyed)", "Redo Draw Stroke"},
      {"a slot moved", {store1, [](UndoTest& t) { t.dragSlotTo(1, 4); }}, "U", 1, "Undo Store in Slot 1",
       "Redo Move Slot 1 to Slot 4"},
      {"two slots exchanged", {store1, store2, [](UndoTest& t) { t.dragSlotTo(1, 2); }}, "UR", 3,
       "Undo Exchange Slots 1 and 2", "Redo (greyed)"},
      {"a slot loaded into the editor", {store1, clear, [](UndoTest& t) { t.dragSlotTo(1, kSpectrumCanvas); }}, "U", 2,
       "Undo Clear", "Redo Load Slot 1"},
      {"a slot cleared", {store1, store2, [](UndoTest& t) { t.doubleClick(1); }}, "U", 2, "Undo Store in Slot 2",
       "Redo Clear Slot 1"},
      {"the last slot cleared", {store1, [](UndoTest& t) { t.doubleClick(1); }}, "UR", 2, "Undo Clear Slot 1",
       "Redo (greyed)"},
      {"a timeline drag", {store1, store2, [](UndoTest& t) { t.pointDrag(2, 80); }}, "U", 2,
       "Undo Store in Slot 2", "Redo Move Point 2"},
      // Point 3 ten pixels right of point 2 shares a pixel with it; the whole strip draws point 3 over it.
      {"a store beside a close point", {store1, [](UndoTest& t) { t.pointDrag(3, 62); }, store2}, "UR", 3,
       "Undo Store in Slot 2", "Redo (greyed)"},
      {"a slider drag is one step", {[](UndoTest& t) { t.sliderDrag(kAttackSlider, {300, 600, 900}); }}, "U", 0,
       "Undo (greyed)", "Redo Set Attack"},
      {"the Resolution slider", {store1, store2, [](UndoTest& t) { t.sliderDrag(kResolutionSlider, {10, 30}); }}, "U",
       2, "Undo Store in Slot 2", "Redo Set Resolution"},
      {"a Play menu choice", {[](UndoTest& t) { t.menu(kVoices1Item + 2); }}, "U", 0, "Undo (greyed)",
       "Redo 4 Voices"},
      {"New", {store1, [](UndoTest& t) { t.menu(kNewItem); }}, "U", 1, "Undo Store in Slot 1", "Redo New"},
      {"New redone", {store1, [](UndoTest& t) { t.menu(kNewItem); }}, "UR", 2, "Undo New", "Redo (greyed)"},
      {"Open", {store1, [](UndoTest& t) {
                  dialogAnswer() = t.writeFile("two.sonaquill", t.twoSlotInstrument());
                  t.menu(kOpenItem);
                }},
       "U", 1, "Undo Store in Slot 1", "Redo Open two.sonaquill"},
      {"Open redone", {store1, [](UndoTest& t) {
                         dialogAnswer() = t.writeFile("two.sonaquill", t.twoSlotInstrument());
                         t.menu(kOpenItem);
                       }},
       "UR", 2, "Undo Open two.sonaquill", "Redo (greyed)"},
      {"Import Wave", {store1, [](UndoTest& t) {
                         dialogAnswer() = t.writeWavetable("eight.wav");
                         t.menu(kImportItem);
                       }},
       "UR", 2, "Undo Import Wave", "Redo (greyed)"},
      {"Reopen Last Session", {store1, [](UndoTest& t) {
                                 const Result<std::string> path = lastSessionPath();
                                 ASSERT_TRUE(path.ok()) << path.error();
                                 std::ofstream(path.value()) << writeInstrument(t.twoSlotInstrument());
                                 t.menu(kReopenItem);
                               }},
       "U", 1, "Undo Store in Slot 1", "Redo Reopen Last Session"},
      {"undo past the first step does nothing", {stroke}, "UUU", 0, "Undo (greyed)", "Redo Draw Stroke"},
      {"redo past the last step does nothing", {stroke, render}, "RR", 2, "Undo Render", "Redo (greyed)"},
      // A click on a slot with nothing picked up, clear on a cleared editor,
      // render with nothing drawn: nothing changes, so no step.
      {"what changes nothing is no step",
       {[](UndoTest& t) { t.click(2); }, clear, render, [](UndoTest& t) { t.menu(kVoices1Item); }}, "", 4,
       "Undo (greyed)", "Redo (greyed)"},
  };
  for (const UndoCase& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    std::vector<Seen> states{see(s)};
    for (Action action : c.actions) {
      action(*this);
      states.push_back(see(s));
    }
    for (const char* m = c.moves; *m != '\0'; ++m) *m == 'U' ? undo() : redo();
    ASSERT_LT(c.expected, states.size());
    EXPECT_TRUE(sameWindow(states[c.expected], see(s)));
    EXPECT_EQ(undoText(), c.undoText);
    EXPECT_EQ(redoText(), c.redoText);
  }
}

// Keys on a slider: changes less than a second apart are one step, whatever
// their number; a pause, or another step between, starts a new one.
TEST_F(UndoTest, ASlidersKeysMakeOneStepPerBurst) {
  const Seen first = see(s);
  sliderKey(kDecaySlider, 1010, 0);
  sliderKey(kDecaySlider, 1020, 300);
  sliderKey(kDecaySlider, 1030, 600);
  const Seen burst = see(s);
  sliderKey(kDecaySlider, 1040, 3000);
  sliderKey(kSustainSlider, 60, 100);
  sliderKey(kDecaySlider, 1050, 100);
  EXPECT_EQ(s.undoHistory.steps.size(), 4u);
  undo();
  undo();
  undo();
  EXPECT_TRUE(sameWindow(burst, see(s)));
  EXPECT_EQ(s.decaySeconds.load(), 1.03);
  undo();
  EXPECT_TRUE(sameWindow(first, see(s)));
  EXPECT_EQ(undoText(), "Undo (greyed)");
  EXPECT_EQ(redoText(), "Redo Set Decay");
}

// After undos, a new step takes the place of the ones that could be redone.
TEST_F(UndoTest, ANewStepAfterUndosDropsTheRedoBranch) {
  sketch();
  render();
  toggleLog();
  undo();
  undo();
  EXPECT_EQ(redoText(), "Redo Render");
  otherSketch();
  EXPECT_EQ(undoText(), "Undo Draw Stroke");
  EXPECT_EQ(redoText(), "Redo (greyed)");
  EXPECT_EQ(s.undoHistory.steps.size(), 2u);
  const Seen twoStrokes = see(s);
  undo();
  undo();
  EXPECT_TRUE(s.drawnPoints.empty());
  redo();
  redo();
  EXPECT_TRUE(sameWindow(twoStrokes, see(s)));
}

// The caption's "*": set by a change, cleared by Save and by undoing back to
// what was saved, set again past it; New and Open start clean.
TEST_F(UndoTest, TheCaptionMarksWhatNoFileHolds) {
  EXPECT_EQ(gui::windowTitle(), "Sonaquill Sound Synthsizer");
  sketch();
  EXPECT_EQ(gui::windowTitle(), "*Sonaquill Sound Synthsizer");
  undo();
  EXPECT_EQ(gui::windowTitle(), "Sonaquill Sound Synthsizer") << "back to the first window";
  redo();
  render();
  dialogAnswer() = folder + "/tune.sonaquill";
  menu(kSaveItem);  // asks for a name: tune.sonaquill
  EXPECT_EQ(gui::windowTitle(), "tune.sonaquill \u2013 Sonaquill Sound Synthsizer");
  toggleLog();
  EXPECT_EQ(gui::windowTitle(), "*tune.sonaquill \u2013 Sonaquill Sound Synthsizer");
  undo();
  EXPECT_EQ(gui::windowTitle(), "tune.sonaquill \u2013 Sonaquill Sound Synthsizer") << "the window as saved";
  undo();
  EXPECT_EQ(gui::windowTitle(), "*tune.sonaquill \u2013 Sonaquill Sound Synthsizer")
      << "before the save, still the document saved as tune.sonaquill";
  EXPECT_EQ(s.instrumentPath, folder + "/tune.sonaquill") << "Save writes there without asking";
  redo();
  redo();
  menu(kSaveItem);  // saves the Log box's tick: the state before it is no longer the file's
  undo();
  EXPECT_EQ(gui::windowTitle(), "*tune.sonaquill \u2013 Sonaquill Sound Synthsizer");
  redo();
  EXPECT_EQ(gui::windowTitle(), "tune.sonaquill \u2013 Sonaquill Sound Synthsizer");

  menu(kNewItem);
  EXPECT_EQ(gui::windowTitle(), "Sonaquill Sound Synthsizer");
  undo();  // back to tune.sonaquill as saved
  EXPECT_EQ(gui::windowTitle(), "tune.sonaquill \u2013 Sonaquill Sound Synthsizer");
  dialogAnswer() = writeFile("two.sonaquill", twoSlotInstrument());
  menu(kOpenItem);
  EXPECT_EQ(gui::windowTitle(), "two.sonaquill \u2013 Sonaquill Sound Synthsizer");
  undo();
  EXPECT_EQ(gui::windowTitle(), "tune.sonaquill \u2013 Sonaquill Sound Synthsizer");
  EXPECT_EQ(s.instrumentPath, folder + "/tune.sonaquill");
}

// A note held through undos and redos of morph changes: its gate stays up,
// no release is asked for, and it sounds on without a gap.
TEST_F(UndoTest, NotesSoundOnThroughAnUndo) {
  storeSketch(1);
  storeSketch(2, true);
  pointDrag(2, 90);
  midiInputCallback(nullptr, midiBytes(0x90 | 69 << 8 | 100 << 16), &s, 0);
  std::vector<float> out(512);
  auto quietestBlock = [&] {
    double quietest = 1e9;
    for (int block = 0; block < 20; ++block) {
      audioCallback(out.data(), out.size(), &s);
      double sum = 0.0;
      for (float v : out) sum += double{v} * v;
      quietest = std::min(quietest, std::sqrt(sum / out.size()));
    }
    return quietest;
  };
  EXPECT_GT(quietestBlock(), 0.01);
  for (int i = 0; i < 3; ++i) undo();  // the drag, the second store, the render before it
  EXPECT_EQ(s.gate.load(), 1);
  EXPECT_EQ(s.releaseRequest.load(), 0);
  EXPECT_EQ(s.keyframeCount, kHarmonicCount) << "the morph is slot 1 alone now";
  EXPECT_GT(quietestBlock(), 0.01);
  for (int i = 0; i < 3; ++i) redo();
  EXPECT_EQ(s.gate.load(), 1);
  EXPECT_GT(quietestBlock(), 0.01);
}

// An undo of other Play choices leaves a held note alone; one that changes
// the voice count releases it, as choosing the count does. (The gate field's
// text says whether a note is held, also in a chord.)
TEST_F(UndoTest, AnUndoThatChangesTheVoiceCountReleasesTheHeldNotes) {
  const auto gateText = [this] { return std::string(s.gateText.load()); };
  const auto holdA = [this] { midiInputCallback(nullptr, midiBytes(0x90 | 69 << 8 | 100 << 16), &s, 0); };
  storeSketch(1);  // something to play
  menu(kVoices1Item + 2);  // 4 voices
  menu(kBend12Item);
  holdA();
  ASSERT_EQ(gateText(), "On");
  undo();  // the pitch bend's range
  EXPECT_EQ(s.bendRange.load(), 2);
  EXPECT_EQ(gateText(), "On");
  undo();  // the voice count
  EXPECT_EQ(s.voicesChosen.load(), 1);
  EXPECT_EQ(gateText(), "Off");
  holdA();
  ASSERT_EQ(gateText(), "On");
  redo();  // 4 voices again
  EXPECT_EQ(s.voicesChosen.load(), 4);
  EXPECT_EQ(gateText(), "Off");
}

// Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y fire the items (while they can be chosen);
// Z alone still shifts the keyboard's octave, and Escape still quits.
TEST_F(UndoTest, TheShortcutsFireTheItemsAndTheKeysStillPlay) {
  for (int i = 0; i < 20; ++i) gui::waitEventFor(10);  // let the window become the active one
  sketch();
  render();
  // The events a key brings: menu items by number, letters as minus their code.
  // A letter's release waits a moment for an auto-repeat's press (platform/gui_qt_keys.cpp).
  constexpr int kReleaseWaitMs = 100;
  auto firedItems = [](const char* keys) {
    while (gui::waitEventFor(kReleaseWaitMs).kind != gui::EventKind::None) {
    }
    gui::sendKeyToWidget(kMainWindow, keys, true, false);
    gui::sendKeyToWidget(kMainWindow, keys, false, false);
    std::vector<int> items;
    for (gui::Event e = gui::waitEventFor(kReleaseWaitMs); e.kind != gui::EventKind::None;
         e = gui::waitEventFor(kReleaseWaitMs))
      items.push_back(e.kind == gui::EventKind::Menu ? e.object : -e.key);
    return items;
  };
  EXPECT_EQ(firedItems("Ctrl+Z"), (std::vector<int>{kUndoItem, -'Z'})) << "the item, then Z's release";
  undo();
  EXPECT_EQ(firedItems("Ctrl+Shift+Z"), (std::vector<int>{kRedoItem, -'Z'}));
  EXPECT_EQ(firedItems("Ctrl+Y"), (std::vector<int>{kRedoItem, -'Y'}));
  EXPECT_EQ(firedItems("Z"), (std::vector<int>{-'Z', -'Z'})) << "a key down and up: the octave";
  redo();
  EXPECT_EQ(firedItems("Ctrl+Y"), (std::vector<int>{-'Y'})) << "nothing to redo: the item is greyed";
}

// The history keeps its newest 500 steps, and the window of the oldest one
// kept comes back whole.
TEST_F(UndoTest, TheHistoryKeepsItsNewestStepsWithinItsBounds) {
  storeSketch(1);
  const size_t steps = kUndoStepLimit + 40;
  for (size_t i = 0; i < steps; ++i) sliderKey(kAttackSlider, 1 + static_cast<int>(i % 1999), 2000);  // a step each
  EXPECT_EQ(s.undoHistory.steps.size(), kUndoStepLimit);
  EXPECT_LE(s.undoHistory.bytes, kUndoByteLimit);
  EXPECT_EQ(s.undoHistory.bytes, undoHistoryBytes(s.undoHistory));
  const Seen last = see(s);
  size_t undone = 0;
  while (gui::menuItemEnabled(kUndoItem)) {
    undo();
    ++undone;
  }
  EXPECT_EQ(undone, kUndoStepLimit);
  EXPECT_EQ(gui::sliderPosition(kAttackSlider), 1 + static_cast<int>((steps - kUndoStepLimit - 1) % 1999));
  while (gui::menuItemEnabled(kRedoItem)) redo();
  EXPECT_TRUE(sameWindow(last, see(s)));
}

// --- Seeded random sessions ------------------------------------------------------------

class RandomSession : public UndoTest {
 public:
  std::mt19937 random{1};
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); }

  // One gesture of a person: at most one step, none left open.
  void randomGesture() {
    clock += std::chrono::seconds(2);  // keys on a slider in two gestures are two bursts
    const int slot = pick(1, 8);
    switch (pick(0, 15)) {
      case 0:
      case 1: {
        std::vector<std::pair<int, int>> points;
        for (int k = pick(1, 6); k > 0; --k) points.push_back({pick(0, 256), pick(0, 150)});
        stroke(points);  // a sketch while drawing, a raw edit once rendered
        break;
      }
      case 2: render(); break;
      case 3: clear(); break;
      case 4: pickUp(); break;
      case 5: click(slot); break;
      case 6: doubleClick(slot); break;
      case 7: dragSlotTo(slot, pick(1, 8)); break;
      case 8: dragSlotTo(slot, pick(0, 1) ? kSpectrumCanvas : kWaveCanvas); break;
      case 9: pointDrag(pick(2, 8), pick(0, 760)); break;
      case 10: barDrag(pick(1, 32), pick(0, 150)); break;
      case 11:
        if (gui::widgetEnabled(kLogCheckBox)) toggleLog();
        break;
      case 12: sliderDrag(kResolutionSlider, {pick(3, 50), pick(3, 50)}); break;
      case 13: sliderKey(kAttackSlider + pick(0, 3), pick(1, 100) * 20, 0); break;
      case 14: menu(pick(kVoices1Item, kVoices16Item)); break;
      case 15: menu(pick(0, 1) ? kVelocityOnItem : kBandLimitOnItem - pick(0, 1)); break;
    }
  }
};

TEST_F(RandomSession, EveryStepUndoesToItsWindowAndRedoesToTheNext) {
  int stepsTaken = 0;
  for (unsigned seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    random.seed(seed);
    restart();
    // windows[k] is the window before step k, and windows[k + 1] after it
    // (a gesture that took no step may change what the next step starts from).
    std::vector<Seen> before, after;
    Seen now = see(s);
    for (int gesture = 0; gesture < 80; ++gesture) {
      const size_t steps = s.undoHistory.steps.size();
      randomGesture();
      ASSERT_FALSE(s.stepInProgress.open);
      ASSERT_LE(s.undoHistory.steps.size(), steps + 1);
      Seen next = see(s);
      if (s.undoHistory.steps.size() == steps + 1) {
        before.push_back(std::move(now));
        after.push_back(next);
      }
      now = std::move(next);
    }
    ASSERT_EQ(s.undoHistory.steps.size(), before.size());
    stepsTaken += static_cast<int>(before.size());
    for (size_t k = before.size(); k-- > 0;) {
      undo();
      ASSERT_TRUE(sameWindow(before[k], see(s))) << "undoing step " << k << ", " << s.undoHistory.steps[k].name;
    }
    EXPECT_FALSE(gui::menuItemEnabled(kUndoItem));
    for (size_t k = 0; k < after.size(); ++k) {
      redo();
      ASSERT_TRUE(sameWindow(after[k], see(s))) << "redoing step " << k << ", " << s.undoHistory.steps[k].name;
    }
    EXPECT_FALSE(gui::menuItemEnabled(kRedoItem));
  }
  EXPECT_GE(stepsTaken, 400);  // the sessions take steps often enough to test something
}

}  // namespace
