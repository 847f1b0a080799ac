// SPDX-License-Identifier: GPL-3.0-or-later
// File > Examples: the example instruments that come with the program, one
// menu item each, opened as File > Open opens a file. GUI thread.
//
// Example: installed as /usr/bin/sonaquill, the program lists
// /usr/share/sonaquill/examples/*.sonaquill; "saw-to-square.sonaquill" is the
// item "Saw to square". An example opens with its name in the caption, and
// Save asks for a new name, so that the example itself stays as it came.
#pragma once

#include <string>
#include <vector>

#include "core/instrument.h"  // exampleTitle

// The example files in name order: share/sonaquill/examples in the program's
// own folder (the build tree) or in the folder above it (an install). At most
// kLastExampleItem - kFirstExampleItem + 1.
std::vector<std::string> exampleInstrumentPaths();
// The same for a program in programFolder.
std::vector<std::string> exampleInstrumentPathsBeside(const std::string& programFolder);
// exampleTitle (core/instrument.h) names each item.

void buildExamplesMenu();  // inside the File menu
