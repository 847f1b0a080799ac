// Note input: turns the short messages of the open MIDI input into the gate,
// the held-note count and the note frequencies. Runs on the MIDI service's
// thread; never allocates, locks, logs or calls the GUI except to post the
// gate text.
#pragma once

#include <cstdint>

struct MidiInput;

// Registered with midiInputOpen; user is the AppState.
void midiInputCallback(MidiInput* input, uint32_t kind, void* user, uint32_t data, uint32_t timestamp);
