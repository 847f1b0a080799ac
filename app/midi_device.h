// The MIDI input device the person chose: the list in the "MIDI Device"
// combo, and opening and closing the chosen input. GUI thread; the MIDI
// callback runs from openMidiInput until closeMidiInput returns.
#pragma once

struct AppState;

// Fills the combo with the readable devices; returns how many devices exist.
int listMidiDevices(AppState& s);
void openMidiInput(AppState& s);
void closeMidiInput(AppState& s);
// The combo's choice changed: closes the input and opens the chosen one.
void selectMidiDevice(AppState& s);
