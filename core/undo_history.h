// SPDX-License-Identifier: GPL-3.0-or-later
// The Edit menu's history: what the window was before and after each step a
// person took, which of those states a file holds, and where undo and redo
// stand. Plain data and pure operations; the window is captured into a
// snapshot and put back from one by app/window_snapshot. GUI thread only.
//
// Example: store into slot 3, then drag point 4. The history holds two steps,
// "Store in Slot 3" and "Move Point 4", and stands after both. Undo takes it
// back to the state before "Move Point 4" (redo can go forward again); a new
// step there drops "Move Point 4" for good. Snapshots share what they have
// in common: the window before one step is the window after the one before
// it, and the drawn points of a sketch that only grew keep their old pieces.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/engine_state.h"

struct Instrument;  // core/instrument.h
struct DrawnPoint;

// At least 200 steps, as people expect of an editor; the bytes are the bound
// that holds whatever the steps hold (a sketch of a million points opened
// again and again). A step of a drawn window takes about 8 kB (bytes_per_step
// in bench/undo_bench.cpp), so the limit of steps comes first in ordinary use.
constexpr size_t kUndoStepLimit = 500;
constexpr size_t kUndoByteLimit = size_t{64} << 20;
// Keys pressed on a slider or a wheel turned over it, each within this long
// of the one before, make one step.
constexpr std::chrono::milliseconds kSliderBurstGap{1000};

// The spectrum canvas shows no bar here (it is black in that column).
constexpr int32_t kNoBar = INT32_MIN;
using BarTops = std::array<int32_t, kHarmonicCount>;

// One state of the window as undo restores it: the instrument (what a file
// holds), and what the window shows or does next beyond it.
struct UndoSnapshot {
  std::shared_ptr<const Instrument> instrument;  // its editor's drawnPoints are empty: they are below
  // The drawn points in list order, as pieces shared with older snapshots
  // (a stroke adds a piece; render and clear make a new list).
  std::vector<std::shared_ptr<const std::vector<DrawnPoint>>> drawnPoints;
  BarTops spectrumBarTops{};     // AppState::spectrumBarTops: the bars as drawn, a floored log edit too
  bool pickupPending = false;
  int32_t selectedHarmonic = 0;
  double normalizeGain = 1.0;
  std::string instrumentPath;    // where Save writes, empty: Save asks
  std::string captionPath;       // the file the caption names
};

struct UndoStep {
  std::string name;              // "Store in Slot 3", as the menu reads it after "Undo " or "Redo "
  UndoSnapshot before, after;
  bool opensDocument = false;    // New, Open, Reopen: the window holds another document from here
  // A slider's keyboard or wheel burst: its widget, while a change within
  // kSliderBurstGap of lastChange may still join this step; 0 for any other step.
  int burstSlider = 0;
  std::chrono::steady_clock::time_point lastChange{};
};

struct UndoHistory {
  std::deque<UndoStep> steps;    // oldest first
  size_t done = 0;               // steps[0, done) are done: undo takes steps[done - 1], redo steps[done]
  // Position p lies after steps[p - 1] and before steps[p] (0 .. steps.size()):
  // whether the window there is what the file it names holds (or the first
  // window, with no file). One entry per position.
  std::deque<bool> saved{true};
  size_t bytes = 0;              // undoHistoryBytes, kept after every change
};

// The step of the event being handled, or of a press that waits for its
// release (app/undo_steps keeps it).
struct StepInProgress {
  bool open = false;
  int pressedWidget = 0;         // a press-to-release step: the widget held; 0 for a step of one event
  std::string name;
  int detail = 0;                // the point or harmonic a drag took (1..), 0 none yet
  int burstSlider = 0;           // a slider's keyboard or wheel change: may join the newest step
  bool opensDocument = false;    // as UndoStep::opensDocument
  bool resultSaved = false;      // the window after it is what its file holds (New, Open)
  std::chrono::steady_clock::time_point time{};  // when the event came
  UndoSnapshot before;
};

// A new step after the ones done: the steps that could be redone go, then
// the oldest ones while there are more than kUndoStepLimit or the bytes
// pass kUndoByteLimit (the newest step always stays). resultSaved: the
// window after it is what its file holds (New, Open).
void recordStep(UndoHistory& h, UndoStep step, bool resultSaved);
// The newest step is the burst of this slider, done, last changed within
// kSliderBurstGap of now: it takes after as its outcome and now as its last
// change. False (nothing changed) otherwise.
bool joinSliderBurst(UndoHistory& h, int slider, std::chrono::steady_clock::time_point now,
                     const UndoSnapshot& after);

const UndoStep* stepToUndo(const UndoHistory& h);  // null when there is none
const UndoStep* stepToRedo(const UndoHistory& h);
// Moves back over one step (there must be one) and returns the state to restore.
const UndoSnapshot& takeUndo(UndoHistory& h);
const UndoSnapshot& takeRedo(UndoHistory& h);

// The newest snapshot of the current position, null in an empty history:
// what a capture there shares its pieces with.
const UndoSnapshot* currentSnapshot(const UndoHistory& h);

// The window does not hold what the file it names holds (the caption's "*").
bool unsavedChanges(const UndoHistory& h);
// A Save to instrumentPath at the current position: the positions of this
// document (back to the step that opened it, forward to the next one) name
// the file now; the current position is what it holds, and no other one is.
void markSaved(UndoHistory& h, const std::string& instrumentPath, const std::string& captionPath);
// No step at all, the window as it is counts as saved (a file opened at start).
void clearHistory(UndoHistory& h);

// The memory the history holds: every snapshot's instrument and drawn
// points, each piece shared between snapshots counted once, and the steps.
size_t undoHistoryBytes(const UndoHistory& h);
