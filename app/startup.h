// Startup, window layout and shutdown: the program's entry and exit.
// GUI thread. Startup brings the MIDI, audio and monitor threads to life in
// that order; shutdown stops them in the order audio, MIDI, monitor before
// anything is released.
#pragma once

struct AppState;

// The whole program: startup, the event loop, shutdown. Returns the exit code (0).
int runProgram();

// Window, widgets, images, menu, MIDI list, status bar and Escape shortcut
// (startup steps 6 to 14). False when the main window cannot be opened.
bool buildMainWindow(AppState& s);

// Shows the "PortAudio" box with the library's text for code; terminates the
// library first when it had been initialised.
void reportAudioError(int code, bool libraryInitialised);

// SIGINT and SIGTERM end the program the way the close box does.
void quitOnTerminationSignals();

int listMidiDevices(AppState& s);
// How long a device choice waits for the MIDI library to open the new input;
// with the old input's close (kMidiChoiceCloseDeadlineMs) the window stays
// frozen for well under a second even when the server no longer answers. A
// healthy JACK server opens a client in about 30 ms and closes one in about
// 15 ms (60 and 35 ms at most, measured here on an idle machine).
constexpr int kMidiChoiceOpenDeadlineMs = 400;
void openMidiInput(AppState& s, int deadlineMs = kMidiChoiceOpenDeadlineMs);
// Startup's MIDI steps: the gate cleared, then the first device's input opened
// and started, so that no note that arrives at once is cleared away.
void startMidiInput(AppState& s);
// How long a device choice waits for the MIDI library to close the old input.
constexpr int kMidiChoiceCloseDeadlineMs = 200;
// False when the MIDI library's close was left unfinished (a server that no
// longer answers); the input is gone for the program either way.
bool closeMidiInput(AppState& s, int deadlineMs = kMidiChoiceCloseDeadlineMs);
// False when a library was left waiting for a server that no longer answers:
// the process must then end without the usual clean-up.
bool shutdown(AppState& s);
