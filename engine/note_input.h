// Note input: turns the short messages of the open MIDI input into the gate,
// the held-note count and the note frequencies. Runs on the MIDI service's
// thread; never allocates, locks, logs or calls the GUI except to post the
// gate text.
#pragma once

#include <cstdint>

struct MidiInput;

// Registered with midiInputOpen; user is the AppState. Hands the message to
// applyNoteMessage through engine/note_handoff, so that key notes of the GUI
// thread never run the note input at the same moment.
void midiInputCallback(MidiInput* input, uint32_t kind, void* user, uint32_t data, uint32_t timestamp);

struct AppState;
// One message of the note input: kind and data as midiInputCallback gets them.
// Only the thread holding the hand-off's turn calls it.
void applyNoteMessage(AppState& s, uint32_t kind, uint32_t data);
