// The audio output over PortAudio: the library's start and end, the one output
// stream and the library's error texts. GUI thread. A lost device (a JACK
// server that stopped, an unplugged USB sound card) can leave the library
// waiting for ever inside its stream shutdown; stopAudioOutput bounds that wait.
#pragma once

#include <portaudio.h>

// 0 when the library is ready, else its error code.
int initAudioOutput();
// Opens the default output device (not started) with one callback, the buffer
// size left to the library and no flags; 0 or the library's error code.
int openAudioOutput(void** stream, int channels, double sampleRate, double suggestedLatency,
                    PaStreamCallback* callback, void* user);
// False when the stream did not start (the program then runs silently).
bool startAudioOutput(void* stream);
const char* audioErrorText(int code);
// Ends the library when no stream was ever started (a failed open).
void terminateAudioOutput();

// Aborts the stream, waits while the library reports it active and ends the
// library, on a helper thread; meanwhile the calling thread calls waitOneMs
// (which takes window events without handling them). True when all of it
// finished within deadlineMs. Otherwise the helper thread is left waiting in
// the library, which must not be called again, and the caller goes on: a
// lost server never answers.
bool stopAudioOutput(void* stream, int deadlineMs, void (*waitOneMs)());
