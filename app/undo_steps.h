// SPDX-License-Identifier: GPL-3.0-or-later
// The steps of the Edit menu, made from the events the loop dispatches, and
// undo and redo of them. GUI thread only.
//
// One step for each thing a person does: a press on a canvas or a slider's
// thumb is one step until its release (a stroke, a raw edit of the cycle, a
// bar drag, a timeline drag, a slider drag); a click (render, clear, the Log
// box, a slot, a drop, a menu item) is one step; a slider's keys and wheel
// make one step of each burst (changes less than kSliderBurstGap apart). An
// event that changes nothing of the document makes no step. Worked example,
// the timeline with a note playing:
//   press on point 4     the window captured: the step's "before"
//   moves                point 4 follows the pointer (no capture)
//   monitor tick         the spectrum follows the note (the step stays open)
//   release              the window captured: "Move Point 4" recorded
//   Ctrl+Z               the points, the schedule, the render view and the
//                        morph as before the press; the note sounds on
#pragma once

#include <string>

namespace gui { struct Event; }
struct AppState;

// Around the handling of every event but Undo and Redo: before its handler,
// an event that takes a step captures the window (ending a step left open by
// a press whose release never came); after it, a step that ended is
// recorded when it changed the document.
void beginEventStep(AppState& s, const gui::Event& e);
void endEventStep(AppState& s, const gui::Event& e);
// A step still open (a press not yet released) recorded as it stands.
void closeStepInProgress(AppState& s);

// The window as before the newest step done (after the next step undone);
// nothing when there is none.
void undoStep(AppState& s);
void redoStep(AppState& s);

// For a handler that knows more than its event: the step being taken is
// called name ("Open tune.sonaquill"); opensDocument: the window holds
// another document after it; resultSaved: that document as its file holds it.
void nameStep(AppState& s, const std::string& name, bool opensDocument, bool resultSaved);
// A Save wrote the window to instrumentPath: the caption's mark goes, and
// comes back on undoing past this point.
void noteSaved(AppState& s);
// The history starts again from the window as it is, as saved (a file opened
// from the command line is the program's start).
void forgetSteps(AppState& s);
