// SPDX-License-Identifier: GPL-3.0-or-later
// The window as undo keeps it: captured into a snapshot (core/undo_history.h)
// and put back from one. GUI thread only.
//
// A snapshot is the instrument (what a file holds: slots, timeline, sliders,
// Log box, Play menu, the editor) plus what else decides the window's pixels
// and its next response: the spectrum canvas's bars as drawn (a log edit
// floored to 0 stays drawn up to the pointer), the pick-up, and the files
// the caption and Save name. The sliders and the Log box are read as the
// event loop took them in (AppState::seenControls).
//
// Example: a snapshot taken before a store into slot 3 and restored after it
// frees slot 3 (its picture blank, point 3 grey), draws the timeline and the
// render view again, puts the render view's table on the clipboard,
// publishes the morph without slot 3 and arms the pick-up again; the other
// slots' pictures, the editor's canvases and the sliders are not touched.
#pragma once

#include "core/undo_history.h"

struct AppState;

// The window now. Pieces equal to those of previous (the snapshot just
// before it in the history, or null) are shared, not copied.
UndoSnapshot captureWindow(const AppState& s, const UndoSnapshot* previous);
// Whether two snapshots hold the same document: the instrument, the drawn
// points and the files named. The bars, the pick-up and the selected
// harmonic follow from what a person did or played, not from the document.
bool sameDocument(const UndoSnapshot& a, const UndoSnapshot& b);
// The window put back as the snapshot holds it, touching only what differs
// from the window now; a morph changed is published, notes sounding go on.
void restoreWindow(AppState& s, const UndoSnapshot& target);
