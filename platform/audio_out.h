// The audio output over PortAudio: the library's start and end, the one output
// stream and the library's error texts. GUI thread. A lost device (a JACK
// server that stopped, an unplugged USB sound card) can leave the library
// waiting for ever inside its stream shutdown; stopAudioOutput bounds that
// wait. A server stopped rather than killed answers nothing at all, not even
// at the library's start: startAudioOutputLibrary bounds that too.
#pragma once

#include <portaudio.h>

// The error code of a library that did not answer within its deadline; the
// library's own codes are 0 or negative. audioErrorText has a text for it.
constexpr int kAudioNoAnswer = 1;

// 0 when the library is ready, else its error code. On a sound server the
// program's client is named clientName (JACK: "clientName:out_0").
int initAudioOutput(const char* clientName);
// Opens the default output device (not started) with one callback, the buffer
// size left to the library and no flags; 0 or the library's error code.
int openAudioOutput(void** stream, int channels, double sampleRate, double suggestedLatency,
                    PaStreamCallback* callback, void* user);
// initAudioOutput, then openAudioOutput, on a helper thread, waiting at most
// deadlineMs for both. 0 with the stream open, else an error code: the
// library's (initialised then tells whether the library had started, and must
// be ended), or kAudioNoAnswer when it did not finish in time; the library is
// then left to the helper for good and must not be called again.
int startAudioOutputLibrary(const char* clientName, void** stream, int channels, double sampleRate,
                            double suggestedLatency, PaStreamCallback* callback, void* user, int deadlineMs,
                            bool& initialised);
// False when the stream did not start (the program then runs silently).
bool startAudioOutput(void* stream);
const char* audioErrorText(int code);  // the library's text, or ours for kAudioNoAnswer
// Ends the library when no stream was ever started (a failed open).
void terminateAudioOutput();

// Aborts the stream, waits while the library reports it active and ends the
// library, on a helper thread; meanwhile the calling thread calls waitOneMs
// (which takes window events without handling them). True when all of it
// finished within deadlineMs. Otherwise the helper thread is left waiting in
// the library, which must not be called again, and the caller goes on: a
// lost server never answers.
bool stopAudioOutput(void* stream, int deadlineMs, void (*waitOneMs)());
