// The MIDI input device the person chose. GUI thread.
#include "app/midi_device.h"

#include <algorithm>
#include <cctype>

#include "core/state.h"
#include "engine/note_input.h"
#include "platform/gui.h"
#include "platform/midi_in.h"

namespace {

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
  int count = midiInputCount();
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

void openMidiInput(AppState& s) {
  s.midiInHandle = midiInputOpen(s.midiDeviceIndex, midiInputCallback, &s);
  bool started = s.midiInHandle != nullptr && midiInputStart(s.midiInHandle);
  if (gui::statusBarExists()) gui::setStatusField(kMidiStatusField, started ? "MIDI IN" : "No MIDI IN");
}

void closeMidiInput(AppState& s) {
  if (s.midiInHandle == nullptr) return;
  midiInputStop(s.midiInHandle);
  midiInputClose(s.midiInHandle);  // its close message releases every held note
  s.midiInHandle = nullptr;
}

void selectMidiDevice(AppState& s) {
  closeMidiInput(s);
  int position = gui::comboSelection(kMidiCombo);
  bool listed = position >= 0 && position < static_cast<int>(s.comboDevice.size());
  s.midiDeviceIndex = listed ? s.comboDevice[position] : -1;
  openMidiInput(s);  // reopens even the device that was already open
}
