// SPDX-License-Identifier: GPL-3.0-or-later
// Events into steps, and undo and redo. GUI thread only.
//
// The window is captured only where a step begins and where it ends, never
// on a move in between, so a stroke over a sketch of many points costs two
// captures, however long it is.
#include "app/undo_steps.h"

#include <string>

#include "app/play_menu.h"
#include "app/window_snapshot.h"
#include "core/state.h"
#include "morph/timeline.h"
#include "platform/gui.h"

namespace {

// What an event is to a step: the press that begins one, a move or change
// that goes on with it, the release that ends it, or a step of its own.
enum class StepRole { None, Press, Hold, Release, Single };

struct EventStep {
  StepRole role = StepRole::None;
  std::string name;
  int burstSlider = 0;         // Single: a slider's key or wheel change, which may join the newest step
  bool opensDocument = false;  // as StepInProgress
  bool resultSaved = false;
};

constexpr int kSliderWidgets[kSliderParameterCount] = {kAttackSlider, kDecaySlider, kSustainSlider, kReleaseSlider,
                                                       kResolutionSlider};

// The slider's index in SeenControls (its ParameterId), -1 for another widget.
int sliderIndex(int widget) {
  for (int i = 0; i < kSliderParameterCount; ++i)
    if (kSliderWidgets[i] == widget) return i;
  return -1;
}

bool isSlot(int n) { return n >= 1 && n <= kSlotCount; }

// A canvas's left button: the press, a move while held, the release.
StepRole pressRole(const gui::Event& e) {
  if (e.type == gui::EventType::LeftDown) return StepRole::Press;
  if (e.type == gui::EventType::MouseMove && (e.buttons & gui::kLeftButtonBit)) return StepRole::Hold;
  if (e.type == gui::EventType::LeftUp) return StepRole::Release;
  return StepRole::None;
}

EventStep widgetStepOf(const AppState& s, const gui::Event& e) {
  const int n = e.object;
  if (isSlot(n)) {
    if (e.type == gui::EventType::LeftClick) return {StepRole::Single, "Store in Slot " + std::to_string(n)};
    if (e.type == gui::EventType::LeftDoubleClick) return {StepRole::Single, "Clear Slot " + std::to_string(n)};
    return {};
  }
  if (const int slider = sliderIndex(n); slider >= 0) {
    const std::string name = "Set " + std::string(kParameters[static_cast<size_t>(slider)].name);
    if (e.type == gui::EventType::LeftDown) return {StepRole::Press, name};
    if (e.type == gui::EventType::LeftUp) return {StepRole::Release, name};
    if (e.type != gui::EventType::Changed) return {};
    const StepInProgress& step = s.stepInProgress;
    if (step.open && step.pressedWidget == n) return {StepRole::Hold, name};
    return {StepRole::Single, name, n};  // a key or the wheel
  }
  switch (n) {
    case kWaveCanvas:
      return {pressRole(e), s.editorMode == EditorMode::Drawing ? "Draw Stroke" : "Edit Cycle"};
    case kSpectrumCanvas: return {pressRole(e), "Change Harmonic"};
    case kTimelineCanvas: return {pressRole(e), "Move Point"};
    case kRenderButton: return {StepRole::Single, "Render"};
    case kClearButton: return {StepRole::Single, "Clear"};
    // The box shows its new tick by the time its event comes.
    case kLogCheckBox: return {StepRole::Single, gui::checkBoxChecked(kLogCheckBox) ? "Log Scale" : "Linear Scale"};
    default: return {};
  }
}

// A slot's picture dropped: onto a free slot it moves there, onto a stored
// one the two exchange, onto a canvas it loads into the editor.
EventStep dropStepOf(const AppState& s, const gui::Event& e) {
  const std::string source = std::to_string(s.dragSourceSlot);
  const int target = e.object;
  if (isSlot(target)) {
    if (!s.keyframes[target]) return {StepRole::Single, "Move Slot " + source + " to Slot " + std::to_string(target)};
    return {StepRole::Single, "Exchange Slots " + source + " and " + std::to_string(target)};
  }
  if (target == kWaveCanvas || target == kSpectrumCanvas) return {StepRole::Single, "Load Slot " + source};
  return {};
}

// Open and the examples name their step once the file is open (nameStep).
EventStep menuStepOf(int item) {
  switch (item) {
    case kNewItem: return {StepRole::Single, "New", 0, true, true};
    case kOpenItem: return {StepRole::Single, "Open"};
    case kReopenItem: return {StepRole::Single, "Reopen Last Session", 0, true, false};
    case kImportItem: return {StepRole::Single, "Import Wave"};
    default: break;
  }
  if (item >= kFirstExampleItem && item <= kLastExampleItem) return {StepRole::Single, "Open"};
  const std::string play = playMenuItemText(item);
  if (!play.empty()) return {StepRole::Single, play};
  return {};
}

EventStep eventStepOf(const AppState& s, const gui::Event& e) {
  switch (e.kind) {
    case gui::EventKind::Widget: return widgetStepOf(s, e);
    case gui::EventKind::Drop: return dropStepOf(s, e);
    case gui::EventKind::Menu: return menuStepOf(e.object);
    // The file's Open or Import is the step; the menu item that asked for it changed nothing.
    case gui::EventKind::FileChosen: return menuStepOf(e.object);
    // A wave imports; an instrument file's open names its step (nameStep).
    case gui::EventKind::FileDrop: return {StepRole::Single, "Import Wave"};
    default: return {};
  }
}

void readAllControls(AppState& s) {
  for (int i = 0; i < kSliderParameterCount; ++i) s.seenControls.sliders[i] = gui::sliderPosition(kSliderWidgets[i]);
  s.seenControls.logTicked = gui::checkBoxChecked(kLogCheckBox);
}

// What the handled event did to the controls, taken in: a slider's or the
// Log box's own change, or what a handler that puts a whole instrument in
// place (a menu item, a dropped file, the file of the command line) set.
void takeInControls(AppState& s, const gui::Event& e) {
  if (e.kind == gui::EventKind::Widget && e.type == gui::EventType::Changed) {
    if (const int slider = sliderIndex(e.object); slider >= 0)
      s.seenControls.sliders[slider] = gui::sliderPosition(e.object);
    if (e.object == kLogCheckBox) s.seenControls.logTicked = gui::checkBoxChecked(kLogCheckBox);
  } else if (e.kind == gui::EventKind::Menu || e.kind == gui::EventKind::FileDrop ||
             e.kind == gui::EventKind::FileChosen || (e.kind == gui::EventKind::Custom && e.customCode == kOpenAtStartCode)) {
    readAllControls(s);
  }
}

// The point or harmonic a drag took, as the handler left it.
void noteDetail(const AppState& s, StepInProgress& step) {
  if (step.detail != 0) return;
  if (step.pressedWidget == kTimelineCanvas) step.detail = draggedTimelinePoint(s);
  if (step.pressedWidget == kSpectrumCanvas && s.selectedHarmonic >= 0) step.detail = s.selectedHarmonic + 1;
}

void openStep(AppState& s, const gui::Event& e, EventStep&& taken, bool pressed) {
  StepInProgress& step = s.stepInProgress;
  step.open = true;
  step.pressedWidget = pressed ? e.object : 0;
  step.name = std::move(taken.name);
  step.detail = 0;
  step.burstSlider = taken.burstSlider;
  step.opensDocument = taken.opensDocument;
  step.resultSaved = taken.resultSaved;
  step.time = e.time;
  step.before = captureWindow(s, currentSnapshot(s.undoHistory));
}

}  // namespace

void beginEventStep(AppState& s, const gui::Event& e) {
  StepInProgress& step = s.stepInProgress;
  EventStep taken = eventStepOf(s, e);
  const bool pressHeld = step.open && step.pressedWidget != 0;
  if (pressHeld && e.kind == gui::EventKind::Widget && e.object == step.pressedWidget &&
      (taken.role == StepRole::Hold || taken.role == StepRole::Release))
    return;  // the press goes on
  // Another step, any menu item, a drop and the window losing the keyboard
  // end a press whose release did not come (yet).
  const bool endsPress = taken.role != StepRole::None || e.kind == gui::EventKind::Menu ||
                         e.kind == gui::EventKind::Drop || e.kind == gui::EventKind::FileDrop ||
                         e.kind == gui::EventKind::FileChosen || e.kind == gui::EventKind::FocusLost;
  if (pressHeld && endsPress) closeStepInProgress(s);
  switch (taken.role) {
    case StepRole::None: return;
    case StepRole::Press:
    case StepRole::Hold: openStep(s, e, std::move(taken), true); return;
    // A release without its press (the press went to another window) is
    // one step: its handler may still change the cycle.
    case StepRole::Release:
    case StepRole::Single: openStep(s, e, std::move(taken), false); return;
  }
}

void endEventStep(AppState& s, const gui::Event& e) {
  takeInControls(s, e);
  StepInProgress& step = s.stepInProgress;
  if (!step.open) return;
  if (step.pressedWidget == 0) {
    closeStepInProgress(s);  // a step of one event ends with it
    return;
  }
  if (e.kind != gui::EventKind::Widget || e.object != step.pressedWidget) return;
  noteDetail(s, step);
  if (e.type == gui::EventType::LeftUp) closeStepInProgress(s);
}

void closeStepInProgress(AppState& s) {
  StepInProgress& step = s.stepInProgress;
  if (!step.open) return;
  step.open = false;
  UndoSnapshot after = captureWindow(s, &step.before);
  // A bar drawn lower than its floored amplitude shows: a bar edit that changed only that is a step too.
  const bool barsMoved =
      step.pressedWidget == kSpectrumCanvas && after.spectrumBarTops != step.before.spectrumBarTops;
  if (sameDocument(step.before, after) && !barsMoved) return;
  UndoHistory& h = s.undoHistory;
  if (step.burstSlider != 0 && joinSliderBurst(h, step.burstSlider, step.time, after)) return;
  UndoStep done;
  done.name = step.detail != 0 ? step.name + " " + std::to_string(step.detail) : step.name;
  done.before = std::move(step.before);
  done.after = std::move(after);
  done.opensDocument = step.opensDocument;
  done.burstSlider = step.burstSlider;
  done.lastChange = step.time;
  recordStep(h, std::move(done), step.resultSaved);
}

void undoStep(AppState& s) {
  closeStepInProgress(s);
  if (stepToUndo(s.undoHistory) == nullptr) return;
  restoreWindow(s, takeUndo(s.undoHistory));
  readAllControls(s);
}

void redoStep(AppState& s) {
  closeStepInProgress(s);
  if (stepToRedo(s.undoHistory) == nullptr) return;
  restoreWindow(s, takeRedo(s.undoHistory));
  readAllControls(s);
}

void nameStep(AppState& s, const std::string& name, bool opensDocument, bool resultSaved) {
  StepInProgress& step = s.stepInProgress;
  if (!step.open) return;
  step.name = name;
  step.opensDocument = opensDocument;
  step.resultSaved = resultSaved;
}

void noteSaved(AppState& s) { markSaved(s.undoHistory, s.instrumentPath, s.captionPath); }

void forgetSteps(AppState& s) {
  clearHistory(s.undoHistory);
  s.stepInProgress = StepInProgress{};
}
