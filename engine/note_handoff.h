// SPDX-License-Identifier: GPL-3.0-or-later
// How note messages from two threads reach the note input one at a time:
// MIDI messages from the MIDI callback (MIDI service's thread; open and close
// on the GUI thread) and key notes from the computer keyboard (GUI thread).
// Each source pushes into its own ring, then whoever takes the free turn runs
// every waiting message of both rings. Wait-free for the MIDI thread: a push,
// one exchange, and running messages; it never waits for the GUI thread.
// A ring that is full loses no note: what it cannot take goes into the
// ring's summary (see note_handoff.cpp), which the turn holder applies after
// the messages that came before it.
#pragma once

#include <cstdint>

#include "core/note_ring.h"

struct Engine;

// Pushes one message and runs the note input if the turn is free; a message
// that finds the turn taken is run by the thread holding it before that thread
// lets go. A note message or a reset that finds the ring full goes into the
// ring's summary instead. False only for a message without a note effect
// (noteEffect) or a device open that found the ring full or held back: those
// are dropped. Never allocates, locks or waits.
bool handOverDeviceMessage(Engine& s, const MidiMessage& message);  // midiInputCallback only
bool handOverKeyMessage(Engine& s, const MidiMessage& message);     // GUI thread only
