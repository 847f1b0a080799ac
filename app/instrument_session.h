// SPDX-License-Identifier: GPL-3.0-or-later
// The window's instrument as a plain record and back: what an instrument file
// holds is read from the state record and the widgets, and put in place
// again through the program's own operations, so that the window looks and
// sounds as it did. GUI thread only.
//
// Example: slots 1 and 3 stored, point 3 dragged to x 120 and the Log box
// ticked: captureInstrument gives slots[0] and slots[2] with their sets,
// timelineX 0, 52, 120, 172, ... and logScale true. applyInstrument of that
// record on any window stores the two sets, turns points 1 and 3 green, draws
// the two slot pictures, the timeline, the render view and the editor, and
// publishes one morph unit.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/instrument.h"
#include "core/result.h"

struct AppState;


Instrument captureInstrument(const AppState& s);

// Puts a valid instrument (validateInstrument accepts it) in place: the
// sliders and their handlers, the Log box, the slots with their pictures and
// points, the schedule, the render view, the editor's arrays and canvases;
// then publishes the morph unit once. A pick-up in progress and a timeline
// drag end.
void applyInstrument(AppState& s, const Instrument& instrument);
// The same for a window that holds `from` now (as captureInstrument gives
// it), touching only what differs in `to`: a slider changed alone moves that
// slider; a slot changed alone draws that slot's picture, the timeline and
// the render view again, puts the render view's table on the clipboard and
// publishes a unit; an editor that stays keeps its canvases and its pick-up.
void applyInstrumentChanges(AppState& s, const Instrument& from, const Instrument& to);

// The instrument of a file: read with the size limit, then the document's
// types and rules. Nothing in the window changes. The error names no file.
Result<Instrument> loadInstrumentFile(const std::string& path);
// A document's text read and checked, then applied only when it is a valid
// instrument; a refused one changes nothing.
Status openInstrumentText(AppState& s, std::string_view document);
// loadInstrumentFile, then applyInstrument only when it succeeded.
Status openInstrumentFile(AppState& s, const std::string& path);
// The captured instrument, checked, written safely (temporary file, flush, rename).
Status saveInstrumentFile(const AppState& s, const std::string& path);
