// SPDX-License-Identifier: GPL-3.0-or-later
// The MIDI input device the person chose: the list in the "MIDI Device"
// combo, and opening and closing the chosen input. GUI thread; the MIDI
// callback runs from openMidiInput until closeMidiInput returns.
#pragma once

#include <string>
#include <vector>

struct AppState;

// The order in which the combo offers the devices, given each device's whole
// port name (device d's at portNames[d]): the backend's order, except that
// "Midi Through" ports (in any case) go last, so the first item, which startup
// selects, is a real source when there is one. A pure function.
//   {"Midi Through:Midi Through Port-0 14:0", "Keystation 61:Keystation 61 MIDI 1 24:0"} -> {1, 0}
std::vector<int> midiDeviceOrder(const std::vector<std::string>& portNames);

// Fills the combo with the readable devices; returns how many devices exist.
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
// The combo's choice changed: closes the input and opens the chosen one.
void selectMidiDevice(AppState& s);
