// SPDX-License-Identifier: GPL-3.0-or-later
// The last session: the window's instrument kept in
// $XDG_STATE_HOME/sonaquill/last-session.sonaquill after every change, at most
// once a second and at exit, so "Reopen Last Session" brings it back even
// after the program was killed. The GUI thread captures and writes the
// document's text (well under a millisecond for a usual instrument); a
// writer thread of its own does the disk work (the flushed, renamed write),
// so the GUI thread never waits for the disk. Its timing lives in the
// record's LastSession block; every call below is GUI thread only.
//
// Example: a slot stored at t = 0 writes at once; a slider moved at 0.3 s and
// again at 0.6 s makes one write at 1.0 s with the slider's last position; a
// quit at 1.2 s after a timeline drag at 1.1 s writes before the program ends.
#pragma once

#include <string>

struct AppState;

constexpr int kLastSessionIntervalMs = 1000;

// The file's path (the state folder made on demand); empty when impossible.
std::string lastSessionPath();

// Starts the writer thread; until then the other calls do nothing.
void startLastSession(AppState& s);
// Something may have changed: a write is due within a second.
void markSessionChanged(AppState& s);
// Milliseconds until a due write, -1 when none is pending (the loop may sleep).
int lastSessionWaitMs(const AppState& s);
// Writes when due and the instrument differs from the last one written.
void keepLastSession(AppState& s);
// At exit: a pending change written now, then the writer thread ends once
// the file is on the disk.
void finishLastSession(AppState& s);
