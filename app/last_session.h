// SPDX-License-Identifier: GPL-3.0-or-later
// The last session: the window's instrument kept in
// $XDG_STATE_HOME/sonaquill/last-session.sonaquill after every change, at most
// once a second and at exit, so "Reopen Last Session" brings it back even
// after the program was killed. The GUI thread only captures the instrument
// (a few milliseconds even with a million drawn points); a writer thread of
// its own checks it, makes the document's text and does the disk work (the
// flushed, renamed write), so the GUI thread never waits for either. A
// write that fails is said once in a box and tried again a second later.
// The program started first on a home folder keeps it; one started while
// that one runs keeps none and says so once in a box.
// Its timing lives in the record's LastSession block; every call below is
// GUI thread only.
//
// Example: a slot stored at t = 0 writes at once; a slider moved at 0.3 s and
// again at 0.6 s makes one write at 1.0 s with the slider's last position; a
// quit at 1.2 s after a timeline drag at 1.1 s writes before the program
// ends. With the disk full at 2.0 s, a change then shows the box once and is
// tried again at 3.0 s, 4.0 s, ... until it is on the disk.
#pragma once

#include <string>

#include "core/result.h"

struct AppState;

constexpr int kLastSessionIntervalMs = 1000;
constexpr const char* kLastSessionFileName = "last-session.sonaquill";
// Beside the file: held by the program that keeps the last session.
constexpr const char* kLastSessionLockName = "last-session.lock";

// The file's path (the state folder made on demand); when impossible, why
// ("The folder ... cannot be made: permission denied, ...").
Result<std::string> lastSessionPath();

// Starts the writer thread; until then the other calls do nothing.
void startLastSession(AppState& s);
// Something may have changed: a write is due within a second.
void markSessionChanged(AppState& s);
// Milliseconds until a due write or the next look at a write in progress,
// -1 when neither (the loop may sleep).
int lastSessionWaitMs(const AppState& s);
// Reads how the last write went (a failure: said once, due again); hands a
// capture to the writer when a write is due.
void keepLastSession(AppState& s);
// At exit: a pending change written now, then the writer thread ends once
// the file is on the disk (a failure is written to the error output).
void finishLastSession(AppState& s);
