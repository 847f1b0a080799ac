// SPDX-License-Identifier: GPL-3.0-or-later
// The File menu: New, Open, Save, Save As, Reopen Last Session, Export
// Wavetable and Import Wave; files named on the command line or dropped from
// a file manager; which file the caption names. GUI thread.
// Every failure shows a message box that names the file and says what is
// wrong, and leaves the instrument as it was.
#pragma once

#include <string>

namespace gui { struct Event; }
struct AppState;

// Program: the program's own window, which keeps the last session.
// Plugin: an instrument's window in a host, whose project keeps the
// instrument: no Reopen Last Session.
enum class FileMenuKind { Program, Plugin };
// The File menu's items (the menu itself comes before "?").
void buildFileMenu(FileMenuKind kind);
// Open, Save As (and Save of a window with no file), Export Wavetable and
// Import Wave ask for a file and return: the file dialog's answer comes as a
// FileChosen event of the item, which handleChosenFile takes.
void handleFileMenuItem(AppState& s, int item);
void handleChosenFile(AppState& s, const gui::Event& e);
// A .sonaquill file dropped opens; a .wav file imports.
void handleFileDrop(AppState& s, const gui::Event& e);
// The file to open once the window shows its first form (kOpenAtStartCode).
void openAtStart(AppState& s, const std::string& path);
void handleOpenAtStart(AppState& s);
// Export Wavetable can be chosen exactly while a slot is stored.
void updateFileMenu(const AppState& s);

// The steps behind the menu items, for the handlers and the tests.
bool openFile(AppState& s, const std::string& path);  // false: refused, with a message box
// File > Examples > an item: that example opened (app/examples_menu.h lists them).
void handleExamplesMenuItem(AppState& s, int item);
bool saveFile(AppState& s, const std::string& path);
bool exportWavetableFile(AppState& s, const std::string& path);
bool importWaveFile(AppState& s, const std::string& path);
