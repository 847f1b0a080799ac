// SPDX-License-Identifier: GPL-3.0-or-later
// The program as one JACK client: its audio output and its MIDI input in one
// process callback, so that every MIDI event acts at its own frame. The
// callback renders up to an event's frame, hands the event's bytes to the
// MIDI reader, and goes on; it never allocates, locks or waits. Everything
// else runs on the caller's thread and may wait for the server, for ever if
// the server was stopped rather than killed: callers bound it with a deadline
// (platform/deadline_call). Never starts a server.
//
// Example: a 256-frame cycle with a note-on at frame 100 renders frames
// 0..99, passes the note-on to the reader, then renders frames 100..255, whose
// first frame already sounds the note.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Fills frameCount mono samples (platform/audio_out.h's AudioRender).
using JackRender = void (*)(float* output, unsigned long frameCount, double bufferClock, void* user);
// One MIDI event of the cycle, byte for byte as the server carries it.
using JackEventReader = void (*)(void* user, const uint8_t* bytes, size_t size);

struct JackAudio;  // the client, kept across a server that goes and comes back

// Opens client clientName with output port "out_0" and input port "MIDI in",
// not yet active. nullptr when no server answers or any step fails.
JackAudio* openJackAudio(const char* clientName, JackRender render, void* user);
// Activates the client and connects the output to the server's first two
// playback ports and, when midiSource is not empty, that source to the MIDI
// input. From here the render function runs on JACK's process thread.
bool activateJackAudio(JackAudio* audio, const std::string& midiSource);
int jackSampleRate(const JackAudio* audio);
// The server's clock now, in seconds (the render's bufferClock is on it). Any thread.
double jackClockSeconds(const JackAudio* audio);
// The full name of the MIDI input port ("Sonaquill:MIDI in").
std::string jackMidiInputName(const JackAudio* audio);

// The MIDI reader of every event from the next cycle on; null: events are
// dropped. Returns once no cycle can still call the previous reader.
void setJackEventReader(JackAudio* audio, JackEventReader reader, void* user);
// The server's MIDI output ports other than the program's own, in the server's order.
bool listJackAudioMidiSources(JackAudio* audio, std::vector<std::string>& names);
// Connects source to the MIDI input port, or disconnects it.
bool connectJackMidiSource(JackAudio* audio, const std::string& source);
void disconnectJackMidiSource(JackAudio* audio, const std::string& source);

// True once the server has shut the client down (it stopped or was killed).
// Set on a thread of JACK's; read by anyone.
bool jackAudioLost(const JackAudio* audio);
// Called once, on a thread of JACK's, when the server shuts the client down.
void setJackLostNotice(JackAudio* audio, void (*notice)(void* user), void* user);
// After a loss: opens the client anew, not yet active, on a server of the
// same name, with the same ports and MIDI reader (the server's rate may be
// another: jackSampleRate tells). False while no server answers.
bool reopenJackAudio(JackAudio* audio);

// Deactivates and closes the client (a lost one too); the render function
// and the reader are called no more after it returns. Frees audio.
void closeJackAudio(JackAudio* audio);
