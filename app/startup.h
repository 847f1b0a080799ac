// SPDX-License-Identifier: GPL-3.0-or-later
// Startup, window layout and shutdown: the program's entry and exit.
// GUI thread. Startup brings the MIDI, audio and monitor threads to life in
// that order; shutdown stops them in the order audio, MIDI, monitor before
// anything is released.
#pragma once

#include <string>
#include <vector>

struct AppState;
struct AudioStatus;

// The whole program: startup, the event loop, shutdown. Returns the exit code
// (0). fileToOpen (or null): an instrument file opened once the window shows;
// toolkitArguments: the toolkit's own command-line options (app/command_line.h).
int runProgram(const char* fileToOpen = nullptr, const std::vector<std::string>& toolkitArguments = {});

// Window, widgets, images, menu, MIDI list, status bar and Escape shortcut
// (startup steps 6 to 14). False when the main window cannot be opened.
bool buildMainWindow(AppState& s);

// Shows the "PortAudio" box with the library's text; terminates the
// library first when it had been initialised.
void reportAudioError(AudioStatus status, bool libraryInitialised);

// SIGINT, SIGTERM and SIGHUP end the program the way the close box does
// (SIGQUIT keeps its default: a core dump asked for).
void quitOnTerminationSignals();

// False when a library was left waiting for a server that no longer answers:
// the process must then end without the usual clean-up.
bool shutdown(AppState& s);
