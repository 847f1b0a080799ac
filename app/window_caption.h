// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's caption: the program's name, the file the window holds,
// and a "*" while it holds changes that file does not. GUI thread.
//
// Example: "tune.sonaquill – Sonaquill Sound Synthsizer" as opened; after a
// drag "*tune.sonaquill – Sonaquill Sound Synthsizer"; after Save, or after
// undoing the drag, the first again. A window of no file reads "Sonaquill
// Sound Synthsizer", and "*Sonaquill Sound Synthsizer" once changed.
#pragma once

#include <string>

struct AppState;

constexpr const char* kProgramCaption = "Sonaquill Sound Synthsizer";

// "NAME – Sonaquill Sound Synthsizer" for a path, the plain caption for none;
// with unsaved, a "*" before either.
std::string captionFor(const std::string& path, bool unsaved = false);
// The caption of the file the window names (captionPath) and of its history's saved mark.
void showWindowCaption(const AppState& s);
