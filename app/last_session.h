// The last session: the window's instrument kept in
// $XDG_STATE_HOME/sonaquill/last-session.sonaquill after every change, at most
// once a second and at exit, so "Reopen Last Session" brings it back even
// after the program was killed. The GUI thread captures and writes the
// document's text (well under a millisecond for a usual instrument); a
// writer thread of its own does the disk work (the flushed, renamed write),
// so the GUI thread never waits for the disk.
#pragma once

#include <string>

struct AppState;

constexpr int kLastSessionIntervalMs = 1000;

// The file's path (the state folder made on demand); empty with a message when impossible.
std::string lastSessionPath();

// Starts the writer thread; until then the other calls do nothing.
void startLastSession();
// Something may have changed: a write is due within a second.
void markSessionChanged();
// Milliseconds until a due write, -1 when none is pending (the loop may sleep).
int lastSessionWaitMs();
// Writes when due and the instrument differs from the last one written.
void keepLastSession(const AppState& s);
// At exit: the instrument written now, then the writer thread ends.
void finishLastSession(const AppState& s);
