// SPDX-License-Identifier: GPL-3.0-or-later
// The audio output: the program's own JACK client when a JACK server answers
// (platform/jack_audio: MIDI read in the same callback, each event at its
// frame), else PortAudio on its default device at that device's own rate: the
// library's start and end, the one output stream and the library's error
// texts. GUI thread. A lost device (a JACK
// server that stopped, an unplugged USB sound card) can leave the library
// waiting for ever inside its stream shutdown; stopAudioOutput bounds that
// wait. A server stopped rather than killed answers nothing at all, not even
// at the library's start: startAudioOutputLibrary bounds that too.
#pragma once

// Fills frameCount mono samples whose first frame plays at bufferClock on the
// audio clock (seconds, audioClockSeconds); user is what openAudioOutput was
// given. Runs on the audio library's thread.
using AudioRender = void (*)(float* output, unsigned long frameCount, double bufferClock, void* user);

// The open output stream and the render function it calls.
struct AudioOutput;

// The outcome of a library call: errorText is the library's own text (or ours
// for a library that did not answer), null when the call succeeded. The
// texts live as long as the program.
struct AudioStatus {
  const char* errorText = nullptr;
  bool noAnswer = false;  // the library did not finish in time and is left to a helper thread for good
  bool ok() const { return errorText == nullptr; }
};

// On a sound server the program's client is named clientName (JACK: "clientName:out_0").
AudioStatus initAudioOutput(const char* clientName);
// Opens the default output device (not started) at its own sample rate with
// one mono callback, the buffer size left to the library and no flags;
// *output is null when it fails.
AudioStatus openAudioOutput(AudioOutput** output, double suggestedLatency, AudioRender render, void* user);
// On a helper thread, waiting at most deadlineMs: the program's JACK client
// when a JACK server answers, else initAudioOutput and openAudioOutput. ok()
// with the output open; otherwise initialised tells whether PortAudio had
// started (and must be ended), and noAnswer that it did not finish in time:
// the library is then left to the helper for good and must not be called again.
AudioStatus startAudioOutputLibrary(const char* clientName, AudioOutput** output, double suggestedLatency,
                                    AudioRender render, void* user, int deadlineMs, bool& initialised);
// The frames per second the output runs at (the server's or the device's).
int audioSampleRate(const AudioOutput* output);
// The audio clock now, in seconds: the clock of the render's bufferClock. Any thread.
double audioClockSeconds(AudioOutput* output);
// The program's JACK client, or null when the output is PortAudio's.
struct JackAudio;
JackAudio* jackClientOf(AudioOutput* output);
// False when the stream did not start (the program then runs silently).
bool startAudioOutput(AudioOutput* output);
// Ends the library when no stream was ever started (a failed open).
void terminateAudioOutput();

// Aborts the stream, waits while the library reports it active and ends the
// library, on a helper thread; meanwhile the calling thread calls waitOneMs
// (which takes window events without handling them). True when all of it
// finished within deadlineMs, and output is freed. Otherwise the helper
// thread is left waiting in the library, which must not be called again,
// output stays with the library, and the caller goes on: a lost server never
// answers.
bool stopAudioOutput(AudioOutput* output, int deadlineMs, void (*waitOneMs)());
