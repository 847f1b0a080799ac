// SPDX-License-Identifier: GPL-3.0-or-later
// The MIDI input device the person chose. GUI thread.
#include "app/midi_device.h"

#include <algorithm>
#include <cctype>

#include "core/state.h"
#include "engine/note_input.h"
#include "engine/stamped_events.h"
#include "platform/gui.h"
#include "platform/midi_in.h"

namespace {

// Listing the MIDI devices and opening the first at startup: the window opens
// without a MIDI input when the server does not answer within this. A healthy
// server answers in milliseconds, but one kept busy by a loaded machine may
// take seconds, and a program that starts without its keyboard is no use.
constexpr int kMidiStartDeadlineMs = 10000;

bool isMidiThrough(const std::string& portName) {
  static constexpr char kThrough[] = "midi through";
  auto it = std::search(portName.begin(), portName.end(), kThrough, kThrough + sizeof kThrough - 1,
                        [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
  return it != portName.end();
}

}  // namespace

std::vector<int> midiDeviceOrder(const std::vector<std::string>& portNames) {
  std::vector<int> order;
  for (int device = 0; device < static_cast<int>(portNames.size()); ++device) order.push_back(device);
  std::stable_partition(order.begin(), order.end(), [&](int device) { return !isMidiThrough(portNames[device]); });
  return order;
}

int listMidiDevices(AppState& s) {
  int count = midiInputCount(kMidiStartDeadlineMs);
  std::vector<std::string> portNames(count);
  for (int device = 0; device < count; ++device) midiInputPortName(device, portNames[device]);
  s.comboDevice.clear();
  for (int device : midiDeviceOrder(portNames)) {
    char name[32] = {};
    if (!midiInputName(device, name)) continue;  // unreadable capabilities: no item
    gui::appendComboItem(kMidiCombo, name);
    s.comboDevice.push_back(device);  // keeps combo positions and device numbers aligned
  }
  return count;
}

void openMidiInput(AppState& s, int deadlineMs) {
  s.midiInHandle = midiInputOpen(s.midiDeviceIndex, stampedMidiCallback, static_cast<Engine*>(&s), deadlineMs);
  bool started = s.midiInHandle != nullptr && midiInputStart(s.midiInHandle);
  if (gui::statusBarExists()) gui::setStatusField(kMidiStatusField, started ? "MIDI IN" : "No MIDI IN");
}

void startMidiInput(AppState& s) {
  s.gate.store(0);
  openMidiInput(s, kMidiStartDeadlineMs);
}

bool closeMidiInput(AppState& s, int deadlineMs) {
  if (s.midiInHandle == nullptr) return true;
  midiInputStop(s.midiInHandle);
  // Its close message releases the device's notes at once; the library's
  // close may be left unfinished when the server no longer answers.
  const bool closed = midiInputClose(s.midiInHandle, deadlineMs);
  s.midiInHandle = nullptr;
  return closed;
}

void selectMidiDevice(AppState& s) {
  closeMidiInput(s);
  int position = gui::comboSelection(kMidiCombo);
  bool listed = position >= 0 && position < static_cast<int>(s.comboDevice.size());
  s.midiDeviceIndex = listed ? s.comboDevice[position] : -1;
  openMidiInput(s);  // reopens even the device that was already open
}
