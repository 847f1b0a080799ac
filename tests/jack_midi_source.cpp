// SPDX-License-Identifier: GPL-3.0-or-later
// A JACK client that plays queued MIDI messages out of one output port.
// jackMidiSourceQueue runs on the caller's thread (the only producer);
// writeQueuedMessages runs on the JACK process thread (the only consumer).
// The ring hands slots over with acquire/release indices: no lock, no allocation.
#include "jack_midi_source.h"

#include <jack/midiport.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

constexpr uint32_t kRingSize = 1024;  // a power of two; many cycles' worth of test messages

struct QueuedMessage {
  uint8_t size = 0;
  uint8_t bytes[kJackMidiSourceMaxBytes] = {};
};

}  // namespace

struct JackMidiSource {
  jack_client_t* client = nullptr;
  jack_port_t* port = nullptr;
  std::array<QueuedMessage, kRingSize> ring{};
  std::atomic<uint64_t> queued{0};   // producer writes: messages put into the ring
  std::atomic<uint64_t> written{0};  // process thread writes: messages written into a buffer
  std::atomic<uint64_t> cycles{0};   // process thread writes
  std::atomic<uint64_t> xruns{0};    // JACK's notification thread writes
};

namespace {

int writeQueuedMessages(jack_nframes_t frames, void* arg) {
  JackMidiSource* source = static_cast<JackMidiSource*>(arg);
  void* buffer = jack_port_get_buffer(source->port, frames);
  jack_midi_clear_buffer(buffer);
  uint64_t next = source->written.load(std::memory_order_relaxed);
  uint64_t end = source->queued.load(std::memory_order_acquire);
  for (; next != end; ++next) {
    const QueuedMessage& message = source->ring[next % kRingSize];
    // All at frame 0: events in one buffer only need non-decreasing times.
    if (jack_midi_event_write(buffer, 0, message.bytes, message.size) != 0) break;  // buffer full: next cycle
  }
  source->written.store(next, std::memory_order_release);
  source->cycles.fetch_add(1, std::memory_order_release);
  return 0;
}

int countXrun(void* arg) {
  static_cast<JackMidiSource*>(arg)->xruns.fetch_add(1);
  return 0;
}

}  // namespace

JackMidiSource* jackMidiSourceOpen(const char* clientName, const char* portName, std::string& error) {
  jack_status_t status;
  jack_client_t* client = jack_client_open(clientName, JackNoStartServer, &status);
  if (client == nullptr) {
    error = "cannot connect to the JACK server (status 0x" + std::to_string(unsigned(status)) + ")";
    return nullptr;
  }
  JackMidiSource* source = new JackMidiSource;
  source->client = client;
  source->port = jack_port_register(client, portName, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
  if (source->port == nullptr) {
    error = std::string("cannot register the MIDI output port ") + portName;
  } else if (jack_set_process_callback(client, writeQueuedMessages, source) != 0 ||
             jack_set_xrun_callback(client, countXrun, source) != 0 || jack_activate(client) != 0) {
    error = "cannot activate the JACK client";
  } else {
    return source;
  }
  jack_client_close(client);
  delete source;
  return nullptr;
}

void jackMidiSourceClose(JackMidiSource* source) {
  if (source == nullptr) return;
  jack_client_close(source->client);  // deactivates first: the process thread is done after this
  delete source;
}

jack_client_t* jackMidiSourceClient(JackMidiSource* source) { return source->client; }
jack_port_t* jackMidiSourcePort(JackMidiSource* source) { return source->port; }
const char* jackMidiSourcePortName(JackMidiSource* source) { return jack_port_name(source->port); }

bool jackMidiSourceQueue(JackMidiSource* source, const uint8_t* bytes, int size) {
  if (size < 1 || size > kJackMidiSourceMaxBytes) return false;
  uint64_t head = source->queued.load(std::memory_order_relaxed);
  if (head - source->written.load(std::memory_order_acquire) >= kRingSize) return false;
  QueuedMessage& slot = source->ring[head % kRingSize];
  slot.size = static_cast<uint8_t>(size);
  std::memcpy(slot.bytes, bytes, size);
  source->queued.store(head + 1, std::memory_order_release);
  return true;
}

bool jackMidiSourceWaitDelivered(JackMidiSource* source, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  uint64_t target = source->queued.load(std::memory_order_acquire);
  while (source->written.load(std::memory_order_acquire) < target) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  // The cycle that wrote the last message may still be running; two more
  // finished cycles cover it and a downstream client's next cycle.
  uint64_t cycle = source->cycles.load(std::memory_order_acquire);
  while (source->cycles.load(std::memory_order_acquire) < cycle + 2) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return true;
}

uint64_t jackMidiSourceCycles(JackMidiSource* source) { return source->cycles.load(std::memory_order_acquire); }

uint64_t jackMidiSourceXruns(JackMidiSource* source) { return source->xruns.load(); }
