// SPDX-License-Identifier: GPL-3.0-or-later
// MIDI input straight from JACK, with libjack: a client of our own with one
// MIDI input port, connected to one source port. Every event of a cycle is
// handed byte for byte, in JACK's order, to a reader on JACK's process thread
// (which must not block). Everything else runs on the caller's thread and
// waits for the server, for ever if the server was stopped rather than
// killed: platform/midi_in.cpp runs these on a helper thread with a deadline.
// Never starts a server.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct JackMidiIn;  // one open client
using JackMidiReader = void (*)(void* user, const uint8_t* bytes, size_t size);

// The full names ("client:port") of the MIDI output ports of the server that
// JACK_DEFAULT_SERVER names, in the server's order. False when none answers.
bool listJackMidiSources(const char* probeClientName, std::vector<std::string>& names);

// Opens client clientName (JACK adds "-01" if the name is taken) with input
// port portName, activates it and connects source to it. nullptr when any of
// it fails (also when the source is gone). From the return until
// closeJackMidiIn returns, reader may run on the process thread.
JackMidiIn* openJackMidiIn(const char* clientName, const char* portName, const std::string& source,
                           JackMidiReader reader, void* user);
// Deactivates and closes the client; reader runs no more after it returns.
void closeJackMidiIn(JackMidiIn* in);
