// SPDX-License-Identifier: GPL-3.0-or-later
// Notes that keep their spacing where no MIDI arrives inside the audio
// callback: the computer keyboard, the ALSA sequencer and a JACK MIDI client
// of its own. Each message is stamped with the audio clock as it arrives and
// waits in a ring until the audio callback reaches the frame one period later;
// there it reaches the note hand-off, between two frames, so that every note
// plays at the same delay behind its key.
//
// Example: 256-frame periods at 44100 Hz (5.8 ms). A key pressed 2 ms after a
// buffer's start is rendered into the next buffer at frame 88 (2 ms in), one
// pressed 4 ms after it at frame 176: 88 frames apart, as the keys were.
//
// Real-time rule: renderAudio runs on the audio thread and never allocates,
// locks, logs or waits; the pushes never wait either.
#pragma once

#include <cstdint>

#include "core/midi_message.h"

struct Engine;

// The audio output's render function with the audio clock's time of its first
// frame (seconds): the stamped messages due in the buffer reach the note
// input at their frames, the rest wait for the next buffer. user: the Engine.
void renderAudio(float* output, unsigned long frameCount, double bufferClock, void* user);

// The MIDI input's callback (platform/midi_in.h): a message delivered at its
// frame by the audio callback itself goes straight to the note hand-off; any
// other is stamped and waits, while stamped delivery is on.
void stampedMidiCallback(struct MidiInput* input, const MidiMessage& message, void* user, uint32_t timestamp);
// The computer keyboard's message: stamped, or straight to the hand-off.
// False when it could not be handed on (see handOverKeyMessage). GUI thread.
bool sendKeyMessage(Engine& s, const MidiMessage& message);

// Turns stamped delivery on (the audio callback runs and reads the clock) or
// off (no callback runs: a lost server); turning it off hands every waiting
// message on at once. GUI thread, while no MIDI message is being delivered
// from another thread than the audio callback's.
void setStampedDelivery(Engine& s, bool on);

// Where a message stamped at `stamp` lands in a buffer of frameCount frames
// that starts at bufferClock, delayFrames behind its stamp: the frame, or
// frameCount and beyond for a later buffer. A stamp from before the buffer's
// start lands at frame 0.
int64_t stampedFrame(double stamp, double bufferClock, int32_t sampleRate, int32_t delayFrames);
