// SPDX-License-Identifier: GPL-3.0-or-later
// A tiny JACK client with one MIDI output port, for tests and send_jack_note.
// The caller's thread queues short messages into a lock-free single-producer
// ring; the JACK process thread writes them into the port's buffer at the
// start of its next cycle. One thread queues; any thread may wait.
#pragma once

#include <jack/jack.h>

#include <cstdint>
#include <string>

struct JackMidiSource;

constexpr int kJackMidiSourceMaxBytes = 15;  // long enough for a short system-exclusive message

// Opens a client on the server JACK_DEFAULT_SERVER names (never starts one)
// with an output port `portName`, and activates it. nullptr on failure, with
// the reason in `error`.
JackMidiSource* jackMidiSourceOpen(const char* clientName, const char* portName, std::string& error);
void jackMidiSourceClose(JackMidiSource* source);

jack_client_t* jackMidiSourceClient(JackMidiSource* source);
jack_port_t* jackMidiSourcePort(JackMidiSource* source);
const char* jackMidiSourcePortName(JackMidiSource* source);  // full name, "client:port"

// Queues one message of 1..kJackMidiSourceMaxBytes bytes; false when the ring is full.
bool jackMidiSourceQueue(JackMidiSource* source, const uint8_t* bytes, int size);
// Waits until every queued message was written into a cycle's buffer and two
// more process cycles have finished, so a client connected to the port has
// had its own cycle with them. False after timeoutMs.
bool jackMidiSourceWaitDelivered(JackMidiSource* source, int timeoutMs);
// Process cycles run since the activation.
uint64_t jackMidiSourceCycles(JackMidiSource* source);
// XRuns the server reported since the activation. A client that misses a
// cycle (common without real-time scheduling on a busy machine) loses that
// cycle's MIDI, so a test that sees one may send again.
uint64_t jackMidiSourceXruns(JackMidiSource* source);
