// The MIDI input device the person chose. GUI thread.
#include "app/midi_device.h"

#include "core/state.h"
#include "engine/note_input.h"
#include "platform/gui.h"
#include "platform/midi_in.h"

int listMidiDevices(AppState& s) {
  int count = midiInputCount();
  s.comboDevice.clear();
  for (int device = 0; device < count; ++device) {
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
